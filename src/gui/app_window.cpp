/*
 * Builds the main window and joins its parts to one ProjectDocument. The constructor sets up
 * settings, timers, document and shortcut router in that order, then creates the widgets, the
 * menus and the document listener, and finally loads the project. User input goes from a widget to
 * the document; the listener then refreshes the undo and redo commands, the title cue and the
 * window title. Work on cards, students and exports belongs to the panels, and many methods here
 * only pass a call on to them. Buttons get their behaviour from the router by command name, so it
 * must exist before any button is bound.
 */
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

#include "common/qt_strings.h"
#include "core/base/text.h"
#include "core/grid/export_formats.h"
#include "core/model/palettes.h"
#include "core/storage/storage.h"
#include "gui/accessible_text.h"
#include "gui/announcer.h"
#include "gui/app.h"
#include "gui/delay_timers.h"
#include "gui/dialogs.h"
#include "gui/elided_label.h"
#include "gui/exercise_card.h"
#include "gui/free_spin_box.h"
#include "gui/panels/cards_area.h"
#include "gui/panels/export_footer.h"
#include "gui/panels/options_row.h"
#include "gui/panels/panel_widgets.h"
#include "gui/panels/project_tabs.h"
#include "gui/panels/shortcut_router.h"
#include "gui/panels/students_tab.h"
#include "gui/remembered_folders.h"
#include "gui/results_tab.h"
#include "gui/scrolled_frame.h"
#include "gui/student_table_model.h"
#include "gui/theme.h"
#include "gui/tool_tip.h"
#include "gui/window_memory.h"
#include "gui/wrap_layout.h"

namespace notagrille::gui {

namespace {

// The body takes what the window has left: were its preferred height to count, the window would
// scroll as a whole as soon as the tabs would like more room than the screen has.
class BodySplitter : public QSplitter {
  public:
    using QSplitter::QSplitter;
    // The width still follows the preferred widths of the two panes; for the height, the splitter
    // asks for no more than its minimum. Its layout stretch in _build_ui then gives it the height
    // that is left over.
    QSize sizeHint() const override {
        return {QSplitter::sizeHint().width(), minimumSizeHint().height()};
    }
};

// Qt's own dialogs (standard buttons "Oui", "Non", "Annuler") speak French. Loaded once per run.
void install_french_translations() {
    // The flag is raised before the load, so a missing translation file is tried once and not
    // again for a second window. Without an application object the function returns with the flag
    // still down, and a later call can do the work.
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    // The application owns the translator, which must live as long as it is installed. If the load
    // fails it is deleted at once, since nothing would use it.
    auto* translator = new QTranslator(qApp);
    if (translator->load(QStringLiteral("qtbase_fr"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

// Screen readers announce a scroll bar by its name: each takes the name of what it scrolls,
// "Liste des élèves — défilement vertical". The bars of a header view never show.
void name_scroll_bars(QWidget* root) {
    for (auto* area : root->findChildren<QAbstractScrollArea*>()) {
        // Header views are scroll areas too, so findChildren returns them along with the lists and
        // tables they belong to.
        if (qobject_cast<QHeaderView*>(area))
            continue;
        QString what;
        // Climbs from the area itself to the nearest ancestor that has an accessible name. A
        // nameless scroll area inside the tab widget, for instance, ends up with "Onglets" if
        // nothing closer has a name.
        for (QWidget* widget = area; widget && what.isEmpty(); widget = widget->parentWidget())
            what = widget->accessibleName();
        area->verticalScrollBar()->setAccessibleName(what +
                                                     QStringLiteral(" — défilement vertical"));
        area->horizontalScrollBar()->setAccessibleName(what +
                                                       QStringLiteral(" — défilement horizontal"));
    }
}

}  // namespace

// Fills in the user's home folder and the Qt dialogs; the other members keep their defaults. A
// caller that needs other dialogs or another home folder builds its own AppEnvironment and passes
// it to the constructor.
AppEnvironment AppEnvironment::system() {
    AppEnvironment env;
    env.home = QDir::homePath().toStdString();
    env.dialogs = std::make_shared<QtDialogs>();
    return env;
}

// The window is the QObject parent and so deletes this object with itself. The steps of the body
// depend on each other: the document needs the timers, the panels need the document and the
// router, and the menus need the finished widgets.
NotagrilleApp::NotagrilleApp(QMainWindow* root_window, AppEnvironment environment)
    : QObject(root_window),
      root(root_window),
      env(std::move(environment)),
      folders_(settings, env.home) {
    // An environment may come without dialogs. dialogs() dereferences this pointer unchecked, so
    // it has to be filled before the router, the first to ask for it.
    if (!env.dialogs)
        env.dialogs = std::make_shared<QtDialogs>();
    install_french_translations();
    // Settings::load may write a message here. It is kept until the end of the constructor, where
    // a text that is not empty is shown.
    std::string settings_note;
    settings = Settings::load(env.home, &settings_note);
    // Created before the document, which takes the timers by its constructor. The second callback
    // uses document_, still null at this point: that holds because it looks the member up when a
    // delay runs out, not now.
    timers_ = new DelayTimers(
        this, [this] { update_preview(); },
        [this] {
            document_->commit_history();
            update_history_commands();
        });
    // Must exist before _build_ui, where nearly every panel is given *document_.
    document_ = std::make_unique<ProjectDocument>(*timers_);

    root->setWindowTitle(QStringLiteral("Notagrille"));
    apply_adaptive_geometry(root);
    configure_theme(root);
    // Comes before _build_ui because bind_button goes straight to the router, without a null
    // check.
    router_ = new ShortcutRouter(*this, root, dialogs());
    _build_ui();
    // The results tab and the editing pane are not kept in members, so they are looked up in the
    // widget tree. The string "editing_pane" must stay equal to the object name set in _build_ui,
    // or the lookup gives null. The footer must list at least one control, since front() on an
    // empty vector is undefined.
    router_->build_menus(
        notebook->findChild<ResultsTab*>(),
        {root->findChild<QWidget*>(QStringLiteral("editing_pane")), notebook, footer_},
        {title_entry, notebook->tabBar(), footer_->controls().front()});
    // Runs once by hand because no document event has come yet: the listener is added a few lines
    // below.
    update_history_commands();
    restore_window_state(root, settings.window());
    _bind_global_scrolling();
    // Registered once all panels and menus are in place, since its callbacks touch the title
    // field, the file badge and the history commands. The first load follows and fills the window
    // from the new document.
    _listen_to_document();
    load_project_into_ui();
    // Installed near the end, so that a close request reaches close() only when the document and
    // the panels are there to answer it.
    root->installEventFilter(this);
    // The teacher starts with the title of the test.
    title_entry->setFocus(Qt::OtherFocusReason);
    // The zero delay puts the message off until the event loop runs. With `this` as context, the
    // call is dropped if the object is destroyed first, and the text is captured by value because
    // settings_note ends with the constructor.
    if (!settings_note.empty()) {
        // Once the window is up: the note belongs to it.
        QTimer::singleShot(0, this, [this, note = QString::fromStdString(settings_note)] {
            dialogs().info(root, QStringLiteral("Réglages remis à zéro"), note);
        });
    }
}

// Defined here and not in the class, because a std::unique_ptr member such as document_ needs the
// complete type of what it deletes.
NotagrilleApp::~NotagrilleApp() = default;

// Sorts the document's events by what the window must redo. A structure change reloads the whole
// project into the widgets; single edits only refresh the undo and redo commands, with the title
// cue added for the title. A change of the modified state or of the path rewrites the window
// title.
void NotagrilleApp::_listen_to_document() {
    // Shared by the callbacks below. Each wrapper exists only to drop the positions its event
    // carries, since the history commands do not depend on where the edit took place.
    const auto edited = [this] { update_history_commands(); };
    document_->add_listener({
        .structure_changed = [this] { load_project_into_ui(); },
        .title_changed =
            [this, edited] {
                show_title_cue();
                edited();
            },
        .exercise_inserted = [edited](int) { edited(); },
        .exercise_removed = [edited](int) { edited(); },
        .exercise_moved = [edited](int, int) { edited(); },
        .exercise_changed = [edited](int) { edited(); },
        .exercises_changed = [edited](const std::vector<int>&) { edited(); },
        .exercise_renamed = [edited](int) { edited(); },
        .question_changed = [edited](int, int, QuestionField) { edited(); },
        .students_changed = edited,
        .options_changed = edited,
        .competences_changed = edited,
        .question_competences_changed = [edited](int, int) { edited(); },
        .modified_changed =
            [this] {
                update_window_title();
                update_history_commands();
            },
        .path_changed = [this] { update_window_title(); },
    });
}

// Installed on the main window only: its close request goes to `close`, which may decline.
// (Wheel routing and shortcut claiming use their own application-wide filter.)
bool NotagrilleApp::eventFilter(QObject* watched, QEvent* event) {
    // The test on `watched` keeps a close event of any other object out of this branch, should the
    // filter ever be installed more widely.
    if (watched == root && event->type() == QEvent::Close) {
        if (!close()) {
            // Both steps are needed: ignore() tells Qt that the window stays open, and returning
            // true keeps the window's own handler from receiving the event and accepting it.
            event->ignore();
            return true;
        }
        // Returning false hands the event on to the window, which then closes in the usual way.
        return false;
    }
    return QObject::eventFilter(watched, event);
}

// Creates the widgets from top to bottom: header and toolbar, the two panes, the footer. Some
// connections made on the way use widgets created further down, so no panel may send those signals
// before this method ends. Project data is not loaded here; the constructor does that afterwards.
void NotagrilleApp::_build_ui() {
    auto* container = make_frame(QStringLiteral("App.TFrame"));
    container->setObjectName(QStringLiteral("container"));
    // Where the screen is too small for the window (a large font, a 1.5 scale factor), the
    // whole window scrolls: every control stays within reach.
    auto* window_scroll = new QScrollArea;
    window_scroll->setObjectName(QStringLiteral("window_scroll"));
    window_scroll->setAccessibleName(QStringLiteral("Notagrille"));
    window_scroll->setFrameShape(QFrame::NoFrame);
    window_scroll->setFocusPolicy(Qt::NoFocus);
    // The container grows with the window and is scrolled only when its minimum size no longer
    // fits. That is why the minimum sizes of the panes decide when the whole window starts to
    // scroll.
    window_scroll->setWidgetResizable(true);
    window_scroll->setWidget(container);
    root->setCentralWidget(window_scroll);
    auto* main_layout = new QVBoxLayout(container);
    main_layout->setContentsMargins(12, 10, 12, 10);
    main_layout->setSpacing(0);

    // Header: the program's name and the file badge.
    auto* header = make_frame(QStringLiteral("App.TFrame"));
    auto* header_layout = new QHBoxLayout(header);
    header_layout->setContentsMargins(0, 0, 0, 0);
    header_layout->setSpacing(0);
    auto* title_label = make_label(QStringLiteral("Notagrille"), QStringLiteral("Title.TLabel"));
    header_layout->addWidget(title_label, 0, Qt::AlignTop);
    file_label = make_label(QStringLiteral("Nouveau projet"), QStringLiteral("Badge.TLabel"));
    file_label->setObjectName(QStringLiteral("file_label"));
    set_caption(file_label, QStringLiteral("Fichier du projet"));
    header_layout->addLayout(padded(file_label, 12, 7, 0, 0), 0);
    // Index 1 is the padded layout of the badge, added just after the title label at index 0. An
    // item inserted before it would move the alignment to the wrong one.
    header_layout->setAlignment(header_layout->itemAt(1)->layout(), Qt::AlignTop);
    header_layout->addSpacing(16);
    // The heading and the toolbar share one line when the window is wide enough: a laptop keeps
    // that height for the cards.
    auto* top = make_frame(QStringLiteral("App.TFrame"));
    auto* top_rows = new WrapLayout(top);
    top_rows->setSpacing(8);
    top_rows->add_group(header);
    main_layout->addWidget(top);
    main_layout->addSpacing(8);

    // Toolbar.
    auto* toolbar = make_frame(QStringLiteral("Toolbar.TFrame"));
    auto* toolbar_layout = new QHBoxLayout(toolbar);
    toolbar_layout->setContentsMargins(8, 6, 8, 6);
    toolbar_layout->setSpacing(0);
    undo_button = make_command_button(QStringLiteral("↶  Annuler"), QStringLiteral("Tool.TButton"),
                                      QStringLiteral("Annuler"));
    undo_button->setObjectName(QStringLiteral("undo_button"));
    // Undo and redo pass true for follow_enabled, unlike the other buttons bound in this method.
    // Their commands are refreshed by update_history_commands after nearly every document event.
    bind_button(undo_button, "undo", true);
    redo_button = make_command_button(QStringLiteral("↷  Rétablir"), QStringLiteral("Tool.TButton"),
                                      QStringLiteral("Rétablir"));
    redo_button->setObjectName(QStringLiteral("redo_button"));
    bind_button(redo_button, "redo", true);
    new_button =
        make_command_button(QStringLiteral("Nouveau"), QStringLiteral("Secondary.TButton"));
    new_button->setObjectName(QStringLiteral("new_button"));
    bind_button(new_button, "new");
    open_button =
        make_command_button(QStringLiteral("Ouvrir…"), QStringLiteral("Secondary.TButton"));
    open_button->setObjectName(QStringLiteral("open_button"));
    bind_button(open_button, "open");
    save_button =
        make_command_button(QStringLiteral("Enregistrer"), QStringLiteral("Secondary.TButton"));
    save_button->setObjectName(QStringLiteral("save_button"));
    bind_button(save_button, "save");
    save_as_button = make_command_button(QStringLiteral("Enregistrer sous…"),
                                         QStringLiteral("Secondary.TButton"));
    save_as_button->setObjectName(QStringLiteral("save_as_button"));
    bind_button(save_as_button, "save_as");
    // Set before the tooltip is made, because the tooltip takes its text from it: sighted users
    // and screen readers get the same words from one string.
    save_as_button->setAccessibleDescription(
        QStringLiteral("Enregistre le projet dans un nouveau fichier (Ctrl+Maj+S)."));
    new ToolTip(save_as_button, save_as_button->accessibleDescription());
    several_classes_button = make_command_button(QStringLiteral("Exporter pour plusieurs classes…"),
                                                 QStringLiteral("Secondary.TButton"));
    several_classes_button->setObjectName(QStringLiteral("several_classes_button"));
    bind_button(several_classes_button, "export_classes");
    several_classes_button->setAccessibleDescription(
        QStringLiteral("Écrit un tableau par liste de classe choisie, dans un même dossier "
                       "(Ctrl+Maj+E)."));
    new ToolTip(several_classes_button, several_classes_button->accessibleDescription());
    toolbar_layout->addLayout(padded(undo_button, 3, 0, 3, 0));
    toolbar_layout->addLayout(padded(redo_button, 3, 0, 3, 0));
    toolbar_layout->addLayout(padded(new_button, 12, 0, 3, 0));
    toolbar_layout->addLayout(padded(open_button, 3, 0, 3, 0));
    toolbar_layout->addLayout(padded(save_button, 3, 0, 3, 0));
    toolbar_layout->addLayout(padded(save_as_button, 3, 0, 3, 0));
    toolbar_layout->addStretch(1);
    toolbar_layout->addLayout(padded(several_classes_button, 3, 0, 3, 0));
    top_rows->add_group(toolbar, false, true);

    // Body: the construction panel and the tabs, sharing extra width 3 to 2.
    auto* body = new BodySplitter(Qt::Horizontal);
    body->setObjectName(QStringLiteral("body"));
    // Neither pane can be dragged down to nothing; each stops at its minimum width.
    body->setChildrenCollapsible(false);
    body->setHandleWidth(6);
    set_style(body, QStringLiteral("App.TFrame"));
    main_layout->addWidget(body, 1);

    auto* left = new QGroupBox(QStringLiteral("Construction du devoir"));
    left->setObjectName(QStringLiteral("editing_pane"));
    set_style(left, QStringLiteral("Panel.TLabelframe"));
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(8, 6, 8, 6);
    left_layout->setSpacing(0);

    // Title row.
    auto* title_row = make_frame(QStringLiteral("App.TFrame"));
    auto* title_layout = new QHBoxLayout(title_row);
    title_layout->setContentsMargins(0, 0, 0, 0);
    title_layout->setSpacing(0);
    auto* title_caption = make_label(QStringLiteral("&Titre du devoir"), QStringLiteral("TLabel"));
    title_layout->addWidget(title_caption);
    title_layout->addSpacing(8);
    title_entry = new QLineEdit;
    title_entry->setObjectName(QStringLiteral("title_entry"));
    set_style(title_entry, QStringLiteral("TEntry"));
    title_entry->setAccessibleName(QStringLiteral("Titre du devoir"));
    title_caption->setBuddy(title_entry);
    title_layout->addWidget(title_entry, 1);
    title_layout->addSpacing(12);
    auto* palette_caption = make_label(QStringLiteral("&Palette :"), QStringLiteral("TLabel"));
    title_layout->addWidget(palette_caption);
    title_layout->addSpacing(6);
    // The combo shows labels, while the document stores a palette key; palette_changed turns one
    // into the other.
    QStringList labels;
    for (const auto& label : palette_labels())
        labels << qt(label);
    palette_combo = make_combo(labels, 14, QStringLiteral("Palette"));
    palette_combo->setObjectName(QStringLiteral("palette_combo"));
    palette_caption->setBuddy(palette_combo);
    title_layout->addWidget(palette_combo);
    // textChanged also fires when code fills the field, so the slot needs the refreshing_ test.
    // textActivated on the combo fires only when the user chooses an entry.
    connect(title_entry, &QLineEdit::textChanged, this, &NotagrilleApp::_title_changed);
    connect(palette_combo, &QComboBox::textActivated, this, &NotagrilleApp::palette_changed);
    left_layout->addWidget(title_row);
    left_layout->addSpacing(6);
    options_row_ = new OptionsRow(*document_);
    bind_button(options_row_->competences_button(), "competences");
    left_layout->addWidget(options_row_);
    left_layout->addSpacing(6);
    // Chains the palette and the options from neighbour to neighbour: with options a, b and c, the
    // pairs are palette-a, a-b and b-c. This covers the pane only; _order_tab_chain sets the order
    // across the whole window.
    std::vector<QWidget*> options_order = options_row_->controls();
    options_order.insert(options_order.begin(), palette_combo);
    for (std::size_t i = 0; i + 1 < options_order.size(); ++i)
        QWidget::setTabOrder(options_order[i], options_order[i + 1]);

    cards_area_ = new CardsArea(*document_, dialogs());
    bind_button(cards_area_->apply_count_button(), "apply_exercise_count");
    bind_button(cards_area_->add_button(), "add_exercise");
    bind_button(cards_area_->collapse_all_button(), "collapse_all");
    bind_button(cards_area_->expand_all_button(), "expand_all");
    // The slot reads notebook and footer_, both created further down. The cards area must
    // therefore not announce a new order until this method has finished.
    connect(cards_area_, &CardsArea::tab_order_changed, this, &NotagrilleApp::_order_tab_chain);
    // Errors dropped during a refresh do not update the status here, as the refreshing_ test skips
    // them; outside a refresh the status line is recomputed at once.
    connect(cards_area_, &CardsArea::field_errors_dropped, this, [this] {
        if (!refreshing_)
            update_status();
    });
    left_layout->addWidget(cards_area_, 1);

    // Right pane: the tabs.
    auto* right = make_frame(QStringLiteral("App.TFrame"));
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    right_layout->setSpacing(0);
    notebook = new QTabWidget;
    notebook->setObjectName(QStringLiteral("notebook"));
    set_style(notebook, QStringLiteral("TNotebook"));
    notebook->setAccessibleName(QStringLiteral("Onglets"));
    notebook->setDocumentMode(false);
    right_layout->addWidget(notebook);
    students_tab_ = new StudentsTab(*document_, dialogs(), folders_, env.student_dialog);
    bind_button(students_tab_->import_button(), "import_students");
    bind_button(students_tab_->add_button(), "add_student");
    bind_button(students_tab_->edit_button(), "edit_student");
    bind_button(students_tab_->delete_button(), "delete_students");
    bind_button(students_tab_->clear_button(), "clear_students");
    // These four commands act on a list of named students, so they are enabled only while one is
    // shown. The pointer from action() is used unchecked: the router must know the four names by
    // the time the signal comes.
    connect(students_tab_, &StudentsTab::named_list_shown, this, [this](bool shown) {
        for (const char* name :
             {"add_student", "edit_student", "delete_students", "clear_students"})
            action(name)->setEnabled(shown);
    });
    connect(students_tab_, &StudentsTab::announce, this,
            [this](const QString& text) { footer_->announce(text); });
    notebook->addTab(students_tab_, QStringLiteral("Élèves"));
    // This tab and the next take their caption from the panel's accessible name, so the visible
    // and the spoken title cannot drift apart.
    preview_tab_ = new PreviewTab(*document_);
    notebook->addTab(preview_tab_, preview_tab_->accessibleName());
    structure_tab_ = new StructureTab(*document_);
    notebook->addTab(structure_tab_, structure_tab_->accessibleName());
    // Kept in a local variable only; the constructor finds it again through the notebook when it
    // builds the menus.
    auto* results_tab = new ResultsTab(*document_, dialogs(), settings, env.home);
    // Its charts and buttons must not hold the right pane wide: the teacher may narrow it.
    results_tab->setMinimumSize(1, 1);
    notebook->addTab(results_tab, QStringLiteral("Résultats"));
    connect(results_tab, &ResultsTab::status_message, this, &NotagrilleApp::set_status);
    results_tab->set_editing_pane(left);

    body->addWidget(left);
    body->addWidget(right);
    // The stretch factors and the sizes below state the same ratio twice. Only the proportion of
    // the sizes matters: QSplitter scales 12000 and 8000 to the real width, so 1000 pixels to
    // share would give about 600 and 400, minimum widths permitting.
    body->setStretchFactor(0, 3);
    body->setStretchFactor(1, 2);
    // QSplitter shares a change of width in proportion to the panes' current widths: starting
    // them at 3 to 2 makes every widening go 3 parts left for 2 parts right. The editing pane
    // takes three fifths: on a 1366-pixel laptop its options hold on two lines.
    body->setSizes({12000, 8000});
    // The handle at index 0 belongs to the first pane and is never visible in Qt; naming them all
    // spares the loop a special case.
    for (int i = 0; i < body->count(); ++i)
        body->handle(i)->setAccessibleName(QStringLiteral("Séparateur des panneaux"));

    // Footer.
    main_layout->addSpacing(8);
    // The two functions for the Numbers export come from the environment, so whoever creates the
    // app decides what they do.
    footer_ = new ExportFooter(*document_, dialogs(), folders_,
                               {env.numbers_is_available, env.export_numbers});
    bind_button(footer_->export_button(), "export");
    bind_button(footer_->error_button(), "show_errors");
    // A pending preview refresh is cancelled when an export starts. The preview is then refreshed
    // when the export ends, which makes up for the cancelled one.
    connect(footer_, &ExportFooter::export_started, this,
            [this] { timers_->stop(Delay::preview); });
    connect(footer_, &ExportFooter::export_ended, this, &NotagrilleApp::update_preview);
    main_layout->addWidget(footer_);
    // Comes last, because it finds the scroll areas that exist at that moment and reads names
    // already set. An area created later has to name its own bars.
    name_scroll_bars(root);
}

// This method and the forwarders after it hold no logic. To change how exercises or students are
// edited, change CardsArea or StudentsTab.
void NotagrilleApp::add_exercise() {
    cards_area_->add_exercise();
}

void NotagrilleApp::apply_exercise_count() {
    cards_area_->apply_exercise_count();
}

void NotagrilleApp::set_all_collapsed(bool collapsed) {
    cards_area_->set_all_collapsed(collapsed);
}

void NotagrilleApp::import_student_file() {
    students_tab_->import_student_file();
}

void NotagrilleApp::add_student() {
    students_tab_->add_student();
}

void NotagrilleApp::edit_selected_student() {
    students_tab_->edit_selected_student();
}

void NotagrilleApp::delete_selected_students() {
    students_tab_->delete_selected_students();
}

void NotagrilleApp::clear_students() {
    students_tab_->clear_students();
}

// While refreshing_ is set, the text comes from the project and not from the user. Sending it back
// to the document would record a refresh as an edit.
void NotagrilleApp::_title_changed(const QString& text) {
    if (refreshing_)
        return;
    document_->set_title(text.toStdString());
}

// An empty title is marked and said: the field reads its message with its name.
void NotagrilleApp::show_title_cue() {
    // The title is trimmed first, so one made only of spaces counts as empty. Style and
    // description are both rewritten on each call, which also removes the mark once the title is
    // filled.
    const bool empty = notagrille::trim(project().title).empty();
    set_style(title_entry, empty ? QStringLiteral("Invalid.TEntry") : QStringLiteral("TEntry"));
    describe_field(title_entry, empty ? QStringLiteral("Le titre du devoir est vide.") : QString());
}

void NotagrilleApp::palette_changed(const QString& label) {
    if (refreshing_)
        return;
    document_->set_palette(palette_key_from_label(label.toStdString()));
}

// For a modified project saved as "controle", the badge reads "controle • modifié" and the window
// "controle * — Notagrille". Called when the path or the modified state changes.
void NotagrilleApp::update_window_title() {
    const QString name = project_display_name();
    const bool modified = is_modified();
    set_informative_text(file_label, modified ? name + QStringLiteral(" • modifié") : name);
    root->setWindowTitle(name + (modified ? QStringLiteral(" *") : QString()) +
                         QStringLiteral(" — Notagrille"));
}

// Builds the two fixed ends of the Tab chain and lets the cards area put its own controls between
// them. The order is toolbar, title, palette, options, cards, notebook, footer. It runs again on
// each tab_order_changed, and a new control in the toolbar or title row must be added to this list
// to take its place.
void NotagrilleApp::_order_tab_chain() {
    std::vector<QWidget*> before = {undo_button,
                                    redo_button,
                                    new_button,
                                    open_button,
                                    save_button,
                                    save_as_button,
                                    several_classes_button,
                                    title_entry,
                                    palette_combo};
    const std::vector<QWidget*> options = options_row_->controls();
    before.insert(before.end(), options.begin(), options.end());
    // The notebook moves with everything inside its tabs.
    std::vector<QWidget*> after = footer_->controls();
    after.insert(after.begin(), notebook);
    cards_area_->chain_tabs(before, after);
}

Dialogs& NotagrilleApp::dialogs() {
    return *env.dialogs;
}

// Gives the file name without its folder, or "Nouveau projet" as long as the document has no path.
QString NotagrilleApp::project_display_name() const {
    const std::optional<std::filesystem::path>& path = document().path();
    if (!path)
        return QStringLiteral("Nouveau projet");
    return QString::fromStdString(path->filename().string());
}

void NotagrilleApp::set_status(const QString& text, const QString& style_name) {
    footer_->set_status(text, style_name);
}

void NotagrilleApp::show_status(const QString& text, const QString& style_name) {
    footer_->show_status(text, style_name);
}

void NotagrilleApp::show_errors() {
    footer_->show_errors();
}

void NotagrilleApp::export_current_format() {
    footer_->export_current_format();
}

void NotagrilleApp::export_excel() {
    footer_->export_excel();
}

void NotagrilleApp::export_for_several_classes() {
    footer_->export_for_several_classes();
}

QString NotagrilleApp::initial_folder(RememberedFolder which) const {
    return folders_.initial(which);
}

void NotagrilleApp::remember_folder(RememberedFolder which, const std::filesystem::path& file) {
    folders_.remember_file(which, file);
}

// Null while there is no router. Once it exists, the answer for an unknown name is the router's
// own.
QAction* NotagrilleApp::action(const std::string& name) const {
    return router_ ? router_->action(name) : nullptr;
}

// Needs router_ to be set, which the constructor ensures by creating it before _build_ui.
void NotagrilleApp::bind_button(QPushButton* button, const std::string& name, bool follow_enabled) {
    router_->bind_button(button, name, follow_enabled);
}

void NotagrilleApp::focus_next_area(int step) {
    router_->focus_next_area(step);
}

void NotagrilleApp::show_shortcuts() {
    router_->show_shortcuts();
}

}  // namespace notagrille::gui
