// What a screen reader gets from the window, read through Qt's accessibility interfaces.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <functional>
#include <set>
#include <vector>

#include "card_helpers.h"
#include "gui/announcer.h"
#include "gui/exercise_card.h"
#include "gui/free_spin_box.h"
#include "gui/preview.h"
#include "gui_fixture.h"

namespace notagrille::test {
namespace {

class AccessibilityTest : public AppTest {
  protected:
    // Every accessible object of the window, depth first, as a screen reader walks it.
    std::vector<QAccessibleInterface*> walk() const {
        std::vector<QAccessibleInterface*> found;
        const std::function<void(QAccessibleInterface*)> visit = [&](QAccessibleInterface* node) {
            found.push_back(node);
            for (int i = 0; i < node->childCount(); ++i) {
                if (QAccessibleInterface* child = node->child(i))
                    visit(child);
            }
        };
        visit(QAccessible::queryAccessibleInterface(window));
        return found;
    }
};

// Every label of the window, as read, holds its visible text: the informative ones (status line,
// file badge, totals, summary, field messages) carry a name of their own, which keeps up.
TEST_F(AccessibilityTest, EveryLabelReadsItsVisibleText) {
    open_through_dialog(app, *dialogs, home.path(), Project::default_project(),
                        "contrôle_4e.ng.json");
    points_field(app, 0, 1)->set_text_value("abc");
    student_count_spin(app)->set_text_value("0");
    fire_delay(app, Delay::preview);  // the status line follows the error list
    show_tab_of(app, preview_summary(app));

    std::map<QObject*, QString> read;
    for (QAccessibleInterface* node : walk()) {
        if (auto* label = qobject_cast<QLabel*>(node->object())) {
            read[label] =
                node->text(QAccessible::Name) + " | " + node->text(QAccessible::Description);
            // A caption's mnemonic is not read: "&Titre du devoir" reads "Titre du devoir".
            const QString shown = QString(label->text()).remove(QLatin1Char('&'));
            if (!shown.isEmpty()) {
                EXPECT_TRUE(read[label].contains(shown)) << "read " << read[label].toStdString()
                                                         << " for " << label->text().toStdString();
            }
        }
    }
    const std::pair<QLabel*, QString> informative[] = {
        {status_label(app), "État : 2 erreur(s) à corriger avant l'export."},
        {file_label(app), "Fichier du projet : contrôle_4e.ng.json • modifié"},
        {card(app, 0)->total_label, "Total de l'exercice 1 : Total : 2 pt"},
        {message_label(app, 0, 1), "Message de la question 2 de l'exercice 1 : Nombre invalide"},
        {preview_summary(app),
         "Résumé du devoir : 4 exercice(s) · 16 question(s) · 35 élève(s) "
         "· total 8 points"},
        {student_count_error(app), "Erreur du nombre d'élèves : Entre 1 et 500"},
    };
    for (const auto& [label, expected] : informative) {
        ASSERT_TRUE(read.count(label)) << expected.toStdString() << ": not in the tree";
        EXPECT_TRUE(read[label].startsWith(expected)) << read[label].toStdString();
    }
    // The field in error says so itself when the keyboard reaches it.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(points_field(app, 0, 1))
                  ->text(QAccessible::Description),
              "Nombre invalide");

    // Put right, the field and its message fall silent again: an empty message is not read.
    points_field(app, 0, 1)->set_text_value("1");
    EXPECT_EQ(message_label(app, 0, 1)->accessibleName(), "");
    EXPECT_EQ(points_field(app, 0, 1)->accessibleDescription(), "");
}

// The student list's cell editor and its scroll bar are in the tree, beside the list's cells.
TEST_F(AccessibilityTest, TheStudentListEditorAndScrollBarAreInTheTree) {
    Project project = Project::default_project();
    project.student_mode = MODE_NAMED;
    for (int i = 0; i < 60; ++i)
        project.students.emplace_back("NOM" + std::to_string(i), "Prénom");
    open_through_dialog(app, *dialogs, home.path(), project);
    notebook(app)->setCurrentIndex(0);
    QApplication::processEvents();
    QTreeView* list = student_list(app);
    list->setCurrentIndex(list->model()->index(1, 0));
    list->edit(list->currentIndex());

    // The column heading is named "Nom" too: what matters is an editable text of that name.
    std::set<std::pair<QString, QAccessible::Role>> seen;
    for (QAccessibleInterface* node : walk())
        seen.emplace(node->text(QAccessible::Name), node->role());
    EXPECT_TRUE(seen.count({"Nom", QAccessible::EditableText}));
    EXPECT_TRUE(seen.count({"Liste des élèves — défilement vertical", QAccessible::ScrollBar}));

    // The bar is the list's: moving one moves the other, and the editor stays over its cell.
    QScrollBar* bar = nullptr;
    for (QScrollBar* candidate : window->findChildren<QScrollBar*>()) {
        if (candidate->accessibleName() == "Liste des élèves — défilement vertical" &&
            candidate->isVisible())
            bar = candidate;
    }
    ASSERT_NE(bar, nullptr);
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(1);
    EXPECT_EQ(list->verticalScrollBar()->value(), 1);
    list->verticalScrollBar()->setValue(0);
    EXPECT_EQ(bar->value(), 0);
}

// What the announcer tells the accessibility bridge. (Qt's bridge is off without a desktop:
// under X11 with the accessibility bus, Orca speaks each as « notification … ».)
class AnnouncementTest : public AccessibilityTest {
  protected:
    void SetUp() override {
        AccessibilityTest::SetUp();
        connect_announcer();
    }
    void connect_announcer() {
        QObject::connect(announcer(app), &gui::Announcer::announced,
                         [this](const QString& message) { announced_.push_back(message); });
    }
    // What was announced since the last call.
    std::vector<QString> heard() {
        std::vector<QString> messages;
        std::swap(messages, announced_);
        return messages;
    }

  private:
    std::vector<QString> announced_;
};

// The status line's news reaches the screen reader as a notification: after a command, when the
// errors come, change in number or go; not for each new total while the teacher types.
TEST_F(AnnouncementTest, StatusNewsIsSpokenAsANotification) {
    EXPECT_EQ(QAccessible::queryAccessibleInterface(announcer(app))->role(),
              QAccessible::Notification);
    open_through_dialog(app, *dialogs, home.path(), Project::default_project(), "devoir.ng.json");
    app->refresh_now();
    heard();
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<QString> spoken;
    };
    const std::vector<Step> steps = {
        {"an invalid point value",
         [&] { points_field(app, 0, 1)->set_text_value("abc"); },
         {"1 erreur(s) à corriger avant l'export."}},
        {"still one error", [&] { points_field(app, 0, 1)->set_text_value("abcd"); }, {}},
        {"a second error",
         [&] { student_count_spin(app)->set_text_value("0"); },
         {"2 erreur(s) à corriger avant l'export."}},
        {"both corrected",
         [&] {
             points_field(app, 0, 1)->set_text_value("1");
             student_count_spin(app)->set_text_value("30");
         },
         {"Prêt à exporter · 8.5 points · 30 élèves"}},
        {"a new total", [&] { points_field(app, 0, 1)->set_text_value("2"); }, {}},
        {"Ctrl+S",
         [&] {
             app->commit_pending_edit();
             press_in_title_field(Qt::Key_S, Qt::ControlModifier);
         },
         {"Projet enregistré : devoir.ng.json"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        app->refresh_now();
        EXPECT_EQ(heard(), step.spoken);
    }
}

// Each field in error says so itself, where the teacher types.
TEST_F(AccessibilityTest, FieldsInErrorDescribeTheirError) {
    const auto description = [](QWidget* field) {
        return QAccessible::queryAccessibleInterface(field)->text(QAccessible::Description);
    };
    title_entry(app)->setText("  ");
    EXPECT_EQ(description(title_entry(app)), "Le titre du devoir est vide.");
    title_entry(app)->setText("Devoir");
    EXPECT_EQ(description(title_entry(app)), "");

    QLineEdit* name = card(app, 1)->name_entry;
    name->setText("");
    EXPECT_EQ(description(name), "Le nom de l'exercice est vide.");
    name->setText("Géométrie");
    EXPECT_EQ(description(name), "");

    mark_check(app)->click();
    mark_out_of_spin(app)->set_text_value("0");
    EXPECT_TRUE(description(mark_out_of_spin(app)).startsWith("Note sur : entrez un nombre"));
    mark_out_of_spin(app)->set_text_value("20");
    EXPECT_EQ(description(mark_out_of_spin(app)), "");
}

// « Voir les erreurs » says where each field's message comes from.
TEST_F(AccessibilityTest, ErrorListNamesThePlaceOfEachMessage) {
    Project project = Project::default_project();
    project.exercises[1].questions[2].label = "Bonus";
    open_through_dialog(app, *dialogs, home.path(), project);
    points_field(app, 1, 2)->set_text_value("abc");
    points_field(app, 0, 0)->set_text_value("abc");
    label_field(app, 2, 1)->setText("");
    student_count_spin(app)->set_text_value("0");
    dialogs->expect_box("error");
    app->show_errors();
    EXPECT_EQ(dialogs->last().message,
              "• Exercice 2, Bonus : Nombre invalide\n"
              "• Exercice 1, Q1 : Nombre invalide\n"
              "• Exercice 3, question 2 : Libellé obligatoire\n"
              "• Nombre d'élèves : Entre 1 et 500\n"
              "• Exercice 3, question 2 : le libellé est vide.");
}

// The spin boxes give their value and bounds to a screen reader, which may set the value too.
TEST_F(AccessibilityTest, SpinBoxesReportTheirValueAndBounds) {
    struct Case {
        const char* what;
        gui::FreeSpinBox* field;
        QString text;
        QVariant value, minimum, maximum;
    };
    const std::vector<Case> cases = {
        {"exercise count", exercise_count_spin(app), "4", 4.0, 1.0, double(MAX_EXERCISES)},
        {"student count", student_count_spin(app), "35", 35.0, 1.0, double(MAX_STUDENTS)},
        {"points", points_field(app, 0, 0), "0.5", 0.5, 0.0, double(MAX_POINTS_PER_QUESTION)},
        {"points as typed", points_field(app, 0, 0), "1,25", 1.25, 0.0,
         double(MAX_POINTS_PER_QUESTION)},
        {"no number", points_field(app, 0, 0), "abc", QVariant(), 0.0,
         double(MAX_POINTS_PER_QUESTION)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.field->set_text_value(c.text);
        QAccessibleValueInterface* value =
            QAccessible::queryAccessibleInterface(c.field)->valueInterface();
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->currentValue(), c.value);
        EXPECT_EQ(value->minimumValue(), c.minimum);
        EXPECT_EQ(value->maximumValue(), c.maximum);
    }
    // Set through the reader, the count applies as an arrow would.
    QAccessible::queryAccessibleInterface(exercise_count_spin(app))
        ->valueInterface()
        ->setCurrentValue(6);
    EXPECT_EQ(exercise_count_spin(app)->text_value(), "6");
    EXPECT_EQ(app->project().exercises.size(), 6u);
}

// Names say what a control is: a points field by its question's label, even after a split; the
// two « Ajouter une question » buttons apart; the selectors labelled by their captions.
TEST_F(AccessibilityTest, ControlsAreNamedAfterWhatTheyAre) {
    dialogs->expect_integer(2);
    card(app, 0)->control({gui::CardControl::question_split, 1})->setFocus();
    qobject_cast<QPushButton*>(card(app, 0)->control({gui::CardControl::question_split, 1}))
        ->click();
    EXPECT_EQ(points_field(app, 0, 1)->accessibleName(), "Barème de Q2a, exercice 1");
    EXPECT_EQ(points_field(app, 0, 3)->accessibleName(), "Barème de Q3, exercice 1");
    label_field(app, 0, 3)->setText("Bonus");
    EXPECT_EQ(points_field(app, 0, 3)->accessibleName(), "Barème de Bonus, exercice 1");
    label_field(app, 0, 3)->setText("");
    EXPECT_EQ(points_field(app, 0, 3)->accessibleName(), "Barème de la question 4, exercice 1");

    QStringList add_buttons;
    for (QPushButton* button : card(app, 0)->findChildren<QPushButton*>()) {
        if (button->text() == "＋ Ajouter une question")
            add_buttons << button->accessibleName();
    }
    add_buttons.sort();
    EXPECT_EQ(add_buttons, QStringList({"Ajouter une question à l'exercice 1",
                                        "Ajouter une question à l'exercice 1 (en haut)"}));

    // Under Linux Qt names a selector by its value and points to its caption, which Orca reads
    // first; the other platforms read the accessible name.
    const std::pair<QComboBox*, QString> selectors[] = {
        {palette_combo(app), "Palette :"},
        {export_format_combo(app), "Format :"},
        {mark_step_combo(app), "arrondie au"},
    };
    for (const auto& [combo, caption] : selectors) {
        QStringList labels;
        for (const auto& [label, relation] :
             QAccessible::queryAccessibleInterface(combo)->relations(QAccessible::Label))
            labels << label->text(QAccessible::Name);
        EXPECT_EQ(labels, QStringList{caption}) << combo->accessibleName().toStdString();
    }
    EXPECT_EQ(palette_combo(app)->accessibleName(), "Palette");
    EXPECT_EQ(export_format_combo(app)->accessibleName(), "Format");
}

// The preview, a drawing, is read as words.
TEST_F(AccessibilityTest, ThePreviewReadsAsASummaryOfTheGrid) {
    Project project = Project::default_project();
    project.title = "Contrôle";
    project.exercises.resize(2);
    project.exercises[1].questions.resize(1);
    project.exercises[1].questions[0].points = 2.5;
    open_through_dialog(app, *dialogs, home.path(), project);
    app->refresh_now();
    show_tab_of(app, workbook_preview(app));
    QWidget* view = nullptr;
    for (QWidget* widget : workbook_preview(app)->findChildren<QWidget*>()) {
        if (widget->accessibleName() == "Aperçu du tableau" &&
            !widget->accessibleDescription().isEmpty())
            view = widget;
    }
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view)->text(QAccessible::Description),
              "Tableau « Contrôle ». EXERCICE 1 : Q1 sur 0.5, Q2 sur 0.5, Q3 sur 0.5, Q4 sur 0.5, "
              "total sur 2. EXERCICE 2 : Q1 sur 2.5, total sur 2.5. Total sur 4.5. 35 ligne(s) "
              "d'élèves.");
}

}  // namespace
}  // namespace notagrille::test
