// The window's commands: one QAction each, shared by its menu entry, its button and its
// shortcut; the menu bar that shows them with their shortcuts; F6 between the window's areas.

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
#include "gui/panels/export_footer.h"
#include "gui/results_tab.h"

namespace notagrille::gui {

namespace {

struct Command {
    const char* name;
    QString text;  // with its mnemonic
    QList<QKeySequence> shortcuts;
    std::function<void(NotagrilleApp&)> run;
};

QList<QKeySequence> keys(std::initializer_list<const char*> texts) {
    QList<QKeySequence> sequences;
    for (const char* text : texts)
        sequences << QKeySequence(QString::fromLatin1(text));
    return sequences;
}

QTabWidget* notebook_of(const NotagrilleApp& app) {
    return app.root->findChild<QTabWidget*>(QStringLiteral("notebook"));
}

// Shows the Students tab with its named list, where the list commands act.
void show_named_list(NotagrilleApp& app) {
    notebook_of(app)->setCurrentIndex(0);
}

ResultsTab* results_tab_of(const NotagrilleApp& app) {
    QTabWidget* notebook = notebook_of(app);
    return notebook ? notebook->findChild<ResultsTab*>() : nullptr;
}

// Runs a command of the Résultats tab, which is shown first.
void on_results(NotagrilleApp& app, void (ResultsTab::*command)()) {
    if (ResultsTab* tab = results_tab_of(app)) {
        notebook_of(app)->setCurrentWidget(tab);
        (tab->*command)();
    }
}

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

struct MenuEntry {
    QString title;
    std::vector<const char*> commands;  // nullptr: a separator
};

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
    return text.remove(QLatin1Char('&'));
}

}  // namespace

void NotagrilleApp::_build_commands() {
    for (const Command& command : command_table()) {
        auto* action = new QAction(command.text, root);
        action->setObjectName(QString::fromLatin1(command.name));
        action->setShortcuts(command.shortcuts);
        action->setShortcutContext(Qt::WindowShortcut);
        // The window holds every action, so that its shortcut works wherever its menu is shown
        // (in the window, or at the top of the screen on macOS).
        root->addAction(action);
        const auto run = command.run;
        connect(action, &QAction::triggered, this, [this, run] { run(*this); });
        actions_[command.name] = action;
    }
}

QAction* NotagrilleApp::action(const std::string& name) const {
    const auto found = actions_.find(name);
    return found == actions_.end() ? nullptr : found->second;
}

void NotagrilleApp::bind_button(QPushButton* button, const std::string& name, bool follow_enabled) {
    QAction* command = action(name);
    connect(button, &QPushButton::clicked, command, &QAction::trigger);
    if (!follow_enabled)
        return;
    button->setEnabled(command->isEnabled());
    connect(command, &QAction::changed, button,
            [button, command] { button->setEnabled(command->isEnabled()); });
}

void NotagrilleApp::_build_menus() {
    QMenuBar* bar = root->menuBar();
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
    if (ResultsTab* tab = results_tab_of(*this)) {
        const std::pair<const char*, QPushButton*> mirrored[] = {
            {"feedback_pdf", tab->pdf_button},
            {"marks_csv", tab->csv_button},
            {"competences_csv", tab->competences_csv_button},
            {"copy_marks", tab->copy_button},
        };
        for (const auto& [name, button] : mirrored) {
            if (!button)
                continue;
            QAction* command = action(name);
            command->setEnabled(button->isEnabled());
            button->installEventFilter(this);
            button->setProperty("mirroredAction", QString::fromLatin1(name));
        }
    }

    // F10 opens the first menu, as on most desktops; Alt and a menu's letter open that menu.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), root);
    connect(f10, &QShortcut::activated, this, [bar] {
        if (!bar->actions().isEmpty())
            bar->setActiveAction(bar->actions().front());
    });
    auto* next_area = new QShortcut(QKeySequence(Qt::Key_F6), root);
    connect(next_area, &QShortcut::activated, this, [this] { focus_next_area(1); });
    auto* previous_area = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6), root);
    connect(previous_area, &QShortcut::activated, this, [this] { focus_next_area(-1); });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        const std::vector<QWidget*> areas = window_areas();
        for (size_t i = 0; i < areas.size(); ++i) {
            if (now && _is_descendant(now, areas[i]))
                area_focus_[i] = now;
        }
    });
    update_history_commands();
}

void NotagrilleApp::update_history_commands() {
    QAction* undo_action = action("undo");
    QAction* redo_action = action("redo");
    if (!undo_action || !redo_action || !document_)
        return;
    const ProjectDocument& doc = document();
    undo_action->setEnabled(!doc.field_errors().empty() || doc.edit_pending() ||
                            doc.history().size() > 1);
    redo_action->setEnabled(!doc.edit_pending() && !doc.redo_history().empty());
}

std::vector<QWidget*> NotagrilleApp::window_areas() const {
    return {root->findChild<QWidget*>(QStringLiteral("editing_pane")), notebook,
            root->findChild<QWidget*>(QStringLiteral("footer"))};
}

void NotagrilleApp::focus_next_area(int step) {
    const std::vector<QWidget*> areas = window_areas();
    const int count = int(areas.size());
    int current = -1;
    for (int i = 0; i < count; ++i) {
        if (_is_descendant(QApplication::focusWidget(), areas[size_t(i)]))
            current = i;
    }
    const int next = current < 0 ? (step > 0 ? 0 : count - 1) : (current + step + count) % count;
    QWidget* target = area_focus_[size_t(next)];
    if (!target || !target->isVisible() || !target->isEnabled() ||
        !_is_descendant(target, areas[size_t(next)])) {
        QWidget* first[] = {title_entry, notebook->tabBar(), footer_->controls().front()};
        target = first[next];
    }
    target->setFocus(Qt::ShortcutFocusReason);
}

void NotagrilleApp::show_shortcuts() {
    QStringList lines;
    for (const Command& command : command_table()) {
        QStringList shown;
        for (const QKeySequence& sequence : command.shortcuts)
            shown << sequence.toString(QKeySequence::NativeText);
        if (!shown.isEmpty())
            lines << shown.join(QStringLiteral(" ou ")) + QStringLiteral(" : ") +
                         plain(command.text);
    }
    lines << QStringLiteral(
                 "F6 ou Maj+F6 : zone suivante ou précédente (édition, onglets, "
                 "export)")
          << QStringLiteral("F10 : menus");
    dialogs().info(root, QStringLiteral("Raccourcis clavier"), lines.join(QLatin1Char('\n')));
}

}  // namespace notagrille::gui
