// The desktop program: creates the main window, hands it to the controller and runs the loop
// until the window is closed. It reads no command-line argument of its own.
#include <QApplication>
#include <QMainWindow>

#include "core/platform/file_replace.h"
#include "gui/app.h"

namespace {

// The main window. Qt's own drag-and-drop serves file drops, so there is no variant without it.
// The window is destroyed once its close request is accepted.
QMainWindow* creer_fenetre() {
    auto* window = new QMainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    // A session that ends (logout, shutdown) stops the program in the middle of a save: the
    // temporary file goes, the file being replaced stays as it was.
    notagrille::remove_temporary_files_on_signals();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Notagrille"));
    QMainWindow* root = creer_fenetre();
    new notagrille::gui::NotagrilleApp(root);  // a child of the window: lives as long as it
    root->show();
    return QApplication::exec();
}
