// The window on the screens teachers have: every control of the cards whole at the default
// geometry, the right pane narrowed at will, the status line cut with "…", message boxes with
// their normal look, long texts shown from their beginning.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>

#include "card_helpers.h"
#include "gui/elided_label.h"
#include "gui/scrolled_frame.h"
#include "gui/theme.h"
#include "gui_fixture.h"

namespace notagrille::test {
namespace {

// Two cards: one with a question split into sub-questions, one of ordinary rows.
Project school_project() {
    Project project = Project::default_project();
    project.title = "Évaluation de géométrie et calcul littéral pour la classe de 4e B";
    project.exercises = {
        exercise("Géométrie dans l'espace", {{"Q1", 1, false},
                                             {"Q2a", 0.5, true},
                                             {"Q2b", 0.5, true},
                                             {"Q2c", 0.75, true},
                                             {"Q3", 2, false}}),
        exercise("EXERCICE 2", questions(3)),
    };
    return project;
}

const QSize SCREENS[] = {{1366, 768}, {1280, 800}, {1024, 700}, {2560, 1440}};

QString size_name(QSize size) {
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

}  // namespace

TEST_F(Screenshots, ScreenSizes) {
    open_through_dialog(app, *dialogs, home.path(), school_project());
    for (const QSize screen : SCREENS) {
        const QSize window_size = gui::adaptive_geometry(screen).frame.size();
        const std::string name = "screen_" + size_name(screen).toStdString();
        screenshot(name, window_size.width(), window_size.height());
        // The sub-question rows, further down.
        app->exercise_area->verticalScrollBar()->setValue(260);
        screenshot(name + "_scrolled", window_size.width(), window_size.height());
        app->exercise_area->verticalScrollBar()->setValue(0);
    }
}

}  // namespace notagrille::test

namespace notagrille::test {

TEST_F(Screenshots, MessageBoxAndLongStatus) {
    const std::string long_name =
        "Évaluation_géométrie_et_calcul_littéral_pour_la_classe_de_4e_B.ng.json";
    open_through_dialog(app, *dialogs, home.path(), school_project(), long_name);
    app->save_project();
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Limite atteinte"),
                    QStringLiteral("Le projet est limité à 40 exercices."), QMessageBox::Ok,
                    window);
    box.show();
    QApplication::processEvents();
    if (!screenshot_folder().empty())
        box.grab().save(QString::fromStdString(screenshot_folder() + "/message_box.png"));
    screenshot("long_status", 1050, 700);
}

}  // namespace notagrille::test
