// The keyboard: where the focus starts, where it goes after each structure command, the order of
// the Tab key, and Return from one point field to the next.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <cstdlib>
#include <map>

#include "card_helpers.h"
#include "gui/scrolled_frame.h"
#include "gui/theme.h"
#include "gui_fixture.h"

namespace notagrille::test {
namespace {

class KeyboardTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        activate();
    }
    void activate() {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        QApplication::processEvents();
    }
    void open(std::vector<Exercise> exercises) {
        Project project = Project::default_project();
        project.exercises = std::move(exercises);
        open_through_dialog(app, *dialogs, home.path(), project);
        QApplication::processEvents();
    }
    // The accessible name of the focused control (of the spin box for its inner line edit).
    static QString focus_name() {
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
            if (qobject_cast<QTabBar*>(w))
                return QStringLiteral("[onglets]");
            if (!w->accessibleName().isEmpty())
                return w->accessibleName();
        }
        return {};
    }
    // Every line edit of the window, spin boxes' included, with text selected.
    QStringList selections() const {
        QStringList found;
        for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
            if (edit->hasSelectedText())
                found << edit->parentWidget()->accessibleName() + " / " + edit->accessibleName();
        }
        return found;
    }
    QScrollBar* area_bar() const { return exercise_area(app)->verticalScrollBar(); }
    bool fully_visible(QWidget* widget) const {
        const QWidget* viewport = exercise_area(app)->viewport();
        const QRect shown(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
        return viewport->rect().contains(shown);
    }
    // The control of the cards with that name; `last`: the last of several (the second
    // "＋ Ajouter une question" of a card).
    QWidget* named_control(const QString& name, bool last = false) const {
        QWidget* found = nullptr;
        for (QWidget* widget : exercise_area(app)->findChildren<QWidget*>()) {
            if (widget->accessibleName() == name && widget->isVisible() && (!found || last))
                found = widget;
        }
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // The Tab key from the title field, once round the window: the names of the controls met.
    QStringList tab_round() {
        title_entry(app)->setFocus(Qt::OtherFocusReason);
        QStringList met{focus_name()};
        for (int i = 0; i < 400; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() == title_entry(app))
                break;
            met << focus_name();
        }
        return met;
    }
};

struct FocusCase {
    const char* command;
    const char* clicked;  // accessible name of the control used
    bool last;            // the last control of that name
    // Dialogs to script, fields to fill.
    std::function<void(gui::NotagrilleApp*, ScriptedDialogs&)> prepare;
    const char* focused;  // where the focus must be afterwards
    bool scroll_kept;     // else the view may move, but only to show the focused control
};

TEST_F(KeyboardTest, EachStructureCommandLeavesTheFocusOnTheControlUsedNext) {
    const auto answer_yes = [](gui::NotagrilleApp*, ScriptedDialogs& d) { d.expect_yes_no(true); };
    const std::vector<FocusCase> cases = {
        {"add a question (above the rows)", "Ajouter une question à l'exercice 2 (en haut)", false,
         nullptr, "Libellé de la question 5 de l'exercice 2", false},
        {"add a question (below the rows)", "Ajouter une question à l'exercice 2", true, nullptr,
         "Libellé de la question 5 de l'exercice 2", false},
        // The first card cannot go up, nor the last one down: the focus takes the other move.
        {"move up", "Monter l'exercice 2", false, nullptr, "Descendre l'exercice 1", false},
        {"move down", "Descendre l'exercice 2", false, nullptr, "Monter l'exercice 3", false},
        {"duplicate", "Dupliquer l'exercice 2", false, nullptr, "Dupliquer l'exercice 2", true},
        {"fold", "Replier l'exercice 2", false, nullptr, "Déplier l'exercice 2", true},
        {"delete the exercise", "Supprimer l'exercice 2", false, answer_yes,
         "Supprimer l'exercice 2", true},
        {"apply a larger question count", "Appliquer le nombre de questions de l'exercice 2", false,
         [](gui::NotagrilleApp* a, ScriptedDialogs&) {
             cards(a).at(1)->question_count_spin->set_text_value("6");
         },
         "Appliquer le nombre de questions de l'exercice 2", true},
        {"split a question", "Diviser en sous-questions la question 2 de l'exercice 2", false,
         [](gui::NotagrilleApp*, ScriptedDialogs& d) { d.expect_integer(3); },
         "Barème de Q2a, exercice 2", true},
        {"delete a question", "Supprimer la question 2 de l'exercice 2", false, nullptr,
         "Supprimer la question 2 de l'exercice 2", true},
        {"delete the last question", "Supprimer la question 4 de l'exercice 2", false, nullptr,
         "Supprimer la question 3 de l'exercice 2", true},
    };
    for (const FocusCase& c : cases) {
        SCOPED_TRACE(c.command);
        start();
        activate();
        window->resize(gui::adaptive_geometry({1366, 768}).frame.size());
        open({exercise("EXERCICE 1", questions(3)), exercise("EXERCICE 2", questions(4)),
              exercise("EXERCICE 3", questions(2))});
        // The teacher works in the second card, scrolled to the top of the view.
        area_bar()->setValue(cards(app).at(1)->y());
        QWidget* clicked = named_control(QString::fromUtf8(c.clicked), c.last);
        ASSERT_NE(clicked, nullptr);
        exercise_area(app)->show_whole(clicked);
        if (c.prepare)
            c.prepare(app, *dialogs);
        const int scrolled = area_bar()->value();
        QTest::mouseClick(clicked, Qt::LeftButton);
        QApplication::processEvents();

        EXPECT_EQ(focus_name(), QString::fromUtf8(c.focused));
        EXPECT_EQ(selections(), QStringList());
        if (c.scroll_kept) {
            // Kept, or nudged just enough to show the new control (checked below), never a jump.
            EXPECT_LE(std::abs(area_bar()->value() - scrolled),
                      exercise_area(app)->viewport()->height() / 4);
        }
        if (QWidget* focused = QApplication::focusWidget()) {
            EXPECT_TRUE(fully_visible(focused))
                << focused->mapTo(exercise_area(app)->viewport(), QPoint(0, 0)).y() << " "
                << focused->height() << " in " << exercise_area(app)->viewport()->height()
                << " scrolled " << area_bar()->value() << " of " << area_bar()->maximum();
        }
        EXPECT_TRUE(dialogs->script.empty());
    }
}

// Return on the count field applies it and stays there; with a smaller count, after the question.
TEST_F(KeyboardTest, ReturnOnTheQuestionCountStaysInTheField) {
    open({exercise("EXERCICE 1", questions(3)), exercise("EXERCICE 2", questions(4))});
    gui::FreeSpinBox* count = cards(app).at(1)->question_count_spin;
    count->setFocus(Qt::MouseFocusReason);
    count->set_text_value("2");
    dialogs->expect_yes_no(true);
    QTest::keyClick(count, Qt::Key_Return);
    EXPECT_EQ(app->project().exercises[1].questions.size(), 2u);
    EXPECT_EQ(focus_name(), "Nombre de questions de l'exercice 2");
    EXPECT_EQ(selections(), QStringList());
}

TEST_F(KeyboardTest, StartsInTheTitleFieldWithNothingSelected) {
    start();
    activate();
    EXPECT_EQ(QApplication::focusWidget(), title_entry(app));
    EXPECT_FALSE(title_entry(app)->hasSelectedText());
}

TEST_F(KeyboardTest, TabFollowsTheScreenAndTheCardsKeepTheirPlace) {
    open({exercise("EXERCICE 1", questions(1)), exercise("EXERCICE 2", questions(2)),
          exercise("EXERCICE 3", questions(1)), exercise("EXERCICE 4", questions(1))});
    QStringList met = tab_round();
    const QStringList expected_start = {
        "Titre du devoir",
        "Palette",
        "Note sur",
        "Ne pas compter les élèves non corrigés",
        "Feuille de statistiques",
        "Questions non proposées (NP)",
        "Points bonus / malus",
        "Compétences du devoir",
        "Nombre d'exercices",
        "Appliquer le nombre d'exercices",
        "Ajouter un exercice",
        "Tout replier",
        "Tout déplier",
        "Nom de l'exercice 1",
        "Descendre l'exercice 1",
        "Dupliquer l'exercice 1",
        "Replier l'exercice 1",
        "Supprimer l'exercice 1",
        "Nombre de questions de l'exercice 1",
        "Appliquer le nombre de questions de l'exercice 1",
        "Ajouter une question à l'exercice 1 (en haut)",
        "Libellé de la question 1 de l'exercice 1",
        "Barème de Q1, exercice 1",
        "Diviser en sous-questions la question 1 de l'exercice 1",
        "Supprimer la question 1 de l'exercice 1",
        "Ajouter une question à l'exercice 1",
        "Nom de l'exercice 2",
    };
    EXPECT_EQ(met.mid(0, expected_start.size()), expected_start);
    // After the cards: the tabs, the footer, then round through the toolbar.
    // Annuler and Rétablir, with nothing to undo or redo yet, are disabled: no Tab stop.
    const QStringList expected_end = {"Format",
                                      "Exporter…",
                                      "Nouveau",
                                      "Ouvrir…",
                                      "Enregistrer",
                                      "Enregistrer sous…",
                                      "Exporter pour plusieurs classes…"};
    EXPECT_EQ(met.mid(met.size() - expected_end.size()), expected_end);
    const qsizetype tabs = met.indexOf("[onglets]");
    EXPECT_GT(tabs, met.indexOf("Ajouter une question à l'exercice 4"));
    EXPECT_LT(tabs, met.indexOf("Format"));

    // Cards rebuilt later (a fold, a duplicate) keep their place in the order.
    QTest::mouseClick(named_control("Replier l'exercice 1"), Qt::LeftButton);
    QTest::mouseClick(named_control("Dupliquer l'exercice 2"), Qt::LeftButton);
    met = tab_round();
    QStringList card_names;
    for (const QString& name : met) {
        if (name.startsWith("Nom de l'exercice "))
            card_names << name;
    }
    EXPECT_EQ(card_names,
              QStringList({"Nom de l'exercice 1", "Nom de l'exercice 2", "Nom de l'exercice 3",
                           "Nom de l'exercice 4", "Nom de l'exercice 5"}));
}

struct ReturnCase {
    int exercise, question;  // the point field the key is pressed in, from 0
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int to_exercise, to_question;
};

// Exercise 2 is folded: its rows are skipped.
TEST_F(KeyboardTest, ReturnInAPointFieldGoesToTheNextQuestionsPoints) {
    const ReturnCase cases[] = {
        {0, 0, Qt::Key_Return, Qt::NoModifier, 0, 1},
        {0, 0, Qt::Key_Enter, Qt::KeypadModifier, 0, 1},
        {0, 1, Qt::Key_Return, Qt::NoModifier, 2, 0},     // next card, the folded one skipped
        {2, 1, Qt::Key_Return, Qt::NoModifier, 2, 1},     // the last field keeps the focus
        {2, 0, Qt::Key_Return, Qt::ShiftModifier, 0, 1},  // back
        {2, 1, Qt::Key_Return, Qt::ShiftModifier, 2, 0},
        {0, 0, Qt::Key_Return, Qt::ShiftModifier, 0, 0},  // the first keeps it too
    };
    open({exercise("EXERCICE 1", questions(2)), exercise("EXERCICE 2", questions(3)),
          exercise("EXERCICE 3", questions(2))});
    QTest::mouseClick(named_control("Replier l'exercice 2"), Qt::LeftButton);
    for (const ReturnCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.exercise << "," << c.question << " key " << c.key
                                        << " modifiers " << c.modifiers);
        gui::FreeSpinBox* from = points_field(app, c.exercise, c.question);
        ASSERT_NE(from, nullptr);
        exercise_area(app)->show_whole(from);
        from->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(from, c.key, c.modifiers);
        gui::FreeSpinBox* to = points_field(app, c.to_exercise, c.to_question);
        EXPECT_EQ(QApplication::focusWidget(), to);
        EXPECT_TRUE(fully_visible(to));
        if (to != from) {
            // Selected, ready to be typed over, as the Tab key leaves it.
            EXPECT_EQ(to->findChild<QLineEdit*>()->selectedText(), to->text_value());
        }
    }
    EXPECT_FALSE(app->is_modified());
}

// Every command is one action: its menu entry, its button and its shortcut.
TEST_F(KeyboardTest, TheMenuBarHoldsTheCommandsWithTheirShortcuts) {
    QStringList titles;
    std::map<QString, QStringList> entries;  // "Menu > Entrée" with its shortcuts
    for (QAction* menu_action : window->menuBar()->actions()) {
        titles << menu_action->text();
        for (QAction* entry : menu_action->menu()->actions()) {
            if (entry->isSeparator())
                continue;
            QStringList keys;
            for (const QKeySequence& sequence : entry->shortcuts())
                keys << sequence.toString();
            entries[menu_action->text() + " > " + entry->text()] = keys;
        }
    }
    EXPECT_EQ(titles, QStringList({"&Fichier", "É&dition", "E&xercices", "É&lèves", "&Résultats",
                                   "&Aide"}));
    const std::vector<std::pair<QString, QStringList>> expected = {
        {"&Fichier > &Nouveau", {"Ctrl+N"}},
        {"&Fichier > &Enregistrer", {"Ctrl+S"}},
        {"&Fichier > Enregistrer &sous…", {"Ctrl+Shift+S"}},
        {"&Fichier > E&xporter…", {"Ctrl+E"}},
        {"&Fichier > Exporter pour &plusieurs classes…", {"Ctrl+Shift+E"}},
        {"É&dition > &Annuler", {"Ctrl+Z"}},
        {"É&dition > &Rétablir", {"Ctrl+Y", "Ctrl+Shift+Z"}},
        {"É&dition > Voir les &erreurs", {}},
        {"E&xercices > &Ajouter un exercice", {"Ctrl++", "Ctrl+="}},
        {"É&lèves > &Importer une liste…", {}},
        {"&Résultats > &Fiches élèves (PDF)…", {}},
        {"&Aide > &Raccourcis clavier", {"F1"}},
    };
    for (const auto& [entry, keys] : expected) {
        ASSERT_TRUE(entries.count(entry)) << entry.toStdString();
        EXPECT_EQ(entries[entry], keys) << entry.toStdString();
    }

    // The buttons trigger the same actions.
    const std::pair<QPushButton*, const char*> buttons[] = {
        {save_button(app), "save"},
        {add_exercise_button(app), "add_exercise"},
        {import_button(app), "import_students"},
        {error_button(app), "show_errors"},
    };
    dialogs->expect_save_file({});  // the new project has no file yet: « Enregistrer sous »
    dialogs->expect_open_file({});
    for (const auto& [button, name] : buttons) {
        QSignalSpy triggered(app->action(name), &QAction::triggered);
        emit button->clicked();
        EXPECT_EQ(triggered.count(), 1) << name;
    }
    EXPECT_TRUE(dialogs->script.empty());
}

// Undo and Redo are offered only when there is something to undo or redo; so are their buttons.
TEST_F(KeyboardTest, UndoAndRedoAreOfferedOnlyWithSomethingToDo) {
    const auto offered = [&] {
        EXPECT_EQ(undo_button(app)->isEnabled(), app->action("undo")->isEnabled());
        EXPECT_EQ(redo_button(app)->isEnabled(), app->action("redo")->isEnabled());
        return std::pair{app->action("undo")->isEnabled(), app->action("redo")->isEnabled()};
    };
    EXPECT_EQ(offered(), std::pair(false, false));
    title_entry(app)->setText("Devoir 2");
    EXPECT_EQ(offered(), std::pair(true, false));  // the edit waits for its history entry
    fire_delays(app);
    EXPECT_EQ(offered(), std::pair(true, false));
    app->undo();
    EXPECT_EQ(offered(), std::pair(false, true));
    app->redo();
    EXPECT_EQ(offered(), std::pair(true, false));
    points_field(app, 0, 0)->set_text_value("abc");  // Undo puts the field back
    app->commit_pending_edit();
    app->undo();
    app->undo();
    EXPECT_EQ(offered(), std::pair(false, true));
    app->new_project();
    EXPECT_EQ(offered(), std::pair(false, false));
}

// F10 and Alt with a menu's letter open the menus; Alt with a caption's letter goes to its field;
// Ctrl++ to the new card's name.
TEST_F(KeyboardTest, KeysReachTheMenusAndTheFields) {
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString menu;     // the menu opened
        QString focused;  // else where the focus goes
    };
    const std::vector<Case> cases = {
        {"F10", Qt::Key_F10, Qt::NoModifier, "&Fichier", {}},
        {"Alt+F", Qt::Key_F, Qt::AltModifier, "&Fichier", {}},
        {"Alt+L", Qt::Key_L, Qt::AltModifier, "É&lèves", {}},
        {"Alt+R", Qt::Key_R, Qt::AltModifier, "&Résultats", {}},
        {"Alt+P", Qt::Key_P, Qt::AltModifier, {}, "Palette"},
        {"Alt+O", Qt::Key_O, Qt::AltModifier, {}, "Format"},
        {"Alt+N", Qt::Key_N, Qt::AltModifier, {}, "Nombre d'exercices"},
        {"Ctrl++", Qt::Key_Plus, Qt::ControlModifier, {}, "Nom de l'exercice 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        press_in_title_field(c.key, c.modifiers);
        QAction* open = window->menuBar()->activeAction();
        EXPECT_EQ(open ? open->text() : QString(), c.menu);
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        if (!c.focused.isEmpty()) {
            EXPECT_EQ(focus_name(), c.focused);
        }
        QApplication::processEvents();
    }
}

// F6 and Shift+F6 go round the areas: the editing pane, the tabs, the footer; each area takes
// the focus back where it left it.
TEST_F(KeyboardTest, F6GoesRoundTheAreas) {
    label_field(app, 1, 2)->setFocus(Qt::MouseFocusReason);
    const auto press = [](Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, modifiers);
        return focus_name();
    };
    EXPECT_EQ(press(Qt::NoModifier), "[onglets]");
    EXPECT_EQ(press(Qt::NoModifier), "Format");
    EXPECT_EQ(press(Qt::NoModifier), "Libellé de la question 3 de l'exercice 2");
    EXPECT_EQ(press(Qt::ShiftModifier), "Format");
    export_button(app)->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(press(Qt::ShiftModifier), "[onglets]");
    EXPECT_EQ(press(Qt::NoModifier), "Exporter…");
}

}  // namespace
}  // namespace notagrille::test
