#pragma once

// Finding the widgets of the exercise cards and loading small projects into the window.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <string>
#include <vector>

#include "core/model/models.h"
#include "core/storage/storage.h"
#include "gui/accessible_text.h"
#include "gui/app.h"
#include "gui/exercise_card.h"
#include "gui/free_spin_box.h"
#include "gui_fixture.h"

namespace notagrille::test {

// The one child of `root` with that accessible name, or nullptr.
template <class W>
W* named(QWidget* root, const QString& accessible_name) {
    W* found = nullptr;
    for (W* widget : root->findChildren<W*>()) {
        if (widget->accessibleName() != accessible_name)
            continue;
        if (found)
            return nullptr;  // ambiguous
        found = widget;
    }
    return found;
}

// The one widget of the card with that accessible name among those it shows (a folded card
// keeps its rows out of sight), or nullptr.
template <class W>
W* shown_in_card(gui::ExerciseCard* card, const QString& accessible_name) {
    W* found = nullptr;
    for (W* widget : card->findChildren<W*>()) {
        if (widget->accessibleName() != accessible_name || !widget->isVisibleTo(card))
            continue;
        if (found)
            return nullptr;  // ambiguous
        found = widget;
    }
    return found;
}

// Lets the event loop build the cards that wait, as they are while the teacher looks.
inline void wait_for_cards(gui::NotagrilleApp* app) {
    QElapsedTimer clock;
    clock.start();
    while (cards_area(app)->cards_pending() && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The card at that position, built (a card waiting to be built is not shown yet).
inline gui::ExerciseCard* card(gui::NotagrilleApp* app, int e) {
    if (cards(app).at(size_t(e))->pending())
        wait_for_cards(app);
    return cards(app).at(size_t(e));
}

// e and q from 0, as the program counts; the accessible names count from 1.
inline QString place(int e, int q) {
    return QStringLiteral("de la question %1 de l'exercice %2").arg(q + 1).arg(e + 1);
}
// Named after its question's label: found by its place.
inline gui::FreeSpinBox* points_field(gui::NotagrilleApp* app, int e, int q) {
    return qobject_cast<gui::FreeSpinBox*>(
        card(app, e)->control({gui::CardControl::question_points, q}));
}
inline QLineEdit* label_field(gui::NotagrilleApp* app, int e, int q) {
    return shown_in_card<QLineEdit>(card(app, e), QStringLiteral("Libellé ") + place(e, q));
}
// The message label is named after its text too: found by what it is.
inline QLabel* message_label(gui::NotagrilleApp* app, int e, int q) {
    const QString caption = QStringLiteral("Message ") + place(e, q);
    for (QLabel* label : card(app, e)->findChildren<QLabel*>()) {
        if (gui::caption_of(label) == caption)
            return label;
    }
    return nullptr;
}
// The card's button with exactly that text, or nullptr.
inline QPushButton* button(gui::ExerciseCard* card, const QString& text) {
    for (QPushButton* b : card->findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

inline Exercise exercise(const std::string& name, std::vector<Question> questions) {
    Exercise e;
    e.name = name;
    e.questions = std::move(questions);
    return e;
}

// n ordinary questions "Q1"… of 0.5 point.
inline std::vector<Question> questions(int n) {
    std::vector<Question> list;
    for (int q = 1; q <= n; ++q)
        list.push_back({"Q" + std::to_string(q), 0.5, false});
    return list;
}

inline std::vector<std::string> labels(const Exercise& e) {
    std::vector<std::string> list;
    for (const Question& q : e.questions)
        list.push_back(q.label);
    return list;
}

inline std::vector<std::string> names(const Project& p) {
    std::vector<std::string> list;
    for (const Exercise& e : p.exercises)
        list.push_back(e.name);
    return list;
}

// Opens the project through the window's Open command, as the teacher would, from a file
// written into `folder`.
inline void open_through_dialog(gui::NotagrilleApp* app, ScriptedDialogs& dialogs,
                                const std::filesystem::path& folder, const Project& project,
                                const std::string& file_name = "projet.ng.json") {
    const std::filesystem::path path = folder / file_name;
    save_project(project, path);
    dialogs.expect_open_file(QString::fromStdString(path.string()));
    app->open_project();
}

// Puts the exercises in the window as a freshly opened project: unmodified, one history entry.
inline void load_exercises(gui::NotagrilleApp* app, std::vector<Exercise> exercises) {
    Project project = app->project();
    project.exercises = std::move(exercises);
    app->load_project(std::move(project), app->document().path());
    wait_for_cards(app);
}

}  // namespace notagrille::test
