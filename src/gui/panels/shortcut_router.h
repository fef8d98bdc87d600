#pragma once

#include <QObject>
#include <QPointer>
#include <array>
#include <map>
#include <string>

class QAction;
class QMainWindow;
class QPushButton;
class QWidget;

namespace notagrille::gui {

class Dialogs;
class NotagrilleApp;
class ResultsTab;

// The window's commands: one QAction each, shared by its menu entry, its button and its
// shortcuts, running the front's operation of that name; the menu bar that shows them; F6
// between the window's areas; the list of shortcuts.
class ShortcutRouter : public QObject {
    Q_OBJECT
  public:
    ShortcutRouter(NotagrilleApp& front, QMainWindow* root, Dialogs& dialogs);
    // The command of that name ("undo", "save_as", "add_exercise", …).
    QAction* action(const std::string& name) const;
    // A click on the button triggers that command; `follow_enabled`: it is enabled as the
    // command is.
    void bind_button(QPushButton* button, const std::string& name, bool follow_enabled = false);
    // Once the window is built: the menu bar, the Résultats commands following the tab's
    // buttons, and the areas F6 visits (editing pane, tabs, footer) with the control each
    // starts at.
    void build_menus(ResultsTab* results, const std::array<QWidget*, 3>& areas,
                     const std::array<QWidget*, 3>& first_controls);
    // F6 (step 1) and Shift+F6 (-1): the focus goes to the next area, where it was last there.
    void focus_next_area(int step);
    // Lists every shortcut (Aide > Raccourcis clavier).
    void show_shortcuts();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build_commands();

    NotagrilleApp& front_;
    QMainWindow* root_;
    Dialogs& dialogs_;
    std::map<std::string, QAction*> actions_;
    std::array<QPointer<QWidget>, 3> areas_;
    std::array<QPointer<QWidget>, 3> first_controls_;
    std::array<QPointer<QWidget>, 3> area_focus_;  // the last focus in each area
};

}  // namespace notagrille::gui
