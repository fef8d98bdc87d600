#include "gui/app.h"

// Placeholder bodies: this area is being written.

namespace notagrille::gui {

void NotagrilleApp::_build_students_tab(QWidget*) {}
void NotagrilleApp::_count_changed(const QString&) {}
void NotagrilleApp::_student_mode_changed(const QString&) {}
void NotagrilleApp::_show_student_mode() {}
void NotagrilleApp::refresh_students() {}
void NotagrilleApp::_install_drop_target(QWidget*) {}
void NotagrilleApp::_drop_student_file(QDropEvent*) {}
void NotagrilleApp::import_student_file() {}
void NotagrilleApp::_import_students_from_path(const std::filesystem::path&) {}
void NotagrilleApp::add_student() {}
void NotagrilleApp::edit_selected_student() {}
void NotagrilleApp::delete_selected_students() {}
void NotagrilleApp::clear_students() {}
void NotagrilleApp::_begin_student_cell_edit(int, int) {}
void NotagrilleApp::_commit_student_cell_edit() {}
void NotagrilleApp::_cancel_student_cell_edit() {}
void NotagrilleApp::_close_student_cell_editor() {}

}  // namespace notagrille::gui
