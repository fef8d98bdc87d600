// The Students tab: head count or named list, the import of class lists, and the editing of the
// named list (dialog, deletion, clearing, in-place cell editor).

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <functional>
#include <set>

#include "core/student_import.h"
#include "core/text.h"
#include "gui/accessible_text.h"
#include "gui/app.h"
#include "gui/dialogs.h"
#include "gui/free_spin_box.h"
#include "gui/student_dialog.h"
#include "gui/theme.h"

namespace notagrille::gui {

namespace {

// Held as QString because the radio buttons' handlers pass the mode on as one;
// _student_mode_changed turns it back into a std::string before storing it in the project.
const QString MODE_ANONYMOUS_TEXT = QString::fromLatin1(MODE_ANONYMOUS);
const QString MODE_NAMED_TEXT = QString::fromLatin1(MODE_NAMED);

// Forwards the events of one widget to a function; true from the function stops the event.
class EventHook : public QObject {
  public:
    // The watched object is also the parent, so the hook is destroyed along with it. That is why
    // callers write a bare `new EventHook(...)` and keep no pointer.
    EventHook(QObject* watched, std::function<bool(QEvent*)> handler)
        : QObject(watched), handler_(std::move(handler)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override { return handler_(event); }

  private:
    std::function<bool(QEvent*)> handler_;
};

// The entry placed over one cell of the student list. It remembers the row and the column it
// was opened on; `active` is cleared before it is destroyed, so that the focus loss that comes
// with hiding it does not commit again.
class StudentCellEditor : public QLineEdit {
  public:
    // The editor stores nothing in the project itself. Both callbacks lead back into the app,
    // which finds this editor through _student_editor and reads its row, column and text from
    // there.
    StudentCellEditor(QWidget* parent, int row, int column, std::function<void()> commit,
                      std::function<void()> cancel)
        : QLineEdit(parent),
          row(row),
          column(column),
          commit_(std::move(commit)),
          cancel_(std::move(cancel)) {}

    // Read by focusOutEvent and by the app's commit and cancel methods, and cleared by
    // _close_student_cell_editor. Once false, it is never set again: each edit gets a new editor.
    bool active = true;
    const int row;
    const int column;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // The callback may close this editor, which is tolerable here because its deletion is
            // deferred. Returning without the base class keeps the key from being handled a second
            // time by QLineEdit.
            commit_();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            cancel_();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        // The base class goes first, so QLineEdit has finished its own focus handling before a
        // commit can hide the editor. Leaving the cell by a click elsewhere thus stores the text
        // just as Return does.
        QLineEdit::focusOutEvent(event);
        // The entry's own context menu takes the focus for a moment: that is no end of editing.
        if (active && event->reason() != Qt::PopupFocusReason)
            commit_();
    }

  private:
    std::function<void()> commit_;
    std::function<void()> cancel_;
};

QString qt_text(const std::string& text) {
    return QString::fromStdString(text);
}
std::filesystem::path native_path(const QString& path) {
    // encodeName applies the 8-bit encoding Qt itself uses for file names, whereas toStdString
    // directly on the QString would always give UTF-8.
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Hands back the same pointer with its concrete type, so that a widget can be created, styled and
// assigned in one expression. An empty accessible name leaves the widget's own untouched.
template <typename Widget>
Widget* styled(Widget* widget, const QString& style_name, const QString& accessible_name = {}) {
    set_style(widget, style_name);
    if (!accessible_name.isEmpty())
        widget->setAccessibleName(accessible_name);
    return widget;
}

QWidget* frame(QWidget* parent, const QString& style_name = QStringLiteral("TFrame")) {
    return styled(new QWidget(parent), style_name);
}

// The visible text serves as the accessible name too, so the two cannot drift apart at creation.
QPushButton* button(const QString& text, const QString& style_name, QWidget* parent) {
    return styled(new QPushButton(text, parent), style_name, text);
}

// True when another student than the one at `except` has the same normalised key.
bool is_duplicate(const std::vector<Student>& students, const Student& candidate,
                  std::optional<size_t> except = std::nullopt) {
    // Equality is decided by the normalised key alone, computed once for the candidate and
    // compared in one pass over the list. With three students and `except` at 1, positions 0 and 2
    // are compared, so an edited student may keep its own key.
    const auto key = candidate.normalized_key();
    for (size_t i = 0; i < students.size(); ++i) {
        if (except && *except == i)
            continue;
        if (students[i].normalized_key() == key)
            return true;
    }
    return false;
}

// Lays the editor over its cell, as far as the cell shows in the list.
void place_over_cell(const QTreeWidget* list, StudentCellEditor* editor) {
    // visualRect answers in viewport coordinates, while the editor is a child of the frame around
    // the list, hence the mapping below. A 24-pixel cell starting 10 pixels above the viewport
    // gets an editor 14 pixels high. A cell scrolled wholly out of view gives an empty rectangle:
    // the editor stays open without showing until the cell comes back.
    const QRect cell = list->visualRect(list->model()->index(editor->row, editor->column));
    const QRect shown = cell.intersected(list->viewport()->rect());
    editor->setGeometry(
        QRect(list->viewport()->mapTo(editor->parentWidget(), shown.topLeft()), shown.size()));
}

// The first local file among the dropped URLs, if any.
std::optional<QString> first_local_file(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return std::nullopt;
    // Web links are passed over, and of several dropped files just the first is taken.
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            return url.toLocalFile();
    }
    return std::nullopt;
}

}  // namespace

// ---- building the tab ----------------------------------------------------------------------

void NotagrilleApp::_build_students_tab(QWidget* tab) {
    auto* layout = qobject_cast<QBoxLayout*>(tab->layout());
    if (!layout) {
        // A widget holds one layout at a time, so a layout of another kind has to go before the
        // new one can be installed. An existing box layout is reused with its margins as they are.
        delete tab->layout();
        layout = new QVBoxLayout(tab);
        // The tab page brings its own padding when it has contents margins; otherwise add it.
        if (tab->contentsMargins().isNull())
            layout->setContentsMargins(10, 10, 10, 10);
        else
            layout->setContentsMargins(0, 0, 0, 0);
    }
    // The gaps between the sections are all set explicitly with addSpacing.
    layout->setSpacing(0);

    auto* intro =
        styled(new QLabel(QStringLiteral("Choisissez comment créer les lignes du tableau."), tab),
               "TLabel");
    intro->setWordWrap(true);  // the right pane may be narrowed below one line's width
    layout->addWidget(intro);
    layout->addSpacing(10);

    auto* radio_row = frame(tab);
    auto* radio_layout = new QHBoxLayout(radio_row);
    radio_layout->setContentsMargins(0, 0, 0, 0);
    radio_layout->setSpacing(0);
    // The two radio buttons exclude each other because they share radio_row as parent; no button
    // group is needed.
    anonymous_radio = styled(new QRadioButton(QStringLiteral("Effectif anonyme"), radio_row),
                             "TRadiobutton", QStringLiteral("Effectif anonyme"));
    named_radio = styled(new QRadioButton(QStringLiteral("Liste nominative"), radio_row),
                         "TRadiobutton", QStringLiteral("Liste nominative"));
    anonymous_radio->setChecked(true);
    radio_layout->addWidget(anonymous_radio);
    radio_layout->addSpacing(14);
    radio_layout->addWidget(named_radio);
    radio_layout->addStretch(1);
    layout->addWidget(radio_row);
    // `clicked` answers to the user and not to setChecked. Code that checks a button itself, as
    // the import does, must therefore also do the work of _student_mode_changed.
    connect(anonymous_radio, &QRadioButton::clicked, this,
            [this] { _student_mode_changed(MODE_ANONYMOUS_TEXT); });
    connect(named_radio, &QRadioButton::clicked, this,
            [this] { _student_mode_changed(MODE_NAMED_TEXT); });

    // Anonymous frame: the head count.
    anonymous_frame = frame(tab);
    auto* count_row = new QHBoxLayout(anonymous_frame);
    count_row->setContentsMargins(0, 14, 0, 0);
    count_row->setSpacing(0);
    auto* count_label =
        styled(new QLabel(QStringLiteral("Nombre d'élèves :"), anonymous_frame), "TLabel");
    student_count_spin = styled(new FreeSpinBox(1, MAX_STUDENTS, 1, 0, anonymous_frame), "TSpinbox",
                                QStringLiteral("Nombre d'élèves"));
    student_count_spin->set_width_chars(8);
    // Set before textChanged is connected, so this starting value does not pass through
    // _count_changed and leaves the project alone.
    student_count_spin->set_text_value(QStringLiteral("35"));
    count_label->setBuddy(student_count_spin);
    student_count_error = styled(new QLabel(anonymous_frame), "TLabel");
    set_caption(student_count_error, QStringLiteral("Erreur du nombre d'élèves"));
    student_count_error->setStyleSheet(QStringLiteral("color: %1;").arg(COLORS().at("danger")));
    count_row->addWidget(count_label);
    count_row->addSpacing(8);
    count_row->addWidget(student_count_spin);
    count_row->addSpacing(8);
    count_row->addWidget(student_count_error);
    count_row->addStretch(1);
    connect(student_count_spin, &FreeSpinBox::textChanged, this,
            [this](const QString& text) { _count_changed(text); });
    // Both mode frames start hidden; _show_student_mode reveals the one that matches the project.
    anonymous_frame->hide();
    layout->addWidget(anonymous_frame);

    // Named frame: drop zone, buttons and the list.
    named_frame = frame(tab);
    auto* named_layout = new QVBoxLayout(named_frame);
    named_layout->setContentsMargins(0, 12, 0, 0);
    named_layout->setSpacing(0);

    drop_zone =
        styled(new QLabel(QStringLiteral("⇩  Déposez ici un fichier CSV, TXT, TSV, XLSX ou ODS"),
                          named_frame),
               "Drop.TLabel", QStringLiteral("Zone de dépôt d'une liste d'élèves"));
    drop_zone->setAlignment(Qt::AlignCenter);
    drop_zone->setWordWrap(true);
    // The formats it takes are read out with its name.
    set_caption(drop_zone, drop_zone->accessibleName());
    set_informative_text(drop_zone, drop_zone->text());
    named_layout->addWidget(drop_zone);
    named_layout->addSpacing(8);
    _install_drop_target(drop_zone);

    auto* button_frame = frame(named_frame);
    auto* grid = new QGridLayout(button_frame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(4);
    import_button = button(QStringLiteral("Importer un fichier…"), "Primary.TButton", button_frame);
    add_student_button = button(QStringLiteral("Ajouter"), "Secondary.TButton", button_frame);
    edit_student_button = button(QStringLiteral("Modifier"), "Secondary.TButton", button_frame);
    delete_students_button = button(QStringLiteral("Supprimer"), "Danger.TButton", button_frame);
    clear_students_button =
        button(QStringLiteral("Vider la liste"), "Danger.TButton", button_frame);
    grid->addWidget(import_button, 0, 0, Qt::AlignLeft);
    grid->addWidget(add_student_button, 0, 1, Qt::AlignLeft);
    grid->addWidget(edit_student_button, 0, 2, Qt::AlignLeft);
    grid->addWidget(delete_students_button, 1, 0, Qt::AlignLeft);
    grid->addWidget(clear_students_button, 1, 1, Qt::AlignLeft);
    grid->setColumnStretch(3, 1);
    named_layout->addWidget(button_frame);
    named_layout->addSpacing(8);
    connect(import_button, &QPushButton::clicked, this, [this] { import_student_file(); });
    connect(add_student_button, &QPushButton::clicked, this, [this] { add_student(); });
    connect(edit_student_button, &QPushButton::clicked, this, [this] { edit_selected_student(); });
    connect(delete_students_button, &QPushButton::clicked, this,
            [this] { delete_selected_students(); });
    connect(clear_students_button, &QPushButton::clicked, this, [this] { clear_students(); });

    student_list =
        styled(new QTreeWidget(named_frame), "Treeview", QStringLiteral("Liste des élèves"));
    student_list->setColumnCount(2);
    student_list->setHeaderLabels({QStringLiteral("Nom"), QStringLiteral("Prénom")});
    student_list->setRootIsDecorated(false);
    student_list->setItemsExpandable(false);
    student_list->setUniformRowHeights(true);
    student_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Qt's built-in item editing stays off, since cells are edited through StudentCellEditor.
    student_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Hidden, the list's own bar still keeps the range and position of the scrolling, which the
    // separate bar below mirrors.
    student_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    set_style(student_list->header(), "Treeview.Heading");
    student_list->header()->setVisible(true);
    student_list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    student_list->header()->resizeSection(0, 180);
    student_list->header()->resizeSection(1, 160);

    // The list's scroll bar and its cell editor sit beside the list, not inside it: Qt shows a
    // screen reader an item view as its cells alone, without the widgets it holds. The bar
    // follows the list's own, hidden one.
    auto* list_frame = frame(named_frame);
    auto* list_row = new QHBoxLayout(list_frame);
    list_row->setContentsMargins(0, 0, 0, 0);
    list_row->setSpacing(0);
    list_row->addWidget(student_list, 1);
    auto* list_bar = styled(new QScrollBar(Qt::Vertical, list_frame), "Vertical.TScrollbar",
                            QStringLiteral("Liste des élèves — défilement vertical"));
    list_row->addWidget(list_bar);
    QScrollBar* inner_bar = student_list->verticalScrollBar();
    const auto follow_range = [list_bar, inner_bar] {
        list_bar->setRange(inner_bar->minimum(), inner_bar->maximum());
        list_bar->setPageStep(inner_bar->pageStep());
        list_bar->setSingleStep(inner_bar->singleStep());
    };
    // Copies the present state once; after that, rangeChanged keeps the outer bar up to date.
    follow_range();
    connect(inner_bar, &QScrollBar::rangeChanged, list_bar, follow_range);
    // The two bars drive each other without looping, because a bar emits valueChanged only when
    // its value really changes. Dragging the outer bar to 5 sets the inner one to 5, which sets
    // the outer one to 5 again, and there it ends.
    connect(inner_bar, &QScrollBar::valueChanged, list_bar, &QScrollBar::setValue);
    connect(list_bar, &QScrollBar::valueChanged, inner_bar, &QScrollBar::setValue);
    const auto follow_list = [this] {
        // With no editor open the cast gives null and scrolling needs no further work.
        if (auto* editor = dynamic_cast<StudentCellEditor*>(_student_editor.data()))
            place_over_cell(student_list, editor);
    };
    connect(inner_bar, &QScrollBar::valueChanged, this, follow_list);
    connect(student_list->horizontalScrollBar(), &QScrollBar::valueChanged, this, follow_list);
    named_layout->addWidget(list_frame, 1);

    // A double-click of the first button opens the cell editor; the event stops there so that
    // the list does not take the focus back from the new editor.
    new EventHook(student_list->viewport(), [this, follow_list](QEvent* event) {
        // Mouse and resize events reach the viewport rather than the list, hence the hook there. A
        // resize refits the open editor and then takes its normal course, as the handler returns
        // false for it.
        if (event->type() == QEvent::Resize)
            follow_list();
        if (event->type() != QEvent::MouseButtonDblClick)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QModelIndex index = student_list->indexAt(mouse->position().toPoint());
        if (!index.isValid())
            return false;
        _begin_student_cell_edit(index.row(), index.column());
        // When no editor could be opened, the double-click is passed on to the list as usual.
        return !_student_editor.isNull();
    });
    new EventHook(student_list, [this](QEvent* event) {
        if (event->type() != QEvent::KeyPress)
            return false;
        // The cell editor is a sibling of the list and not its child, so Delete typed while
        // editing a cell removes characters and does not reach this hook.
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Delete)
            return false;
        delete_selected_students();
        return true;
    });

    named_frame->hide();
    layout->addWidget(named_frame, 1);
    // In head-count mode named_frame is hidden, and this spacer takes the leftover height so that
    // the content stays at the top. In named mode the list, with stretch 1, takes that height
    // instead.
    layout->addStretch(0);
}

// ---- head count and mode ---------------------------------------------------------------------

void NotagrilleApp::_count_changed(const QString& text) {
    // Text changes that arrive while refreshing_ is set leave the project and the error state
    // alone.
    if (refreshing_)
        return;
    const auto count = parse_whole_number(text.toStdString());
    QString message;
    // The range is tested before the value is narrowed to int. Each valid text is stored at once:
    // shortening 35 to 3 stores 3. Text that does not parse, or a 0, stores nothing, so the
    // project keeps its last valid count while the error shows.
    if (count && *count >= 1 && *count <= MAX_STUDENTS) {
        edit_project().anonymous_count = static_cast<int>(*count);
    } else {
        message = QStringLiteral("Entre 1 et %1").arg(MAX_STUDENTS);
    }
    if (student_count_spin)
        set_style(student_count_spin, message.isEmpty() ? "TSpinbox" : "Invalid.TSpinbox");
    if (student_count_error)
        set_informative_text(student_count_error, message);
    if (student_count_spin)
        describe_field(student_count_spin, message);
    // An empty message lifts the error. The key must match the one used in _student_mode_changed
    // and in the import, which clear the same error.
    set_input_error("student-count", message.toStdString());
    // Also called for refused text, when the count is unchanged but the input error may be new.
    changed();
}

void NotagrilleApp::_student_mode_changed(const QString& mode) {
    // Stored first, because _show_student_mode goes by the project and not by the radio buttons.
    edit_project().student_mode = mode.toStdString();
    if (project().student_mode == MODE_NAMED) {
        // The head-count field keeps its look, but hidden it no longer blocks anything.
        set_input_error("student-count", "");
    } else if (student_count_spin) {
        // Judges the text left in the field anew. If it held 0 when the user went to the named
        // list, the error was lifted there and comes back here.
        _count_changed(student_count_spin->text_value());
    }
    _show_student_mode();
    changed();
}

void NotagrilleApp::_show_student_mode() {
    if (!anonymous_frame || !named_frame)
        return;
    // Goes by the project's mode alone and can be called repeatedly. Any mode other than
    // MODE_ANONYMOUS shows the named list.
    const bool anonymous = project().student_mode == MODE_ANONYMOUS;
    anonymous_frame->setVisible(anonymous);
    named_frame->setVisible(!anonymous);
}

// Rebuilds the list in project order, so that row n shows students[n]. The editing methods use row
// numbers as positions in the project and depend on this, so call it after every change to the
// students. The selection is lost in the process.
void NotagrilleApp::refresh_students() {
    // An editor whose commit was refused would otherwise stay over a row that may now hold
    // another student.
    _close_student_cell_editor();
    if (!student_list)
        return;
    student_list->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(project().students.size()));
    for (const Student& student : project().students) {
        auto* item =
            new QTreeWidgetItem({qt_text(student.last_name()), qt_text(student.first_name())});
        // These flags replace the defaults, so rows can be selected but neither dragged nor
        // checked.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);
        items.append(item);
    }
    // Added in one batch, and owned by the list from here on; the next clear() deletes them.
    student_list->addTopLevelItems(items);
}

// ---- import ----------------------------------------------------------------------------------

void NotagrilleApp::_install_drop_target(QWidget* widget) {
    if (!widget)
        return;
    // Without this, Qt sends the widget no drag or drop events and the hook below would have
    // nothing to handle.
    widget->setAcceptDrops(true);
    new EventHook(widget, [this](QEvent* event) {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                // One cast serves both cases, since QDragEnterEvent derives from QDragMoveEvent.
                // The entry has to be accepted for the drop to follow, so a drag without a local
                // file is turned down here already.
                auto* drag = static_cast<QDragMoveEvent*>(event);
                if (first_local_file(drag->mimeData()))
                    drag->acceptProposedAction();
                else
                    drag->ignore();
                return true;
            }
            case QEvent::Drop:
                _drop_student_file(static_cast<QDropEvent*>(event));
                return true;
            default:
                return false;
        }
    });
}

void NotagrilleApp::_drop_student_file(QDropEvent* event) {
    if (!event)
        return;
    const auto file = first_local_file(event->mimeData());
    if (!file) {
        event->ignore();
        return;
    }
    // Accepted whether or not the import then succeeds: the answer concerns the presence of a
    // file, not its content.
    event->acceptProposedAction();
    _import_students_from_path(native_path(*file));
}

void NotagrilleApp::import_student_file() {
    const QList<FileFilter> filters = {
        {QStringLiteral("Listes d'élèves"), QStringLiteral("*.csv *.txt *.tsv *.xlsx *.ods")},
        {QStringLiteral("CSV"), QStringLiteral("*.csv")},
        {QStringLiteral("Excel"), QStringLiteral("*.xlsx")},
        {QStringLiteral("OpenDocument"), QStringLiteral("*.ods")},
        {QStringLiteral("Tous les fichiers"), QStringLiteral("*.*")},
    };
    const QString path = dialogs().open_file(root, QStringLiteral("Importer une liste d'élèves"),
                                             initial_folder("last_import_directory"), filters);
    // An empty path means that no file was chosen.
    if (path.isEmpty())
        return;
    _import_students_from_path(native_path(path));
}

// Shared by the file chooser and the drop zone. The imported students replace the list, they are
// not added to it. Everything is read into `result` first, so a failed read or a file without
// students leaves the project as it was.
void NotagrilleApp::_import_students_from_path(const std::filesystem::path& path) {
    ImportResult result;
    try {
        result = import_students(path);
    } catch (const std::exception& failure) {
        dialogs().error(root, QStringLiteral("Import impossible"),
                        QString::fromUtf8(failure.what()));
        return;
    }
    if (result.students.empty()) {
        dialogs().warning(root, QStringLiteral("Import"),
                          QStringLiteral("Aucun élève valide n'a été trouvé."));
        return;
    }
    // Taken before the move below, after which the vector's size can no longer be relied on.
    const int count = static_cast<int>(result.students.size());
    edit_project().students = std::move(result.students);
    edit_project().student_mode = MODE_NAMED;
    // Checking the button emits no `clicked`, so the mode, the head-count error and the visible
    // frame are all updated by hand around this line.
    if (named_radio)
        named_radio->setChecked(true);
    set_input_error("student-count", "");
    _show_student_mode();

    remember_folder("last_import_directory", path);  // also writes the settings file

    refresh_students();
    changed();

    // Optional lines appear just for counts above zero: 28 students, 2 duplicates and no rejected
    // row give a message of two lines. It is shown last, once the list already holds the new
    // students.
    QStringList lines{QStringLiteral("%1 élève(s) importé(s).").arg(count)};
    if (result.duplicates > 0)
        lines << QStringLiteral("%1 doublon(s) ignoré(s).").arg(result.duplicates);
    if (result.rejected_rows > 0)
        lines << QStringLiteral("%1 ligne(s) incomplète(s) ignorée(s).").arg(result.rejected_rows);
    dialogs().info(root, QStringLiteral("Import terminé"), lines.join(QLatin1Char('\n')));
}

// ---- editing the list ------------------------------------------------------------------------

namespace {

// A dialog function supplied in the environment takes the place of the real window. Either way the
// call returns when the dialog is done, and callers treat an empty result as "change nothing".
std::optional<Student> run_student_dialog(const AppEnvironment& env, QWidget* parent,
                                          const QString& title,
                                          const std::optional<Student>& initial) {
    if (env.student_dialog)
        return env.student_dialog(parent, title, initial);
    StudentDialog dialog(parent, title, initial);
    dialog.exec();
    return dialog.result();
}

// Selected rows of the list, lowest first.
std::vector<int> selected_rows(const QTreeWidget* list) {
    // The set does the sorting: selectedItems promises no row order, while editing needs the
    // lowest row and deletion needs them in order.
    std::set<int> rows;
    for (const QTreeWidgetItem* item : list->selectedItems())
        rows.insert(list->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)));
    // indexOfTopLevelItem answers -1 for an item it does not find at the top level, which must not
    // be used as a position.
    rows.erase(-1);
    return {rows.begin(), rows.end()};
}

}  // namespace

void NotagrilleApp::add_student() {
    // The limit is checked before the dialog opens.
    if (static_cast<int>(project().students.size()) >= MAX_STUDENTS) {
        dialogs().warning(root, QStringLiteral("Limite atteinte"),
                          QStringLiteral("La liste est limitée à %1 élèves.").arg(MAX_STUDENTS));
        return;
    }
    const auto student =
        run_student_dialog(env, root, QStringLiteral("Ajouter un élève"), std::nullopt);
    if (!student)
        return;
    // No position is exempted, as the new student has no place in the list yet.
    if (is_duplicate(project().students, *student)) {
        dialogs().warning(root, QStringLiteral("Doublon"),
                          QStringLiteral("Cet élève existe déjà dans la liste."));
        return;
    }
    // Appended without sorting, so the new student appears as the last row.
    edit_project().students.push_back(*student);
    refresh_students();
    changed();
}

void NotagrilleApp::edit_selected_student() {
    // With several rows selected, the topmost is edited: rows 2 and 5 selected open the student in
    // row 2.
    const std::vector<int> rows = student_list ? selected_rows(student_list) : std::vector<int>{};
    if (rows.empty() || rows.front() >= static_cast<int>(project().students.size())) {
        dialogs().info(root, QStringLiteral("Modifier"),
                       QStringLiteral("Sélectionnez d'abord un élève."));
        return;
    }
    const auto index = static_cast<size_t>(rows.front());
    const auto student = run_student_dialog(env, root, QStringLiteral("Modifier un élève"),
                                            project().students[index]);
    if (!student)
        return;
    if (index >= project().students.size())
        return;  // the list changed while the dialog was open
    // The student's own position is exempt, so confirming the dialog without a change is not
    // reported as a duplicate.
    if (is_duplicate(project().students, *student, index)) {
        dialogs().warning(root, QStringLiteral("Doublon"),
                          QStringLiteral("Cet élève existe déjà dans la liste."));
        return;
    }
    edit_project().students[index] = *student;
    refresh_students();
    changed();
}

void NotagrilleApp::delete_selected_students() {
    if (!student_list)
        return;
    // Reached from the button and from the Delete key alike. The rows are noted before the
    // question is asked, and the loop checks each against the current list size.
    const std::vector<int> rows = selected_rows(student_list);
    if (rows.empty())
        return;
    if (!dialogs().ask_yes_no(
            root, QStringLiteral("Supprimer"),
            QStringLiteral("Supprimer %1 élève(s) sélectionné(s) ?").arg(rows.size())))
        return;
    // Highest position first, so that each removal leaves the lower positions in place.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        // For rows 1 and 3, position 3 goes first and then 1. In rising order, removing 1 would
        // move the student at 3 to 2, and the second removal would hit the one formerly at 4.
        if (*row < static_cast<int>(project().students.size()))
            edit_project().students.erase(edit_project().students.begin() + *row);
    }
    refresh_students();
    changed();
}

void NotagrilleApp::clear_students() {
    if (project().students.empty())
        return;
    if (!dialogs().ask_yes_no(root, QStringLiteral("Vider la liste"),
                              QStringLiteral("Supprimer toute la liste nominative ?")))
        return;
    // Just the students go; the project stays in its present mode.
    edit_project().students.clear();
    refresh_students();
    changed();
}

// ---- in-place cell editor --------------------------------------------------------------------

void NotagrilleApp::_begin_student_cell_edit(int row, int column) {
    // All the conditions are checked before anything is touched, so a refused request leaves an
    // editor that is already open as it was.
    if (!student_list || row < 0 || row >= student_list->topLevelItemCount())
        return;
    if (column != 0 && column != 1)
        return;
    if (row >= static_cast<int>(project().students.size()))
        return;
    // A cell must show at least partly, otherwise the editor would open with nothing to see.
    const QRect cell = student_list->visualRect(student_list->model()->index(row, column));
    if (cell.isEmpty() || !student_list->viewport()->rect().intersects(cell))
        return;
    const QString text = student_list->topLevelItem(row)->text(column);

    // Closing discards what the previous editor still held, for example a text whose commit was
    // refused; it does not commit it.
    _close_student_cell_editor();
    // The parent is the frame around the list, the one place_over_cell maps its coordinates to.
    auto* editor = new StudentCellEditor(
        student_list->parentWidget(), row, column, [this] { _commit_student_cell_edit(); },
        [this] { _cancel_student_cell_edit(); });
    set_style(editor, "TEntry");
    editor->setAccessibleName(column == 0 ? QStringLiteral("Nom") : QStringLiteral("Prénom"));
    editor->setText(text);
    place_over_cell(student_list, editor);
    editor->raise();
    editor->show();
    editor->setFocus(Qt::MouseFocusReason);
    editor->selectAll();
    // Registered last. Until then _commit_student_cell_edit and _cancel_student_cell_edit find no
    // editor, so focus events during the set-up cannot store anything.
    _student_editor = editor;
}

void NotagrilleApp::_commit_student_cell_edit() {
    // Runs on Return, on Enter and on loss of focus. A refused text rings and leaves the editor
    // open with the text in it and the project unchanged, so the user can correct it or press
    // Escape.
    auto* editor = dynamic_cast<StudentCellEditor*>(_student_editor.data());
    if (!editor || !editor->active)
        return;
    const auto ring = [this] {
        if (bell)
            bell();
        else
            QApplication::beep();
    };
    const std::string text = collapse_spaces(editor->text().toStdString());
    const auto index = static_cast<size_t>(editor->row);
    if (text.empty() || index >= project().students.size()) {
        ring();
        return;
    }
    const Student& old = project().students[index];
    // Only the edited half changes, the other name is carried over. Last names are put in
    // capitals, first names are kept as typed: `dupont` in column 0 is stored as `DUPONT`.
    const Student updated = editor->column == 0 ? Student(to_upper(text), old.first_name())
                                                : Student(old.last_name(), text);
    // The row itself is exempt, so committing an unchanged cell passes and closes the editor.
    if (is_duplicate(project().students, updated, index)) {
        ring();
        return;
    }
    edit_project().students[index] = updated;
    // Closed after the new value is stored. refresh_students closes the editor as well, but then
    // finds none and goes straight on to rebuild the rows.
    _close_student_cell_editor();
    refresh_students();
    changed();
}

void NotagrilleApp::_cancel_student_cell_edit() {
    auto* editor = dynamic_cast<StudentCellEditor*>(_student_editor.data());
    if (!editor || !editor->active)
        return;
    // Nothing has to be undone, since the typed text lives in the editor alone until a commit.
    _close_student_cell_editor();
}

void NotagrilleApp::_close_student_cell_editor() {
    QLineEdit* editor = _student_editor.data();
    // Forgotten before the focus moves and the editor is hidden, so that a commit or cancel set
    // off by those steps finds no editor. It also makes a second call harmless.
    _student_editor = nullptr;
    if (!editor)
        return;
    if (auto* cell_editor = dynamic_cast<StudentCellEditor*>(editor))
        cell_editor->active = false;
    // The focus goes to the list only if the editor still has it, as after Return or Escape. When
    // the user has clicked into another widget, the focus stays there.
    if (editor->hasFocus() && student_list)
        student_list->setFocus(Qt::OtherFocusReason);
    // Takes the editor off the screen at once, as its deletion waits for the event loop.
    editor->hide();
    // Deferred: the editor may be the widget whose key handler is running right now.
    editor->deleteLater();
}

}  // namespace notagrille::gui
