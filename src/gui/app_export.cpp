#include "gui/app.h"

// Placeholder bodies: this area is being written.

namespace notagrille::gui {

void NotagrilleApp::_build_preview_tab(QWidget*) {}
void NotagrilleApp::_build_structure_tab(QWidget*) {}
void NotagrilleApp::update_preview() {}
void NotagrilleApp::show_errors() {}
void NotagrilleApp::export_current_format() {}
void NotagrilleApp::export_excel() {}

}  // namespace notagrille::gui
