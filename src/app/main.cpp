// The desktop program: creates the main window, hands it to the controller and runs the loop.
#include <QApplication>
#include <QMainWindow>

#include "gui/app.h"

namespace {

QMainWindow* creer_fenetre() { return new QMainWindow; }

int run(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow* root = creer_fenetre();
    root->setAttribute(Qt::WA_DeleteOnClose);
    new notagrille::gui::NotagrilleApp(root);
    root->show();
    return application.exec();
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
