// Competences in the window: the tag buttons of the question rows (keyboard, screen readers,
// undo), the « Compétences » editor, and what the preview, the Structure tab and the status line
// show of them.
#include <qpa/qwindowsysteminterface.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include <QTabWidget>
#include <QTableWidget>

#include "card_helpers.h"
#include "core/results_books.h"
#include "gui/competence_editor.h"
#include "gui/preview.h"
#include "gui/results_tab.h"
#include "gui_fixture.h"

namespace notagrille::test {
namespace {

// Exercise 1: Q1, then Q2 split into Q2a and Q2b; exercise 2: three questions. The ready list
// for mathematics; Q2a exercises « Raisonner » and « Calculer ».
Project tagged_project() {
    Project project = Project::default_project();
    project.competences = mathematics_competences();
    project.exercises = {
        exercise("Géométrie", {{"Q1", 1, false}, {"Q2a", 0.5, true}, {"Q2b", 0.5, true}}),
        exercise("Calcul", questions(3)),
    };
    project.exercises[0].questions[1].competences = {"RA", "CA"};
    return project;
}

constexpr int RAISONNER = 3;  // positions in the ready list for mathematics
constexpr int CALCULER = 4;

// What the Tab key reaches after the widget and its own parts.
QWidget* next_control(QWidget* widget) {
    QWidget* next = widget->nextInFocusChain();
    while (widget->isAncestorOf(next))
        next = next->nextInFocusChain();
    return next;
}

std::vector<std::string> tags(const gui::NotagrilleApp* app, int e, int q) {
    return app->project().exercises.at(size_t(e)).questions.at(size_t(q)).competences;
}

class CompetenceTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        QApplication::processEvents();
    }
    void open(const Project& project) {
        open_through_dialog(app, *dialogs, home.path(), project);
        wait_for_cards(app);
    }
    // A key as the display server sends it, to whatever has the focus.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString& text = {}) {
        QWindow* handle = window->windowHandle();
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
            handle, QEvent::KeyPress, key, modifiers, text);
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
            handle, QEvent::KeyRelease, key, modifiers, text);
        QApplication::processEvents();
    }
    static QString focus_name() {
        QWidget* focused = QApplication::focusWidget();
        // A spin box's inner field stands for the spin box.
        while (focused && focused->accessibleName().isEmpty())
            focused = focused->parentWidget();
        return focused ? focused->accessibleName() : QString();
    }
    gui::CompetenceEditor* open_editor() {
        app->action("competences")->trigger();
        QApplication::processEvents();
        auto* editor = window->findChild<gui::CompetenceEditor*>();
        EXPECT_NE(editor, nullptr);
        return editor;
    }
};

}  // namespace

// Tab from a point field reaches the row's tags in order, Space toggles the one focused, each
// toggle is one history entry, and Undo shows the tags kept.
TEST_F(CompetenceTest, TagsAreSetByKeyboardAlone) {
    open(tagged_project());
    const size_t history = app->document().history().size();
    points_field(app, 0, 1)->setFocus(Qt::OtherFocusReason);
    key(Qt::Key_Tab);
    EXPECT_EQ(focus_name(), "Chercher, question Q2a de l'exercice 1");
    key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_EQ(tags(app, 0, 1), (std::vector<std::string>{"CH", "RA", "CA"}));
    EXPECT_TRUE(card(app, 0)->tag_button(1, 0)->isChecked());
    for (int i = 0; i < RAISONNER; ++i)
        key(Qt::Key_Tab);
    EXPECT_EQ(focus_name(), "Raisonner, question Q2a de l'exercice 1");
    key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_EQ(tags(app, 0, 1), (std::vector<std::string>{"CH", "CA"}));
    EXPECT_EQ(app->document().history().size(), history + 2);
    // After the last tag, the row's buttons.
    key(Qt::Key_Tab, Qt::NoModifier);
    key(Qt::Key_Tab, Qt::NoModifier);
    key(Qt::Key_Tab, Qt::NoModifier);
    EXPECT_EQ(focus_name(), "Diviser en sous-questions la question 2 de l'exercice 1");

    app->undo();
    wait_for_cards(app);
    EXPECT_EQ(tags(app, 0, 1), (std::vector<std::string>{"CH", "RA", "CA"}));
    EXPECT_TRUE(card(app, 0)->tag_button(1, RAISONNER)->isChecked());
    app->undo();
    wait_for_cards(app);
    EXPECT_FALSE(card(app, 0)->tag_button(1, 0)->isChecked());
    EXPECT_TRUE(card(app, 0)->tag_button(1, CALCULER)->isChecked());
}

// A screen reader hears the competence and the question by its label, that it can be checked,
// and whether it is; the name follows a typed label and a renamed competence.
TEST_F(CompetenceTest, AScreenReaderReadsEachTag) {
    open(tagged_project());
    QPushButton* tag = card(app, 0)->tag_button(1, RAISONNER);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->text(), "RA");
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(tag);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->text(QAccessible::Name), "Raisonner, question Q2a de l'exercice 1");
    EXPECT_EQ(read->role(), QAccessible::CheckBox);  // "case à cocher" to a screen reader
    EXPECT_TRUE(read->state().checkable);
    EXPECT_TRUE(read->state().checked);
    EXPECT_TRUE(read->state().focusable);
    QAccessibleInterface* other =
        QAccessible::queryAccessibleInterface(card(app, 1)->tag_button(2, RAISONNER));
    EXPECT_EQ(other->text(QAccessible::Name), "Raisonner, question Q3 de l'exercice 2");
    EXPECT_FALSE(other->state().checked);

    label_field(app, 0, 1)->setText(QStringLiteral("Q2 bis"));
    EXPECT_EQ(read->text(QAccessible::Name), "Raisonner, question Q2 bis de l'exercice 1");
    app->document().rename_competence(RAISONNER, "RS", "Raisonner et démontrer");
    EXPECT_EQ(tag->text(), "RS");
    EXPECT_EQ(read->text(QAccessible::Name),
              "Raisonner et démontrer, question Q2 bis de l'exercice 1");
    EXPECT_TRUE(tag->isChecked());
}

// Without competences the rows are as they always were: no tag, the Tab key from the points to
// the split button. The list's changes reach every row, open or folded later.
TEST_F(CompetenceTest, TheRowsFollowTheListOfCompetences) {
    Project plain = tagged_project();
    plain.competences.clear();
    plain.exercises[0].questions[1].competences.clear();
    open(plain);
    EXPECT_TRUE(card(app, 0)->findChildren<QPushButton*>().size() > 0);
    EXPECT_EQ(card(app, 0)->tag_button(0, 0), nullptr);
    for (QPushButton* button : window->findChildren<QPushButton*>())
        EXPECT_NE(button->property("styleName").toString(), "Tag.TButton");
    EXPECT_EQ(next_control(points_field(app, 0, 0)),
              card(app, 0)->control({gui::CardControl::question_split, 0}));

    cards_area(app)->toggle_collapsed(1);
    app->document().set_competences(mathematics_competences());
    EXPECT_EQ(card(app, 0)->tag_button(2, 5)->text(), "CO");
    // Tags added to a row a screen reader already knows come before the row's buttons.
    QAccessibleInterface* line =
        QAccessible::queryAccessibleInterface(card(app, 0)->tag_button(2, 5))->parent();
    const int last_tag =
        line->indexOfChild(QAccessible::queryAccessibleInterface(card(app, 0)->tag_button(2, 5)));
    const int split = line->indexOfChild(QAccessible::queryAccessibleInterface(
        card(app, 0)->control({gui::CardControl::question_split, 2})));
    EXPECT_LT(last_tag, split);
    cards_area(app)->toggle_collapsed(1);
    ASSERT_NE(card(app, 1)->tag_button(0, 0), nullptr);
    EXPECT_EQ(card(app, 1)->tag_button(0, 0)->accessibleName(),
              "Chercher, question Q1 de l'exercice 2");
    app->document().delete_competence(0);
    EXPECT_EQ(card(app, 0)->tag_button(0, 0)->text(), "MO");
    EXPECT_EQ(card(app, 0)->tag_button(0, 5), nullptr);
    app->document().set_competences({});
    EXPECT_EQ(card(app, 0)->tag_button(0, 0), nullptr);
    EXPECT_EQ(next_control(points_field(app, 0, 0)),
              card(app, 0)->control({gui::CardControl::question_split, 0}));
}

// A tag that had the focus and goes with its competence, deleted in the editor or undone from
// the window, leaves the focus in its row: on the tag now last, or after the tags when none is
// left. The window's first control would lose the teacher's place.
TEST_F(CompetenceTest, TheFocusStaysInTheRowOfATagThatGoes) {
    open(tagged_project());
    gui::ExerciseCard* first = card(app, 0);
    first->tag_button(0, 5)->setFocus(Qt::TabFocusReason);
    QPointer<gui::CompetenceEditor> editor = open_editor();
    ASSERT_NE(editor, nullptr);
    editor->activateWindow();
    QApplication::setActiveWindow(editor);
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    editor->list->setCurrentRow(2);  // « Représenter », which no question exercises
    editor->delete_competence();
    EXPECT_EQ(app->project().competences.size(), 5u);
    editor->close();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(QApplication::focusWidget(), first->tag_button(0, 4));
    EXPECT_EQ(first->tag_button(0, 4)->text(), "CO");

    app->document().set_competences({});
    EXPECT_EQ(QApplication::focusWidget(), first->control({gui::CardControl::question_split, 0}));
}

// The editor: each change one history entry, refused codes said in French under the fields,
// thresholds kept only when they cut the scale.
TEST_F(CompetenceTest, TheEditorMakesOneEditPerChange) {
    open(tagged_project());
    gui::CompetenceEditor* editor = open_editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->list->count(), 6);
    EXPECT_EQ(editor->list->item(0)->text(), "CH — Chercher");
    const auto entries = [&] { return app->document().history().size(); };
    size_t before = entries();

    editor->code_entry->setText(QStringLiteral(" ge "));
    editor->name_entry->setText(QStringLiteral("Géométrie"));
    QTest::mouseClick(editor->add_button, Qt::LeftButton);
    EXPECT_EQ(app->project().competences.back(), (Competence{"GE", "Géométrie"}));
    EXPECT_EQ(card(app, 1)->tag_button(0, 6)->text(), "GE");
    EXPECT_EQ(entries(), ++before);

    struct Refused {
        const char* code;
        const char* name;
        const char* message;
    };
    for (const Refused& refused :
         {Refused{"ABCDE", "Trop long",
                  "Le code « ABCDE » doit compter 1 à 4 lettres majuscules "
                  "ou chiffres."},
          Refused{"é", "Accent",
                  "Le code « é » doit compter 1 à 4 lettres majuscules ou chiffres."},
          Refused{"ra", "Encore", "Le code « RA » est déjà celui d'une autre compétence."},
          Refused{"NV", " ", "Le nom de la compétence est obligatoire."}}) {
        SCOPED_TRACE(refused.code);
        editor->code_entry->setText(QString::fromUtf8(refused.code));
        editor->name_entry->setText(QString::fromUtf8(refused.name));
        QTest::keyClick(editor->name_entry, Qt::Key_Return);
        EXPECT_EQ(editor->message_label->text(), QString::fromUtf8(refused.message));
        EXPECT_EQ(app->project().competences.size(), 7u);
        EXPECT_EQ(entries(), before);
    }

    editor->list->setCurrentRow(RAISONNER);
    EXPECT_EQ(editor->code_entry->text(), "RA");
    editor->code_entry->setText(QStringLiteral("RS"));
    QTest::mouseClick(editor->rename_button, Qt::LeftButton);
    EXPECT_EQ(editor->message_label->text(), QString());
    EXPECT_EQ(tags(app, 0, 1), (std::vector<std::string>{"RS", "CA"}));
    EXPECT_EQ(entries(), ++before);

    QTest::mouseClick(editor->down_button, Qt::LeftButton);
    EXPECT_EQ(app->project().competences[CALCULER].code, "RS");
    EXPECT_EQ(editor->list->currentRow(), CALCULER);
    EXPECT_EQ(tags(app, 0, 1), (std::vector<std::string>{"CA", "RS"}));
    EXPECT_EQ(card(app, 0)->tag_button(1, CALCULER)->text(), "RS");
    EXPECT_EQ(entries(), ++before);

    // Taking tags off the questions is asked first; « Non » keeps everything.
    dialogs->expect_yes_no(false);
    QTest::mouseClick(editor->delete_button, Qt::LeftButton);
    EXPECT_EQ(dialogs->last().title, "Supprimer la compétence");
    EXPECT_EQ(dialogs->last().message,
              "Supprimer « RS — Raisonner » ? 1 coche(s) seront retirées des questions ; "
              "« Annuler » du menu Édition les rétablit.");
    EXPECT_EQ(tags(app, 0, 1), (std::vector<std::string>{"CA", "RS"}));
    EXPECT_EQ(entries(), before);
    dialogs->expect_yes_no(true);
    QTest::mouseClick(editor->delete_button, Qt::LeftButton);
    EXPECT_EQ(tags(app, 0, 1), (std::vector<std::string>{"CA"}));
    EXPECT_EQ(entries(), ++before);

    editor->threshold_spins[1]->setValue(65);
    EXPECT_EQ(app->project().options.competence_thresholds, (CompetenceThresholds{0.4, 0.65, 0.8}));
    EXPECT_EQ(entries(), ++before);
    editor->threshold_spins[0]->setValue(90);
    EXPECT_EQ(editor->threshold_spins[0]->value(), 40);
    EXPECT_EQ(editor->message_label->text(),
              "Les seuils des niveaux de compétence doivent être croissants, au-dessus de 0 % et "
              "jusqu'à 100 %.");
    EXPECT_EQ(entries(), before);

    dialogs->expect_yes_no(true);
    QTest::mouseClick(editor->empty_button, Qt::LeftButton);
    EXPECT_EQ(dialogs->last().message,
              "Vider la liste des compétences ? 1 coche(s) seront "
              "retirées des questions ; « Annuler » du menu Édition "
              "les rétablit.");
    EXPECT_TRUE(app->project().competences.empty());
    EXPECT_TRUE(tags(app, 0, 1).empty());
    // Nothing to lose: no question asked.
    QTest::mouseClick(editor->mathematics_button, Qt::LeftButton);
    EXPECT_EQ(app->project().competences, mathematics_competences());
    EXPECT_EQ(entries(), before + 2);
    EXPECT_TRUE(dialogs->script.empty());
    editor->close();
    app->undo();
    app->undo();
    EXPECT_EQ(tags(app, 0, 1), (std::vector<std::string>{"CA"}));
}

// On a short screen the editor scrolls: « Fermer » stays in sight, and Tab brings each field
// into view.
TEST_F(CompetenceTest, TheEditorScrollsWhenTheScreenIsShort) {
    open(tagged_project());
    QPointer<gui::CompetenceEditor> editor = open_editor();
    ASSERT_NE(editor, nullptr);
    editor->resize(520, 360);
    QApplication::processEvents();
    const auto shown_in = [](QWidget* widget, QWidget* area) {
        return area->rect().contains(QRect(widget->mapTo(area, QPoint(0, 0)), widget->size()));
    };
    EXPECT_TRUE(shown_in(editor->close_button, editor));
    auto* scroll = editor->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QSpinBox* last = editor->threshold_spins[2];
    EXPECT_FALSE(shown_in(last, scroll->viewport()));
    editor->threshold_spins[1]->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(editor->threshold_spins[1], Qt::Key_Tab);
    EXPECT_EQ(editor->focusWidget(), last);
    EXPECT_TRUE(shown_in(last, scroll->viewport()));
    editor->close();
}

// The editor is reached from the options row and used with the keyboard alone.
TEST_F(CompetenceTest, TheEditorOpensFromTheOptionsRowAndWorksByKeyboard) {
    Project plain = tagged_project();
    plain.competences.clear();
    plain.exercises[0].questions[1].competences.clear();
    open(plain);
    ASSERT_NE(competences_button(app), nullptr);
    EXPECT_EQ(competences_button(app)->accessibleName(), "Compétences du devoir");
    EXPECT_EQ(bonus_check(app)->nextInFocusChain(), competences_button(app));
    competences_button(app)->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // Closed, the editor deletes itself.
    QPointer<gui::CompetenceEditor> editor = window->findChild<gui::CompetenceEditor*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    editor->activateWindow();
    QApplication::setActiveWindow(editor);
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    editor->code_entry->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(editor->code_entry, QStringLiteral("ch"));
    QTest::keyClick(editor->code_entry, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), editor->name_entry);
    QTest::keyClicks(editor->name_entry, QStringLiteral("Chercher"));
    QTest::keyClick(editor->name_entry, Qt::Key_Return);
    EXPECT_EQ(app->project().competences, (std::vector<Competence>{{"CH", "Chercher"}}));
    EXPECT_EQ(QApplication::focusWidget(), editor->code_entry) << "ready for the next one";
    QTest::keyClick(editor, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(editor.isNull() || !editor->isVisible());
}

// What a screen reader is told while the editor is used by keyboard: a refused threshold is read
// from the field keeping the focus; the list keeps its items through an edit made from the
// fields (emptied and filled again, its current item would be announced as focused while the
// focus stays in the field); and Tab stops only on named controls.
TEST_F(CompetenceTest, TheEditorTellsAScreenReaderWhereTheFocusIs) {
    open(tagged_project());
    QPointer<gui::CompetenceEditor> editor = open_editor();
    ASSERT_NE(editor, nullptr);
    editor->activateWindow();
    QApplication::setActiveWindow(editor);
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    std::vector<QListWidgetItem*> items;
    for (int row = 0; row < editor->list->count(); ++row)
        items.push_back(editor->list->item(row));
    const auto items_kept = [&] {
        for (size_t row = 0; row < items.size(); ++row)
            if (editor->list->item(int(row)) != items[row])
                return false;
        return true;
    };
    const auto description = [](QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Description);
    };

    QSpinBox* fragile = editor->threshold_spins[0];
    fragile->setFocus(Qt::TabFocusReason);
    QTest::keyClick(fragile, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(fragile, QStringLiteral("95"));
    QTest::keyClick(fragile, Qt::Key_Return);
    EXPECT_EQ(fragile->value(), 40);
    EXPECT_TRUE(fragile->isAncestorOf(QApplication::focusWidget()));
    EXPECT_EQ(description(fragile), editor->message_label->text());
    EXPECT_FALSE(description(fragile).isEmpty());
    EXPECT_TRUE(items_kept());
    fragile->setValue(30);
    EXPECT_EQ(description(fragile), QString());

    editor->list->setCurrentRow(RAISONNER);
    editor->name_entry->setFocus(Qt::TabFocusReason);
    editor->name_entry->setText(QStringLiteral("Raisonner, démontrer"));
    QTest::keyClick(editor->name_entry, Qt::Key_Return);
    EXPECT_EQ(app->project().competences[RAISONNER].name, "Raisonner, démontrer");
    EXPECT_EQ(editor->list->item(RAISONNER)->text(), "RA — Raisonner, démontrer");
    EXPECT_EQ(editor->list->currentRow(), RAISONNER);
    EXPECT_EQ(QApplication::focusWidget(), editor->name_entry);
    EXPECT_TRUE(items_kept());
    // Moved by its button or added from the fields, the competence is selected without a change
    // of the list's current item being reported (Qt reports it as the item taking the focus).
    QSignalSpy current_changes(editor->list->selectionModel(),
                               &QItemSelectionModel::currentChanged);
    editor->down_button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(editor->down_button, Qt::Key_Space);
    EXPECT_EQ(editor->list->currentRow(), CALCULER);
    EXPECT_TRUE(editor->list->item(CALCULER)->isSelected());
    EXPECT_EQ(QApplication::focusWidget(), editor->down_button);
    editor->code_entry->setText(QStringLiteral("GE"));
    editor->name_entry->setText(QStringLiteral("Géométrie"));
    editor->add_button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(editor->add_button, Qt::Key_Space);
    EXPECT_EQ(editor->list->currentRow(), 6);
    EXPECT_EQ(QApplication::focusWidget(), editor->code_entry);
    EXPECT_EQ(current_changes.count(), 0);

    // Around the whole editor, by Tab alone, from « Fermer » back to « Fermer ».
    editor->close_button->setFocus(Qt::TabFocusReason);
    for (int stops = 0; stops < 30; ++stops) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* at = QApplication::focusWidget();
        if (at == editor->close_button)
            break;
        while (at && at->accessibleName().isEmpty() && at->parentWidget() != editor)
            at = at->parentWidget();  // a spin box's inner field stands for the spin box
        ASSERT_NE(at, nullptr);
        EXPECT_FALSE(at->accessibleName().isEmpty()) << at->metaObject()->className();
    }
    EXPECT_EQ(QApplication::focusWidget(), editor->close_button);
    editor->close();
}

// The Structure tab has a column of tags once the project has competences, the preview a line of
// them under the points, and the status line names the competences no question exercises.
TEST_F(CompetenceTest, TheViewsShowTheTags) {
    open(tagged_project());
    app->refresh_now();
    app->update_preview();
    show_tab_of(app, structure_tree(app));
    EXPECT_EQ(structure_tree(app)->columnCount(), 4);
    EXPECT_EQ(structure_tree(app)->headerItem()->text(3), "Compétences");
    QTreeWidgetItem* q2a = structure_tree(app)->topLevelItem(0)->child(1);
    EXPECT_EQ(q2a->text(1), "Q2a");
    EXPECT_EQ(q2a->text(3), "RA, CA");
    EXPECT_EQ(structure_tree(app)->topLevelItem(0)->child(0)->text(3), "");
    // Short labels leave the tags their room: the tree as wide as a laptop's tab needs no
    // sideways scrolling.
    int columns = 0;
    for (int column = 0; column < 4; ++column)
        columns += structure_tree(app)->columnWidth(column);
    EXPECT_LE(columns, 500);
    // The column shows whole the longest list of tags.
    for (const Competence& competence : app->project().competences)
        app->document().set_question_competence(0, 0, competence.code, true);
    app->refresh_now();
    const QString all = structure_tree(app)->topLevelItem(0)->child(0)->text(3);
    EXPECT_EQ(all, "CH, MO, RE, RA, CA, CO");
    EXPECT_GT(structure_tree(app)->columnWidth(3),
              structure_tree(app)->fontMetrics().horizontalAdvance(all));
    for (size_t i = 0; i < app->project().competences.size(); ++i)
        app->undo();
    app->refresh_now();

    QStringList texts;
    show_tab_of(app, workbook_preview(app));
    for (const gui::PreviewCell& cell : workbook_preview(app)->grid()->cells())
        texts << cell.text;
    EXPECT_TRUE(texts.contains("Compétences"));
    EXPECT_TRUE(texts.contains("RA CA"));
    EXPECT_TRUE(workbook_preview(app)->view()->accessibleDescription().contains(
        "Q2a sur 0.5 (compétences RA, CA)"));
    EXPECT_TRUE(status_label(app)->text().endsWith("· Compétences sans question : CH, MO, RE, CO"))
        << status_label(app)->text().toStdString();

    for (const char* code : {"CH", "MO", "RE"})
        app->document().set_question_competence(1, 0, code, true);
    app->document().set_question_competence(1, 1, "CO", true);
    app->update_preview();
    EXPECT_FALSE(status_label(app)->text().contains("sans question"));

    app->document().set_competences({});
    app->update_preview();
    show_tab_of(app, structure_tree(app));
    // No column at all: a hidden one would still be read out, heading and empty cells.
    EXPECT_EQ(structure_tree(app)->columnCount(), 3);
    QAccessibleInterface* read_tree = QAccessible::queryAccessibleInterface(structure_tree(app));
    ASSERT_NE(read_tree->tableInterface(), nullptr);
    EXPECT_EQ(read_tree->tableInterface()->columnCount(), 3);
    texts.clear();
    show_tab_of(app, workbook_preview(app));
    for (const gui::PreviewCell& cell : workbook_preview(app)->grid()->cells())
        texts << cell.text;
    EXPECT_FALSE(texts.contains("Compétences"));
}

// The Résultats tab of a filled workbook: a row per competence with the class mean and the
// students at each level, each student's levels beside his marks, and the competences' file.
// « Calculer » covers Q1 (1 pt) and Q2 (1.5 pt), « Raisonner » 1.a (2 pt). DUPONT: CA
// (0.1 + 0.35 × 1.5) / 2.5 = 25 %, RA 100 %; MARTIN absent; BERNARD unmarked; PETIT: CA 50 %
// (Q2 blank is not assessed), RA not assessed.
TEST_F(CompetenceTest, TheResultsShowTheLevels) {
    Project project = small_results_project();
    project.competences = {{"CA", "Calculer"}, {"RA", "Raisonner"}};
    project.exercises[0].questions[0].competences = {"CA"};
    project.exercises[0].questions[1].competences = {"CA"};
    project.exercises[1].questions[0].competences = {"RA"};
    app->load_project(project);
    auto* tab = window->findChild<gui::ResultsTab*>();
    ASSERT_NE(tab, nullptr);
    notebook(app)->setCurrentWidget(tab);
    EXPECT_TRUE(tab->competences_csv_button->isVisibleTo(tab));
    EXPECT_FALSE(tab->competences_csv_button->isEnabled());
    const std::filesystem::path book = home.path() / "rempli.xlsx";
    write_book(book, small_results_class(app->project()));
    ASSERT_TRUE(tab->load(book));

    const int page = tab->views->indexOf(tab->competences_page);
    ASSERT_GE(page, 0);
    const QTableWidget* table = tab->competence_table;
    ASSERT_EQ(table->rowCount(), 2);
    const auto row = [&](int r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells << table->item(r, c)->text();
        return cells;
    };
    EXPECT_EQ(table->horizontalHeaderItem(2)->text(), "Maîtrise insuffisante");
    EXPECT_EQ(row(0), (QStringList{"CA — Calculer", "38\u00A0% · MI", "1", "1", "0", "0"}));
    EXPECT_EQ(row(1), (QStringList{"RA — Raisonner", "100\u00A0% · TBM", "0", "0", "0", "1"}));
    EXPECT_EQ(table->item(0, 1)->data(Qt::AccessibleTextRole).toString(),
              "38\u00A0%, Maîtrise insuffisante");
    // Going down a column of counts, a screen reader names the competence of each row.
    QAccessibleTableInterface* read_table =
        QAccessible::queryAccessibleInterface(tab->competence_table)->tableInterface();
    ASSERT_NE(read_table, nullptr);
    const QList<QAccessibleInterface*> row_headers =
        read_table->cellAt(1, 5)->tableCellInterface()->rowHeaderCells();
    ASSERT_EQ(row_headers.size(), 1);
    EXPECT_EQ(row_headers[0]->text(QAccessible::Name), "Raisonner");
    EXPECT_EQ(tab->thresholds_label->text(),
              "Maîtrise fragile à partir de 40\u00A0%, satisfaisante à partir de 60\u00A0%, très "
              "bonne à partir de 80\u00A0% de réussite.");

    QTableWidget* students = tab->student_table;
    const int ca = students->columnCount() - 2;
    EXPECT_EQ(students->horizontalHeaderItem(ca)->text(), "CA");
    EXPECT_EQ(students->horizontalHeaderItem(ca)->data(Qt::AccessibleTextRole).toString(),
              "Calculer");
    QStringList levels;
    for (int r = 0; r < students->rowCount(); ++r)
        levels << students->item(r, ca)->text() + "/" + students->item(r, ca + 1)->text();
    EXPECT_EQ(levels, (QStringList{"MI/TBM", "Abs/Abs", "—/—", "MF/—"}));
    EXPECT_EQ(students->item(0, ca)->data(Qt::AccessibleTextRole).toString(),
              "Maîtrise insuffisante (25\u00A0%)");
    // Going down a column of levels, a screen reader names the student of each row, sorted too.
    const auto row_header = [&](int r) {
        QAccessibleTableInterface* read =
            QAccessible::queryAccessibleInterface(students)->tableInterface();
        const QList<QAccessibleInterface*> headers =
            read->cellAt(r, ca)->tableCellInterface()->rowHeaderCells();
        return headers.size() == 1 ? headers[0]->text(QAccessible::Name) : QString();
    };
    EXPECT_EQ(row_header(3), "PETIT Hugo");
    students->sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(students->item(0, 0)->text(), "PETIT");
    EXPECT_EQ(row_header(0), "PETIT Hugo");
    tab->sort_combo->setCurrentIndex(0);
    emit tab->sort_combo->activated(0);
    // Offscreen, the accessible table keeps its cells through a refill: the header as it reads it.
    EXPECT_EQ(students->model()->headerData(0, Qt::Vertical).toString(), "DUPONT Jean");

    ASSERT_TRUE(tab->competences_csv_button->isEnabled());
    EXPECT_TRUE(app->action("competences_csv")->isEnabled());
    const std::filesystem::path csv = home.path() / "competences.csv";
    dialogs->expect({"save_file", qpath(csv), [](const DialogCall& call) {
                         EXPECT_EQ(call.initial_name, "Devoir_3_competences.csv");
                     }});
    QTest::mouseClick(tab->competences_csv_button, Qt::LeftButton);
    EXPECT_EQ(read_bytes(csv),
              "\xEF\xBB\xBFNom;Prénom;CA;RA\r\nDUPONT;Jean;1;4\r\nMARTIN;Zoé;;\r\n"
              "BERNARD;Léa;;\r\nPETIT;Hugo;2;\r\n");
    EXPECT_TRUE(status_label(app)->text().startsWith("Compétences enregistrées : competences.csv"));
    if (!screenshot_folder().empty()) {
        tab->views->setCurrentIndex(page);
        screenshot("competences_results", 1500, 928);
    }
}

// Without competences the tab is as it was: no page, no file to save.
TEST_F(CompetenceTest, ResultsWithoutCompetencesShowNoneOfThem) {
    app->load_project(small_results_project());
    auto* tab = window->findChild<gui::ResultsTab*>();
    notebook(app)->setCurrentWidget(tab);
    const std::filesystem::path book = home.path() / "rempli.xlsx";
    write_book(book, small_results_class(app->project()));
    ASSERT_TRUE(tab->load(book));
    EXPECT_EQ(tab->views->indexOf(tab->competences_page), -1);
    EXPECT_FALSE(tab->competences_csv_button->isVisibleTo(tab));
    // Nor does a screen reader: no tab to offer, the button said hidden.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(tab->views->tabBar());
    ASSERT_NE(bar, nullptr);
    for (int i = 0; i < bar->childCount(); ++i)
        EXPECT_NE(bar->child(i)->text(QAccessible::Name), "Compétences");
    EXPECT_TRUE(
        QAccessible::queryAccessibleInterface(tab->competences_csv_button)->state().invisible);
    EXPECT_EQ(tab->student_table->columnCount(), 5);  // the names, two exercises, the total
}

TEST_F(Screenshots, CompetenceTags) {
    Project project = tagged_project();
    project.exercises[0] = exercise("Géométrie", questions(10));
    for (size_t q = 0; q < 10; ++q)
        project.exercises[0].questions[q].competences = {q % 2 ? "RA" : "CH", "CA"};
    open_through_dialog(app, *dialogs, home.path(), project);
    wait_for_cards(app);
    notebook(app)->setCurrentIndex(2);
    screenshot("competences_laptop_1366x740", 1366, 740);
    notebook(app)->setCurrentIndex(1);
    screenshot("competences_preview", 1500, 928);
    app->action("competences")->trigger();
    QApplication::processEvents();
    auto* editor = window->findChild<gui::CompetenceEditor*>();
    ASSERT_NE(editor, nullptr);
    if (!screenshot_folder().empty())
        editor->grab().save(QString::fromStdString(screenshot_folder() + "/competence_editor.png"));
    editor->close();
}

}  // namespace notagrille::test
