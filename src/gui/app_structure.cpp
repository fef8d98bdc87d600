#include "gui/app.h"

// Placeholder bodies: this area is being written.

namespace notagrille::gui {

void NotagrilleApp::rebuild_exercises(bool) {}
void NotagrilleApp::add_exercise() {}
void NotagrilleApp::apply_exercise_count() {}
void NotagrilleApp::delete_exercise(int) {}
void NotagrilleApp::duplicate_exercise(int) {}
void NotagrilleApp::move_exercise(int, int) {}
void NotagrilleApp::set_all_collapsed(bool) {}
void NotagrilleApp::add_question(int) {}
void NotagrilleApp::apply_question_count(int, FreeSpinBox*) {}
void NotagrilleApp::delete_question(int, int) {}
void NotagrilleApp::split_question(int, int) {}

}  // namespace notagrille::gui
