#include "gui/app.h"

// Placeholder bodies: this area is being written.

namespace notagrille::gui {

bool NotagrilleApp::_confirm_discard() { return false; }
void NotagrilleApp::new_project() {}
void NotagrilleApp::open_project() {}
bool NotagrilleApp::save_project() { return false; }
bool NotagrilleApp::close() { return false; }

}  // namespace notagrille::gui
