// The cards follow every structure command, Undo and Redo by reshaping the cards they have:
// what they show must be exactly what cards built from scratch would show.
#include <QApplication>
#include <QBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <algorithm>
#include <functional>
#include <string>

#include "card_helpers.h"
#include "gui/free_spin_box.h"
#include "gui/scrolled_frame.h"
#include "gui/theme.h"
#include "gui_fixture.h"

namespace notagrille::test {
namespace {

using gui::style_of;

// Everything a user or a screen reader meets in the cards, in order: captions, then every
// shown widget's kind, accessible name, text, named style and place in its card.
QStringList shown(gui::NotagrilleApp* app) {
    QStringList lines;
    for (gui::ExerciseCard* c : cards(app)) {
        lines << QStringLiteral("card|%1").arg(c->title());
        for (QWidget* w : c->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(c))
                continue;
            QString text;
            if (auto* spin = qobject_cast<gui::FreeSpinBox*>(w))
                text = spin->text_value();
            else if (auto* entry = qobject_cast<QLineEdit*>(w))
                text = entry->text();
            else if (auto* label = qobject_cast<QLabel*>(w))
                text = label->text();
            else if (auto* push = qobject_cast<QPushButton*>(w))
                text = push->text();
            const QRect place(w->mapTo(c, QPoint(0, 0)), w->size());
            lines << QStringLiteral("%1|%2|%3|%4|%5|%6,%7 %8x%9")
                         .arg(QString::fromLatin1(w->metaObject()->className()),
                              w->accessibleName(), w->accessibleDescription(), text, style_of(w))
                         .arg(place.x())
                         .arg(place.y())
                         .arg(place.width())
                         .arg(place.height());
        }
    }
    return lines;
}

// The accessible name of the focused control (of the spin box for its inner line edit).
QString focus_name() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (!w->accessibleName().isEmpty())
            return w->accessibleName();
    }
    return {};
}

// The controls of the cards the Tab key meets, in order, from the last control before them.
QStringList tab_round(gui::NotagrilleApp* app) {
    QWidget* origin = expand_all_button(app);
    origin->setFocus(Qt::OtherFocusReason);
    QStringList met;
    for (int i = 0; i < 1000; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        if (!focused || !exercise_area(app)->isAncestorOf(focused))
            break;
        met << focus_name();
    }
    return met;
}

struct View {
    QStringList widgets;
    QStringList tab_order;
};

// Where two listings part (the first dozen lines that differ), for a readable failure: "" when
// they are equal.
std::string differences(const QStringList& got, const QStringList& fresh) {
    std::string out;
    int n = 0;
    for (qsizetype i = 0; i < std::max(got.size(), fresh.size()); ++i) {
        const QString a = i < got.size() ? got[i] : QStringLiteral("(none)");
        const QString b = i < fresh.size() ? fresh[i] : QStringLiteral("(none)");
        if (a != b && n++ < 12)
            out += QStringLiteral("line %1: %2\n   fresh: %3\n").arg(i).arg(a, b).toStdString();
    }
    return out;
}

void expect_same(const View& got, const View& fresh, const char* when) {
    EXPECT_EQ(differences(got.widgets, fresh.widgets), "") << when;
    EXPECT_EQ(differences(got.tab_order, fresh.tab_order), "") << when << ", Tab order";
}

View view_of(gui::NotagrilleApp* app) {
    QApplication::processEvents();
    const QStringList widgets = shown(app);
    return {widgets, tab_round(app)};
}

// What the same project shows on cards built from scratch.
View fresh_view(gui::NotagrilleApp* app, const Project& project) {
    Project empty = project;
    empty.exercises.clear();
    app->load_project(empty);
    app->load_project(project);
    cards_area(app)->build_pending_cards();
    return view_of(app);
}

// The accessible names of the cards' controls in the order the Tab key must visit them.
QStringList tab_order_of(const Project& project) {
    QStringList names;
    for (size_t e = 0; e < project.exercises.size(); ++e) {
        const Exercise& exercise = project.exercises[e];
        const QString n = QString::number(e + 1);
        const bool first = e == 0;
        const bool last = e + 1 == project.exercises.size();
        for (const char* name :
             {"Nom de l'exercice %1", first ? "" : "Monter l'exercice %1",
              last ? "" : "Descendre l'exercice %1", "Dupliquer l'exercice %1",
              exercise.collapsed ? "Déplier l'exercice %1" : "Replier l'exercice %1",
              "Supprimer l'exercice %1", "Nombre de questions de l'exercice %1",
              "Appliquer le nombre de questions de l'exercice %1"})
            if (*name)
                names << QString::fromUtf8(name).arg(n);
        if (exercise.collapsed)
            continue;
        names << QStringLiteral("Ajouter une question à l'exercice %1 (en haut)").arg(n);
        for (size_t q = 0; q < exercise.questions.size(); ++q) {
            const QString where = place(int(e), int(q));
            names << QStringLiteral("Libellé ") + where
                  << QStringLiteral("Barème de %1, exercice %2")
                         .arg(QString::fromStdString(exercise.questions[q].label), n)
                  << QStringLiteral("Diviser en sous-questions la question %1 de l'exercice %2")
                         .arg(q + 1)
                         .arg(n)
                  << QStringLiteral("Supprimer la question %1 de l'exercice %2").arg(q + 1).arg(n);
        }
        names << QStringLiteral("Ajouter une question à l'exercice %1").arg(n);
    }
    return names;
}

// The cards and question rows of the area, to tell the new ones from those kept.
struct Widgets {
    QSet<const QObject*> cards;
    QSet<const QObject*> rows;
};

Widgets widgets_of(gui::NotagrilleApp* app) {
    Widgets found;
    for (gui::ExerciseCard* c : cards(app)) {
        found.cards.insert(c);
        for (QLineEdit* entry : c->findChildren<QLineEdit*>()) {
            if (entry->accessibleName().startsWith(QStringLiteral("Libellé ")))
                found.rows.insert(entry);
        }
    }
    return found;
}

class CardReuseTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        std::vector<Question> second = questions(3);
        second[1] = {"Q2a", 1.25, true};
        second[2] = {"Q2b", 1.25, true};
        std::vector<Question> fourth = questions(3);
        fourth[0].points = 2;
        Project project = Project::default_project();
        project.exercises = {exercise("Alpha", questions(3)), exercise("Beta", second),
                             exercise("Gamma", questions(3)), exercise("Delta", fourth)};
        open_through_dialog(app, *dialogs, home.path(), project);
        QApplication::processEvents();
    }

  public:
    // Clicks the button with that name (the last of a card's two "add a question" buttons).
    void click(const QString& accessible_name) {
        QPushButton* target = nullptr;
        for (QPushButton* b : window->findChildren<QPushButton*>()) {
            if (b->accessibleName() == accessible_name && b->isVisible())
                target = b;
        }
        ASSERT_NE(target, nullptr) << accessible_name.toStdString();
        QTest::mouseClick(target, Qt::LeftButton);
    }
    void apply_count(gui::FreeSpinBox* field, QPushButton* apply, int count) {
        field->set_text_value(QString::number(count));
        QTest::mouseClick(apply, Qt::LeftButton);
    }
    gui::FreeSpinBox* question_count(int e) {
        return named<gui::FreeSpinBox>(
            window, QStringLiteral("Nombre de questions de l'exercice %1").arg(e + 1));
    }
    QPushButton* apply_question_count(int e) {
        return named<QPushButton>(
            window, QStringLiteral("Appliquer le nombre de questions de l'exercice %1").arg(e + 1));
    }
};

struct Command {
    const char* name;
    std::function<void(CardReuseTest&, gui::NotagrilleApp*, ScriptedDialogs&)> run;
    int new_cards;
    int new_rows;
    const char* focus;  // the control focused afterwards; nullptr: not checked
};

// After each command, then after Undo and after Redo, the cards show what fresh ones would
// (texts, styles, places, accessible names and descriptions, Tab order) and new widgets are
// built only for new exercises and rows.
TEST_F(CardReuseTest, ReshapedCardsShowWhatFreshCardsWouldAfterEachCommandUndoAndRedo) {
    using T = CardReuseTest;
    using D = ScriptedDialogs;
    const Command commands[] = {
        {"add exercise", [](T& t, auto, D&) { t.click("Ajouter un exercice"); }, 1, 1, nullptr},
        {"raise the exercise count",
         [](T& t, gui::NotagrilleApp* a, D&) {
             t.apply_count(exercise_count_spin(a), apply_exercise_count_button(a), 6);
         },
         2, 8, nullptr},
        {"lower the exercise count",
         [](T& t, gui::NotagrilleApp* a, D& d) {
             d.expect_yes_no(true);
             t.apply_count(exercise_count_spin(a), apply_exercise_count_button(a), 2);
         },
         0, 0, nullptr},
        {"delete an exercise",
         [](T& t, auto, D& d) {
             d.expect_yes_no(true);
             t.click("Supprimer l'exercice 2");
         },
         0, 0, "Supprimer l'exercice 2"},
        {"duplicate an exercise", [](T& t, auto, D&) { t.click("Dupliquer l'exercice 2"); }, 1, 3,
         "Dupliquer l'exercice 2"},
        {"move an exercise down", [](T& t, auto, D&) { t.click("Descendre l'exercice 2"); }, 0, 0,
         "Descendre l'exercice 3"},
        {"move an exercise up", [](T& t, auto, D&) { t.click("Monter l'exercice 4"); }, 0, 0,
         "Monter l'exercice 3"},
        {"fold a card", [](T& t, auto, D&) { t.click("Replier l'exercice 2"); }, 0, 0,
         "Déplier l'exercice 2"},
        {"fold every card then unfold them",
         [](T&, gui::NotagrilleApp* a, D&) {
             collapse_all_button(a)->click();
             expand_all_button(a)->click();
         },
         0, 0, nullptr},
        {"add a question", [](T& t, auto, D&) { t.click("Ajouter une question à l'exercice 1"); },
         0, 1, "Libellé de la question 4 de l'exercice 1"},
        {"raise a question count",
         [](T& t, auto, D&) { t.apply_count(t.question_count(2), t.apply_question_count(2), 5); },
         0, 2, "Appliquer le nombre de questions de l'exercice 3"},
        {"lower a question count",
         [](T& t, auto, D& d) {
             d.expect_yes_no(true);
             t.apply_count(t.question_count(1), t.apply_question_count(1), 1);
         },
         0, 0, "Appliquer le nombre de questions de l'exercice 2"},
        {"delete a question",
         [](T& t, auto, D&) { t.click("Supprimer la question 1 de l'exercice 2"); }, 0, 0,
         "Supprimer la question 1 de l'exercice 2"},
        {"delete the last question",
         [](T& t, auto, D&) { t.click("Supprimer la question 3 de l'exercice 1"); }, 0, 0,
         "Supprimer la question 2 de l'exercice 1"},
        {"split a question",
         [](T& t, auto, D& d) {
             d.expect_integer(3);
             t.click("Diviser en sous-questions la question 1 de l'exercice 3");
         },
         0, 2, "Barème de Q1a, exercice 3"},
    };
    const Project start = app->project();
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        if (app->is_modified())
            dialogs->expect_yes_no_cancel(false);
        open_through_dialog(app, *dialogs, home.path(), start);
        // A field error must not survive the command either.
        points_field(app, 3, 0)->set_text_value("abc");
        QApplication::processEvents();
        const Widgets before = widgets_of(app);

        command.run(*this, app, *dialogs);
        if (command.focus) {
            EXPECT_EQ(focus_name().toStdString(), command.focus);
        }
        const Widgets after = widgets_of(app);
        EXPECT_EQ((after.cards - before.cards).size(), command.new_cards);
        EXPECT_EQ((after.rows - before.rows).size(), command.new_rows);
        const View changed = view_of(app);
        const Project changed_project = app->project();
        app->undo();
        const View undone = view_of(app);
        const Project undone_project = app->project();
        app->redo();
        const View redone = view_of(app);
        const Project redone_project = app->project();

        expect_same(changed, fresh_view(app, changed_project), "after the command");
        expect_same(undone, fresh_view(app, undone_project), "after Undo");
        expect_same(redone, fresh_view(app, redone_project), "after Redo");
    }
}

// A large project shows its first cards at once; the event loop builds the others, nearest
// first, hidden until whole. Built so, or while a command runs meanwhile, they show what cards
// built at once would, in the Tab order of the screen, and the keyboard reaches them early.
TEST_F(CardReuseTest, CardsOutOfSightAreBuiltByTheEventLoopAsFreshOnesWould) {
    std::vector<Question> split = questions(6);
    split[2] = {"Q3a", 1.5, true};
    split[3] = {"Q3b", 1.5, true};
    const Project small = app->project();
    Project large = app->project();
    for (int e = 0; e < 20; ++e)
        large.exercises.push_back(
            exercise("Exercice " + std::to_string(e + 1), e % 3 == 1 ? split : questions(6)));
    large.exercises.erase(large.exercises.begin(), large.exercises.begin() + 4);
    large.exercises[9].collapsed = true;

    for (const bool command_meanwhile : {false, true}) {
        SCOPED_TRACE(command_meanwhile ? "folded while waiting" : "left to build");
        if (app->is_modified())
            dialogs->expect_yes_no_cancel(false);
        open_through_dialog(app, *dialogs, home.path(), small);
        open_through_dialog(app, *dialogs, home.path(), large);
        ASSERT_TRUE(cards_area(app)->cards_pending());
        int waiting = 0;
        for (gui::ExerciseCard* c : cards(app)) {
            if (!c->pending())
                continue;
            ++waiting;
            EXPECT_TRUE(c->isHidden());
            EXPECT_EQ(c->name_entry, nullptr);
        }
        EXPECT_FALSE(cards(app).front()->pending());
        EXPECT_GE(waiting, 10);

        if (command_meanwhile) {
            collapse_all_button(app)->click();
        } else {
            // Return in the last point field of the last card built goes on to the next card.
            int last_built = 0;
            while (!cards(app)[size_t(last_built + 1)]->pending())
                ++last_built;
            QTest::keyClick(points_field(app, last_built, 5), Qt::Key_Return);
            EXPECT_EQ(focus_name(),
                      QStringLiteral("Barème de Q1, exercice %1").arg(last_built + 2));
            EXPECT_TRUE(cards(app)[size_t(last_built + 1)]->isVisible());
            // Scrolled into view at its place in the card just built.
            QWidget* field = QApplication::focusWidget();
            QWidget* viewport = exercise_area(app)->viewport();
            EXPECT_TRUE(viewport->rect().contains(
                QRect(field->mapTo(viewport, QPoint(0, 0)), field->size())));
        }
        wait_for_cards(app);
        ASSERT_FALSE(cards_area(app)->cards_pending());
        const View built = view_of(app);
        const Project shown_project = app->project();
        EXPECT_EQ(differences(built.tab_order, tab_order_of(shown_project)), "");
        expect_same(built, fresh_view(app, shown_project), "built by the event loop");
    }
}

// A focus in a card stays on its control through Undo and Redo when that control is still
// there, and moves to the same control of the card at that place otherwise.
TEST_F(CardReuseTest, UndoAndRedoKeepTheFocusInPlace) {
    label_field(app, 2, 1)->setText("Bonus");
    app->undo();  // the label, then a reordering: the cards move, the focus stays in place
    click("Descendre l'exercice 1");
    label_field(app, 2, 1)->setFocus(Qt::OtherFocusReason);
    app->undo();
    EXPECT_EQ(focus_name().toStdString(), "Libellé de la question 2 de l'exercice 3");
    EXPECT_EQ(label_field(app, 2, 1)->text(), "Q2");
    app->redo();
    EXPECT_EQ(focus_name().toStdString(), "Libellé de la question 2 de l'exercice 3");

    // The focused row goes away with Undo: the focus goes to the last row of that card.
    click("Ajouter une question à l'exercice 1");
    label_field(app, 0, 3)->setFocus(Qt::OtherFocusReason);
    app->undo();
    EXPECT_EQ(focus_name().toStdString(), "Libellé de la question 3 de l'exercice 1");
}

// Kept and reshaped cards send their requests for the exercise now at their place.
TEST_F(CardReuseTest, KeptCardsActOnTheExerciseNowAtTheirPlace) {
    click("Descendre l'exercice 3");  // Alpha, Beta, Delta, Gamma
    label_field(app, 3, 0)->setText("");
    EXPECT_EQ(app->project().exercises[3].name, "Gamma");
    EXPECT_EQ(app->project().exercises[3].questions[0].label, "");
    EXPECT_EQ(app->project().exercises[2].questions[0].label, "Q1");
    EXPECT_EQ(message_label(app, 3, 0)->text(), "Libellé obligatoire");

    dialogs->expect_yes_no(true);
    click("Supprimer l'exercice 1");  // Beta, Delta, Gamma
    points_field(app, 0, 2)->set_text_value("4");
    EXPECT_EQ(app->project().exercises[0].name, "Beta");
    EXPECT_EQ(app->project().exercises[0].questions[2].points, 4);
    EXPECT_EQ(card(app, 0)->total_label->text(), "Total : 5.75 pt");
    click("Monter l'exercice 3");
    EXPECT_EQ(names(app->project()), (std::vector<std::string>{"Beta", "Gamma", "Delta"}));
}

}  // namespace
}  // namespace notagrille::test
