/*
 * Turns two static tables, one of commands and one of menus, into the window's actions and menu
 * bar. The constructor makes an action for each command, so buttons can be bound before the menus
 * exist; the menus come later, since they need the finished window and its results tab. A menu
 * entry, a bound button or a shortcut triggers the same action, whose slot runs the table's
 * function on the front. Enabled states flow from the results tab's buttons to their actions, and
 * from an action to the buttons that follow it. Moves between areas rely on the last focus
 * recorded in each.
 */
#include "gui/panels/shortcut_router.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include "gui/app.h"
#include "gui/competence_editor.h"
#include "gui/dialogs.h"
#include "gui/results_tab.h"
#include "gui/widget_tree.h"

namespace notagrille::gui {

namespace {

// One row of the command table. The name links the row to its action, to the menu table and to
// bound buttons, so it must be unique: a second row of the same name would take the first one's
// place in the map.
struct Command {
    const char* name;
    QString text;  // with its mnemonic
    QList<QKeySequence> shortcuts;
    // Receives the front as an argument rather than capturing it, which lets the table be static
    // and built without a front.
    std::function<void(NotagrilleApp&)> run;
};

// Reads the texts in Qt's portable form, where "Ctrl" stands for the Command key on macOS. An
// empty list gives a command without a shortcut.
QList<QKeySequence> keys(std::initializer_list<const char*> texts) {
    QList<QKeySequence> sequences;
    for (const char* text : texts)
        sequences << QKeySequence(QString::fromLatin1(text));
    return sequences;
}

// Searches the window's children by object name at each call, and gives null if no tab widget has
// that name.
QTabWidget* notebook_of(const NotagrilleApp& app) {
    return app.root->findChild<QTabWidget*>(QStringLiteral("notebook"));
}

// Shows the Students tab with its named list, where the list commands act.
void show_named_list(NotagrilleApp& app) {
    notebook_of(app)->setCurrentIndex(0);
}

// Null when the notebook or the tab within it is not there; on_results then does nothing.
ResultsTab* results_tab_of(const NotagrilleApp& app) {
    QTabWidget* notebook = notebook_of(app);
    return notebook ? notebook->findChild<ResultsTab*>() : nullptr;
}

// Runs a command of the Résultats tab, which is shown first.
void on_results(NotagrilleApp& app, void (ResultsTab::*command)()) {
    if (ResultsTab* tab = results_tab_of(app)) {
        // The tab comes to the front before the command runs, so that a dialog or message appears
        // over the results it concerns.
        notebook_of(app)->setCurrentWidget(tab);
        (tab->*command)();
    }
}

// Built at the first call and kept until the program ends, so callers may hold references into it.
// The order of the rows is also the order of the shortcut list; the menus have their own order.
const std::vector<Command>& command_table() {
    static const std::vector<Command> table = {
        {"new", QStringLiteral("&Nouveau"), keys({"Ctrl+N"}), [](auto& a) { a.new_project(); }},
        {"open", QStringLiteral("&Ouvrir…"), keys({"Ctrl+O"}), [](auto& a) { a.open_project(); }},
        {"save", QStringLiteral("&Enregistrer"), keys({"Ctrl+S"}),
         [](auto& a) { a.save_project(); }},
        {"save_as", QStringLiteral("Enregistrer &sous…"), keys({"Ctrl+Shift+S"}),
         [](auto& a) { a.save_project_as(); }},
        {"export", QStringLiteral("E&xporter…"), keys({"Ctrl+E"}),
         [](auto& a) { a.export_current_format(); }},
        {"export_classes", QStringLiteral("Exporter pour &plusieurs classes…"),
         keys({"Ctrl+Shift+E"}), [](auto& a) { a.export_for_several_classes(); }},
        {"quit", QStringLiteral("&Quitter"), keys({"Ctrl+Q"}), [](auto& a) { a.root->close(); }},
        {"undo", QStringLiteral("&Annuler"), keys({"Ctrl+Z"}), [](auto& a) { a.undo(); }},
        {"redo", QStringLiteral("&Rétablir"), keys({"Ctrl+Y", "Ctrl+Shift+Z"}),
         [](auto& a) { a.redo(); }},
        {"show_errors", QStringLiteral("Voir les &erreurs"), {}, [](auto& a) { a.show_errors(); }},
        {"add_exercise", QStringLiteral("&Ajouter un exercice"), keys({"Ctrl++", "Ctrl+="}),
         [](auto& a) { a.add_exercise(); }},
        {"apply_exercise_count",
         QStringLiteral("Appliquer le &nombre d'exercices"),
         {},
         [](auto& a) { a.apply_exercise_count(); }},
        {"competences",
         QStringLiteral("&Compétences…"),
         {},
         [](auto& a) { open_competence_editor(a); }},
        {"collapse_all",
         QStringLiteral("Tout &replier"),
         {},
         [](auto& a) { a.set_all_collapsed(true); }},
        {"expand_all",
         QStringLiteral("Tout &déplier"),
         {},
         [](auto& a) { a.set_all_collapsed(false); }},
        {"import_students",
         QStringLiteral("&Importer une liste…"),
         {},
         [](auto& a) {
             show_named_list(a);
             a.import_student_file();
         }},
        {"add_student",
         QStringLiteral("&Ajouter un élève…"),
         {},
         [](auto& a) {
             show_named_list(a);
             a.add_student();
         }},
        {"edit_student",
         QStringLiteral("&Modifier l'élève sélectionné…"),
         {},
         [](auto& a) {
             show_named_list(a);
             a.edit_selected_student();
         }},
        {"delete_students",
         QStringLiteral("&Supprimer les élèves sélectionnés"),
         {},
         [](auto& a) {
             // The tab is shown before the command runs, so a question about deletion is asked
             // with the list in view.
             show_named_list(a);
             a.delete_selected_students();
         }},
        {"clear_students",
         QStringLiteral("&Vider la liste"),
         {},
         [](auto& a) {
             show_named_list(a);
             a.clear_students();
         }},
        {"open_results",
         QStringLiteral("&Ouvrir le tableau rempli…"),
         {},
         [](auto& a) { on_results(a, &ResultsTab::open_workbook); }},
        {"feedback_pdf",
         QStringLiteral("&Fiches élèves (PDF)…"),
         {},
         [](auto& a) { on_results(a, &ResultsTab::save_feedback_pdf); }},
        {"marks_csv",
         QStringLiteral("&Notes (CSV)…"),
         {},
         [](auto& a) { on_results(a, &ResultsTab::save_marks_csv); }},
        {"competences_csv",
         QStringLiteral("Co&mpétences (CSV)…"),
         {},
         [](auto& a) { on_results(a, &ResultsTab::save_competences_csv); }},
        {"copy_marks",
         QStringLiteral("&Copier les notes"),
         {},
         [](auto& a) { on_results(a, &ResultsTab::copy_marks); }},
        {"shortcuts", QStringLiteral("&Raccourcis clavier"), keys({"F1"}),
         [](auto& a) { a.show_shortcuts(); }},
    };
    return table;
}

// One menu of the bar. Each name must also be in the command table, since the menu is filled with
// the action found under it.
struct MenuEntry {
    QString title;
    std::vector<const char*> commands;  // nullptr: a separator
};

// Menus and entries appear in the order given here. The marked letters of the titles (F, D, X, L,
// R, A) all differ, so Alt with one of them designates a single menu.
const std::vector<MenuEntry>& menu_table() {
    static const std::vector<MenuEntry> menus = {
        {QStringLiteral("&Fichier"),
         {"new", "open", "save", "save_as", nullptr, "export", "export_classes", nullptr, "quit"}},
        {QStringLiteral("É&dition"), {"undo", "redo", nullptr, "show_errors"}},
        {QStringLiteral("E&xercices"),
         {"add_exercise", "apply_exercise_count", nullptr, "competences", nullptr, "collapse_all",
          "expand_all"}},
        {QStringLiteral("É&lèves"),
         {"import_students", "add_student", "edit_student", "delete_students", "clear_students"}},
        {QStringLiteral("&Résultats"),
         {"open_results", "feedback_pdf", "marks_csv", "competences_csv", "copy_marks"}},
        {QStringLiteral("&Aide"), {"shortcuts"}},
    };
    return menus;
}

// The text of a menu entry without its mnemonic, as a sentence shows it.
QString plain(QString text) {
    // The text is taken by value, so the table's own string keeps its mark: "É&dition" gives
    // "Édition".
    return text.remove(QLatin1Char('&'));
}

}  // namespace

// The window is the parent and so deletes the router. The front and the dialogs are held by
// reference and must outlive its use.
ShortcutRouter::ShortcutRouter(NotagrilleApp& front, QMainWindow* root, Dialogs& dialogs)
    : QObject(root), front_(front), root_(root), dialogs_(dialogs) {
    build_commands();
}

void ShortcutRouter::build_commands() {
    for (const Command& command : command_table()) {
        auto* action = new QAction(command.text, root_);
        action->setObjectName(QString::fromLatin1(command.name));
        action->setShortcuts(command.shortcuts);
        action->setShortcutContext(Qt::WindowShortcut);
        // The window holds every action, so that its shortcut works wherever its menu is shown
        // (in the window, or at the top of the screen on macOS).
        root_->addAction(action);
        // The slot keeps its own copy of the function, independent of the loop's reference.
        const auto run = command.run;
        connect(action, &QAction::triggered, this, [this, run] { run(front_); });
        actions_[command.name] = action;
    }
}

// An unknown name gives null instead of adding an entry to the map, as operator[] would.
QAction* ShortcutRouter::action(const std::string& name) const {
    const auto found = actions_.find(name);
    return found == actions_.end() ? nullptr : found->second;
}

// The name must be one of the command table's, as the action is used without a test for null.
void ShortcutRouter::bind_button(QPushButton* button, const std::string& name,
                                 bool follow_enabled) {
    QAction* command = action(name);
    connect(button, &QPushButton::clicked, command, &QAction::trigger);
    if (!follow_enabled)
        return;
    // The signal below reports later changes only, so the present state is copied first.
    button->setEnabled(command->isEnabled());
    connect(command, &QAction::changed, button,
            [button, command] { button->setEnabled(command->isEnabled()); });
}

// To be called once: a second call would add the menus and the F6 and F10 shortcuts again.
void ShortcutRouter::build_menus(ResultsTab* results, const std::array<QWidget*, 3>& areas,
                                 const std::array<QWidget*, 3>& first_controls) {
    for (size_t i = 0; i < areas.size(); ++i) {
        // Stored as guarded pointers, which become null if the widget is deleted; the focus code
        // tests for that.
        areas_[i] = areas[i];
        first_controls_[i] = first_controls[i];
    }
    QMenuBar* bar = root_->menuBar();
    bar->setAccessibleName(QStringLiteral("Menus"));
    // The button that shows the menus a narrow window has no room for.
    for (QToolButton* more : bar->findChildren<QToolButton*>())
        more->setAccessibleName(QStringLiteral("Autres menus"));
    for (const MenuEntry& menu_entry : menu_table()) {
        QMenu* menu = bar->addMenu(menu_entry.title);
        menu->setAccessibleName(plain(menu_entry.title));
        for (const char* name : menu_entry.commands) {
            if (name)
                menu->addAction(action(name));
            else
                menu->addSeparator();
        }
    }
    // The Résultats commands are offered as the tab offers them: its buttons know when.
    if (results) {
        // "open_results" is left out, so it stays enabled whatever the state of these four
        // buttons.
        const std::pair<const char*, QPushButton*> mirrored[] = {
            {"feedback_pdf", results->pdf_button},
            {"marks_csv", results->csv_button},
            {"competences_csv", results->competences_csv_button},
            {"copy_marks", results->copy_button},
        };
        for (const auto& [name, button] : mirrored) {
            if (!button)
                continue;
            QAction* command = action(name);
            // The filter installed next sees changes only, so the starting state is copied here.
            // The property tells the filter which command the button stands for.
            command->setEnabled(button->isEnabled());
            button->installEventFilter(this);
            button->setProperty("mirroredAction", QString::fromLatin1(name));
        }
    }

    // F10 opens the first menu, as on most desktops; Alt and a menu's letter open that menu.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), root_);
    connect(f10, &QShortcut::activated, this, [bar] {
        if (!bar->actions().isEmpty())
            bar->setActiveAction(bar->actions().front());
    });
    auto* next_area = new QShortcut(QKeySequence(Qt::Key_F6), root_);
    connect(next_area, &QShortcut::activated, this, [this] { focus_next_area(1); });
    auto* previous_area = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6), root_);
    connect(previous_area, &QShortcut::activated, this, [this] { focus_next_area(-1); });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (size_t i = 0; i < areas_.size(); ++i) {
            // When the focus leaves the application `now` is null and the record stays, so a later
            // F6 can still return to that control.
            if (now && areas_[i] && _is_descendant(now, areas_[i]))
                area_focus_[i] = now;
        }
    });
}

// A button of the Résultats tab whose command the menu offers too.
bool ShortcutRouter::eventFilter(QObject* watched, QEvent* event) {
    // Qt sends this event after the state has changed, so isEnabled() already gives the new value.
    // The event is then passed on, never stopped, and the button handles it as usual.
    if (event->type() == QEvent::EnabledChange) {
        const QString mirrored = watched->property("mirroredAction").toString();
        if (QAction* command = action(mirrored.toStdString()); command && !mirrored.isEmpty())
            command->setEnabled(static_cast<QWidget*>(watched)->isEnabled());
    }
    return QObject::eventFilter(watched, event);
}

// Does nothing if the chosen area has neither a usable last focus nor a first control.
void ShortcutRouter::focus_next_area(int step) {
    const int count = int(areas_.size());
    int current = -1;
    for (int i = 0; i < count; ++i) {
        if (areas_[size_t(i)] && _is_descendant(QApplication::focusWidget(), areas_[size_t(i)]))
            current = i;
    }
    // The count is added before the modulo so that a step back from 0 stays positive: with three
    // areas, (0 - 1 + 3) % 3 = 2, and forward from the last, (2 + 1 + 3) % 3 = 0. With the focus
    // in no area, F6 starts at the first and Shift+F6 at the last.
    const int next = current < 0 ? (step > 0 ? 0 : count - 1) : (current + step + count) % count;
    QWidget* target = area_focus_[size_t(next)];
    // The remembered control may have been deleted, hidden (on another tab, say), disabled or
    // moved out of the area since; the area's first control then takes the focus.
    if (!target || !target->isVisible() || !target->isEnabled() ||
        !_is_descendant(target, areas_[size_t(next)]))
        target = first_controls_[size_t(next)];
    if (target)
        target->setFocus(Qt::ShortcutFocusReason);
}

// Reads the command table, so a shortcut added there is listed without a change here.
void ShortcutRouter::show_shortcuts() {
    QStringList lines;
    for (const Command& command : command_table()) {
        QStringList shown;
        for (const QKeySequence& sequence : command.shortcuts)
            shown << sequence.toString(QKeySequence::NativeText);
        // Commands without a shortcut are left out; several are joined, so that redo gives a line
        // such as "Ctrl+Y ou Ctrl+Shift+Z : Rétablir", with the key names of the platform.
        if (!shown.isEmpty())
            lines << shown.join(QStringLiteral(" ou ")) + QStringLiteral(" : ") +
                         plain(command.text);
    }
    // These keys are QShortcut objects outside the command table, so their lines are written by
    // hand and must be kept in step with build_menus.
    lines << QStringLiteral(
                 "F6 ou Maj+F6 : zone suivante ou précédente (édition, onglets, "
                 "export)")
          << QStringLiteral("F10 : menus");
    dialogs_.info(root_, QStringLiteral("Raccourcis clavier"), lines.join(QLatin1Char('\n')));
}

}  // namespace notagrille::gui
