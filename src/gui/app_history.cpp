#include "gui/app.h"

// Placeholder bodies: this area is being written.

namespace notagrille::gui {

void NotagrilleApp::changed() {}
void NotagrilleApp::_load_project_into_ui() {}
void NotagrilleApp::set_input_error(const std::string&, const std::string&) {}
std::vector<std::string> NotagrilleApp::all_errors() const { return {}; }
void NotagrilleApp::_reset_history() {}
void NotagrilleApp::_commit_history() {}
void NotagrilleApp::undo() {}
void NotagrilleApp::redo() {}

}  // namespace notagrille::gui
