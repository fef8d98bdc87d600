// The Students tab: head count or named list, the import of class lists, and the editing of the
// named list (dialog, deletion, clearing, editing a cell in place).

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <functional>

#include "common/qt_strings.h"
#include "core/base/error.h"
#include "core/base/text.h"
#include "core/document/project_document.h"
#include "core/lists/student_import.h"
#include "core/storage/settings.h"
#include "gui/accessible_text.h"
#include "gui/dialogs.h"
#include "gui/dropped_file.h"
#include "gui/free_spin_box.h"
#include "gui/panels/students_tab.h"
#include "gui/remembered_folders.h"
#include "gui/student_dialog.h"
#include "gui/student_table_model.h"
#include "gui/theme.h"

namespace notagrille::gui {

namespace {

const QString MODE_ANONYMOUS_TEXT = QString::fromLatin1(MODE_ANONYMOUS);
const QString MODE_NAMED_TEXT = QString::fromLatin1(MODE_NAMED);
// The files a class list is imported from.
const QList<FileFilter> STUDENT_LIST_FILTERS = {
    {QStringLiteral("Listes d'élèves"), QStringLiteral("*.csv *.txt *.tsv *.xlsx *.ods")},
    {QStringLiteral("CSV"), QStringLiteral("*.csv")},
    {QStringLiteral("Excel"), QStringLiteral("*.xlsx")},
    {QStringLiteral("OpenDocument"), QStringLiteral("*.ods")},
    {QStringLiteral("Tous les fichiers"), QStringLiteral("*.*")},
};

// Forwards the events of one widget to a function; true from the function stops the event.
class EventHook : public QObject {
  public:
    EventHook(QObject* watched, std::function<bool(QEvent*)> handler)
        : QObject(watched), handler_(std::move(handler)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override { return handler_(event); }

  private:
    std::function<bool(QEvent*)> handler_;
};

// The student list: a tree view without a tree. Its cell editors live beside it (see
// StudentCellDelegate), so they follow the scrolling here rather than with the viewport.
class StudentListView : public QTreeView {
  public:
    using QTreeView::QTreeView;

  protected:
    // Left and Right move between the two names of the row, so that F2 edits either; the row
    // stays selected as a whole.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
        const QModelIndex current = currentIndex();
        if (!current.isValid() || (action != MoveLeft && action != MoveRight))
            return QTreeView::moveCursor(action, modifiers);
        const int column = current.column() + (action == MoveRight ? 1 : -1);
        if (column < 0 || column >= model()->columnCount())
            return current;
        return current.sibling(current.row(), column);
    }
    void scrollContentsBy(int dx, int dy) override {
        QTreeView::scrollContentsBy(dx, dy);
        updateEditorGeometries();
    }
    // Only the first mouse button edits a cell; the others select, as a click does. An editor
    // still open on a refused text gives way to the cell double-clicked.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// Edits one name in place with a themed entry. The entry is a child of `editor_host`, the
// list's own parent, laid over the cell: Qt shows a screen reader an item view as its cells
// alone, without the widgets its viewport holds. Return, Tab and the focus leaving the entry
// store the text and close the entry only when the model accepts it; a refused text stays in
// the entry to be corrected (Escape drops it).
class StudentCellDelegate : public QStyledItemDelegate {
  public:
    StudentCellDelegate(QWidget* editor_host, QObject* parent)
        : QStyledItemDelegate(parent), editor_host_(editor_host) {}

    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        auto* editor = new QLineEdit(editor_host_);
        set_style(editor, "TEntry");
        editor->setAccessibleName(StudentTableModel::column_title(index.column()));
        open_editor_ = editor;
        return editor;
    }

    // The entry open now, if any.
    QWidget* open_editor() const { return open_editor_; }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override {
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        if (!view)
            return;
        const QWidget* viewport = view->viewport();
        const QRect shown = option.rect.intersected(viewport->rect());
        editor->setGeometry(
            QRect(viewport->mapTo(editor->parentWidget(), shown.topLeft()), shown.size()));
        editor->raise();
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        const auto* entry = qobject_cast<QLineEdit*>(editor);
        accepted_ = entry && model->setData(index, entry->text(), Qt::EditRole);
    }

  protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && event->type() == QEvent::FocusOut &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            commit(editor, NoHint);
            return false;
        }
        if (!editor || event->type() != QEvent::KeyPress)
            return QStyledItemDelegate::eventFilter(object, event);
        EndEditHint hint = NoHint;
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                break;
            case Qt::Key_Tab:
                hint = EditNextItem;
                break;
            case Qt::Key_Backtab:
                hint = EditPreviousItem;
                break;
            default:
                return QStyledItemDelegate::eventFilter(object, event);
        }
        commit(editor, hint);
        return true;
    }

  private:
    void commit(QWidget* editor, EndEditHint hint) {
        accepted_ = false;
        emit commitData(editor);
        if (accepted_)
            emit closeEditor(editor, hint);
    }

    QWidget* editor_host_;
    mutable QPointer<QWidget> open_editor_;
    mutable bool accepted_ = false;
};

void StudentListView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QTreeView::mousePressEvent(event);
        return;
    }
    const auto* delegate = dynamic_cast<const StudentCellDelegate*>(itemDelegate());
    if (state() == EditingState && delegate && delegate->open_editor())
        closeEditor(delegate->open_editor(), QAbstractItemDelegate::RevertModelCache);
    QTreeView::mouseDoubleClickEvent(event);
}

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

QPushButton* button(const QString& text, const QString& style_name, QWidget* parent) {
    return styled(new QPushButton(text, parent), style_name, text);
}

}  // namespace

StudentsTab::StudentsTab(ProjectDocument& document, Dialogs& dialogs, RememberedFolders& folders,
                         StudentDialogRunner run_dialog, QWidget* parent)
    : QFrame(parent),
      document_(document),
      dialogs_(dialogs),
      folders_(folders),
      run_dialog_(std::move(run_dialog)) {
    setObjectName(QStringLiteral("students_tab"));
    set_style(this, QStringLiteral("TFrame"));
    setContentsMargins(10, 10, 10, 10);
    setAccessibleName(QStringLiteral("Élèves"));
    build();
    listen_to_document();
}

void StudentsTab::listen_to_document() {
    document_.add_listener({
        .field_error_changed =
            [this](const std::string& key) {
                if (key == STUDENT_COUNT_KEY)
                    show_count_error();
            },
        .students_changed =
            [this] {
                show_mode();
                student_model_->follow_document();
            },
    });
}

void StudentsTab::show_students() {
    refreshing_ = true;
    if (project().student_mode == MODE_NAMED)
        named_radio_->setChecked(true);
    else
        anonymous_radio_->setChecked(true);
    student_count_spin_->set_text_value(QString::number(project().anonymous_count));
    // A loaded head count is one the model accepted: any earlier error is gone.
    set_style(student_count_spin_, QStringLiteral("TSpinbox"));
    set_informative_text(student_count_error_, QString());
    describe_field(student_count_spin_, QString());
    refreshing_ = false;
    show_mode();
    student_model_->reload();
}

// ---- building the tab ----------------------------------------------------------------------

void StudentsTab::build() {
    // The tab's own contents margins are its padding.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* intro =
        styled(new QLabel(QStringLiteral("Choisissez comment créer les lignes du tableau."), this),
               "TLabel");
    intro->setWordWrap(true);  // the right pane may be narrowed below one line's width
    layout->addWidget(intro);
    layout->addSpacing(10);

    auto* radio_row = frame(this);
    // One group for the screen reader; one Tab stop, on the checked button, arrows between them.
    radio_row->setAccessibleName(QStringLiteral("Gestion des élèves"));
    auto* radio_layout = new QHBoxLayout(radio_row);
    radio_layout->setContentsMargins(0, 0, 0, 0);
    radio_layout->setSpacing(0);
    anonymous_radio_ = styled(new QRadioButton(QStringLiteral("Effectif anonyme"), radio_row),
                              "TRadiobutton", QStringLiteral("Effectif anonyme"));
    anonymous_radio_->setObjectName(QStringLiteral("anonymous_radio"));
    named_radio_ = styled(new QRadioButton(QStringLiteral("Liste nominative"), radio_row),
                          "TRadiobutton", QStringLiteral("Liste nominative"));
    named_radio_->setObjectName(QStringLiteral("named_radio"));
    anonymous_radio_->setChecked(true);
    radio_layout->addWidget(anonymous_radio_);
    radio_layout->addSpacing(14);
    radio_layout->addWidget(named_radio_);
    radio_layout->addStretch(1);
    layout->addWidget(radio_row);
    // Whatever checks a button (a click, an arrow, a screen reader's Toggle, the code) sets the
    // mode; loading a project checks them while refreshing, which records nothing.
    for (QRadioButton* radio : {anonymous_radio_, named_radio_}) {
        connect(radio, &QRadioButton::toggled, this, [this, radio](bool checked) {
            radio->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
            if (!checked || refreshing_)
                return;
            const QString mode = radio == named_radio_ ? MODE_NAMED_TEXT : MODE_ANONYMOUS_TEXT;
            if (project().student_mode != mode.toStdString())
                mode_changed(mode);
        });
    }
    named_radio_->setFocusPolicy(Qt::ClickFocus);

    // Anonymous frame: the head count.
    anonymous_frame_ = frame(this);
    anonymous_frame_->setObjectName(QStringLiteral("anonymous_frame"));
    auto* count_row = new QHBoxLayout(anonymous_frame_);
    count_row->setContentsMargins(0, 14, 0, 0);
    count_row->setSpacing(0);
    auto* count_label =
        styled(new QLabel(QStringLiteral("Nom&bre d'élèves :"), anonymous_frame_), "TLabel");
    student_count_spin_ = styled(new FreeSpinBox(1, MAX_STUDENTS, 1, 0, anonymous_frame_),
                                 "TSpinbox", QStringLiteral("Nombre d'élèves"));
    student_count_spin_->setObjectName(QStringLiteral("student_count_spin"));
    student_count_spin_->set_width_chars(8);
    student_count_spin_->set_text_value(QStringLiteral("35"));
    count_label->setBuddy(student_count_spin_);
    student_count_error_ = styled(new QLabel(anonymous_frame_), "TLabel");
    student_count_error_->setObjectName(QStringLiteral("student_count_error"));
    set_caption(student_count_error_, QStringLiteral("Erreur du nombre d'élèves"),
                EmptyText::silent);
    student_count_error_->setStyleSheet(QStringLiteral("color: %1;").arg(COLORS().at("danger")));
    count_row->addWidget(count_label);
    count_row->addSpacing(8);
    count_row->addWidget(student_count_spin_);
    count_row->addSpacing(8);
    count_row->addWidget(student_count_error_);
    count_row->addStretch(1);
    connect(student_count_spin_, &FreeSpinBox::textChanged, this,
            [this](const QString& text) { count_changed(text); });
    anonymous_frame_->hide();
    layout->addWidget(anonymous_frame_);

    // Named frame: drop zone, buttons and the list.
    named_frame_ = frame(this);
    named_frame_->setObjectName(QStringLiteral("named_frame"));
    auto* named_layout = new QVBoxLayout(named_frame_);
    named_layout->setContentsMargins(0, 12, 0, 0);
    named_layout->setSpacing(0);

    drop_zone_ =
        styled(new QLabel(QStringLiteral("⇩  Déposez ici un fichier CSV, TXT, TSV, XLSX ou ODS"),
                          named_frame_),
               "Drop.TLabel", QStringLiteral("Zone de dépôt d'une liste d'élèves"));
    drop_zone_->setObjectName(QStringLiteral("drop_zone"));
    drop_zone_->setAlignment(Qt::AlignCenter);
    drop_zone_->setWordWrap(true);
    // The formats it takes are read out with its name.
    set_caption(drop_zone_, drop_zone_->accessibleName());
    set_informative_text(drop_zone_, drop_zone_->text());
    named_layout->addWidget(drop_zone_);
    named_layout->addSpacing(8);
    install_drop_target(drop_zone_);

    auto* button_frame = frame(named_frame_);
    auto* grid = new QGridLayout(button_frame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(4);
    import_button_ =
        button(QStringLiteral("Importer un fichier…"), "Primary.TButton", button_frame);
    import_button_->setObjectName(QStringLiteral("import_button"));
    add_button_ = button(QStringLiteral("Ajouter"), "Secondary.TButton", button_frame);
    add_button_->setObjectName(QStringLiteral("add_student_button"));
    edit_button_ = button(QStringLiteral("Modifier"), "Secondary.TButton", button_frame);
    edit_button_->setObjectName(QStringLiteral("edit_student_button"));
    delete_button_ = button(QStringLiteral("Supprimer"), "Danger.TButton", button_frame);
    delete_button_->setObjectName(QStringLiteral("delete_students_button"));
    clear_button_ = button(QStringLiteral("Vider la liste"), "Danger.TButton", button_frame);
    clear_button_->setObjectName(QStringLiteral("clear_students_button"));
    grid->addWidget(import_button_, 0, 0, Qt::AlignLeft);
    grid->addWidget(add_button_, 0, 1, Qt::AlignLeft);
    grid->addWidget(edit_button_, 0, 2, Qt::AlignLeft);
    grid->addWidget(delete_button_, 1, 0, Qt::AlignLeft);
    grid->addWidget(clear_button_, 1, 1, Qt::AlignLeft);
    grid->setColumnStretch(3, 1);
    named_layout->addWidget(button_frame);
    named_layout->addSpacing(8);

    student_model_ = new StudentTableModel(document_, this);
    connect(student_model_, &StudentTableModel::edit_refused, this, &StudentsTab::edit_refused);

    // The list's scroll bar and its cell editors sit beside the list, not inside it: Qt shows a
    // screen reader an item view as its cells alone, without the widgets it holds. The bar
    // follows the list's own, hidden one.
    auto* list_frame = frame(named_frame_);
    student_list_ =
        styled(new StudentListView(list_frame), "Treeview", QStringLiteral("Liste des élèves"));
    student_list_->setObjectName(QStringLiteral("student_list"));
    student_list_->setModel(student_model_);
    student_list_->setItemDelegate(new StudentCellDelegate(list_frame, student_list_));
    student_list_->setRootIsDecorated(false);
    student_list_->setItemsExpandable(false);
    student_list_->setExpandsOnDoubleClick(false);
    student_list_->setUniformRowHeights(true);
    student_list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    student_list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Typing a letter finds a student, as in any list; F2 edits the current cell.
    student_list_->setEditTriggers(QAbstractItemView::DoubleClicked |
                                   QAbstractItemView::EditKeyPressed);
    student_list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    set_style(student_list_->header(), "Treeview.Heading");
    student_list_->header()->setVisible(true);
    student_list_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    student_list_->header()->resizeSection(0, 180);
    student_list_->header()->resizeSection(1, 160);
    // Only while the list itself has the focus: Delete in a cell editor edits the text.
    new QShortcut(
        QKeySequence(Qt::Key_Delete), student_list_, this, [this] { delete_selected_students(); },
        Qt::WidgetShortcut);

    auto* list_row = new QHBoxLayout(list_frame);
    list_row->setContentsMargins(0, 0, 0, 0);
    list_row->setSpacing(0);
    list_row->addWidget(student_list_, 1);
    auto* list_bar = styled(new QScrollBar(Qt::Vertical, list_frame), "Vertical.TScrollbar",
                            QStringLiteral("Liste des élèves — défilement vertical"));
    list_row->addWidget(list_bar);
    QScrollBar* inner_bar = student_list_->verticalScrollBar();
    const auto follow_range = [list_bar, inner_bar] {
        list_bar->setRange(inner_bar->minimum(), inner_bar->maximum());
        list_bar->setPageStep(inner_bar->pageStep());
        list_bar->setSingleStep(inner_bar->singleStep());
    };
    follow_range();
    connect(inner_bar, &QScrollBar::rangeChanged, list_bar, follow_range);
    connect(inner_bar, &QScrollBar::valueChanged, list_bar, &QScrollBar::setValue);
    connect(list_bar, &QScrollBar::valueChanged, inner_bar, &QScrollBar::setValue);
    named_layout->addWidget(list_frame, 1);

    named_frame_->hide();
    layout->addWidget(named_frame_, 1);
    layout->addStretch(0);
}

// ---- head count and mode ---------------------------------------------------------------------

void StudentsTab::count_changed(const QString& text) {
    if (refreshing_)
        return;
    document_.set_student_count(text.toStdString());
}

// Hidden in the named mode, the head-count field keeps its look: its error no longer blocks
// anything.
void StudentsTab::show_count_error() {
    if (!student_count_spin_ || project().student_mode != MODE_ANONYMOUS)
        return;
    const QString message = QString::fromStdString(document_.field_error(STUDENT_COUNT_KEY));
    set_style(student_count_spin_, message.isEmpty() ? "TSpinbox" : "Invalid.TSpinbox");
    if (student_count_error_)
        set_informative_text(student_count_error_, message);
    describe_field(student_count_spin_, message);
}

void StudentsTab::mode_changed(const QString& mode) {
    document_.set_student_mode(mode.toStdString());
    if (project().student_mode == MODE_ANONYMOUS && student_count_spin_) {
        count_changed(student_count_spin_->text_value());
        show_count_error();
    }
}

void StudentsTab::show_mode() {
    if (!anonymous_frame_ || !named_frame_)
        return;
    const bool anonymous = project().student_mode == MODE_ANONYMOUS;
    anonymous_frame_->setVisible(anonymous);
    named_frame_->setVisible(!anonymous);
    // The list's commands act on the named list only.
    emit named_list_shown(!anonymous);
}

void StudentsTab::edit_refused(const QString& reason) {
    if (bell)
        bell();
    else
        QApplication::beep();
    // The refused text stays in the cell's entry, which says why; an entry already left has it
    // spoken.
    if (auto* entry = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
        describe_field(entry, reason);
    else
        emit announce(reason);
}

// ---- import ----------------------------------------------------------------------------------

void StudentsTab::install_drop_target(QWidget* widget) {
    if (!widget)
        return;
    widget->setAcceptDrops(true);
    new EventHook(widget, [this](QEvent* event) {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* drag = static_cast<QDragMoveEvent*>(event);
                if (first_local_file(drag->mimeData()))
                    drag->acceptProposedAction();
                else
                    drag->ignore();
                return true;
            }
            case QEvent::Drop:
                drop_student_file(static_cast<QDropEvent*>(event));
                return true;
            default:
                return false;
        }
    });
}

void StudentsTab::drop_student_file(QDropEvent* event) {
    if (!event)
        return;
    const auto file = first_local_file(event->mimeData());
    if (!file) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    import_students_from_path(path_of(*file));
}

void StudentsTab::import_student_file() {
    const QString path =
        dialogs_.open_file(window(), QStringLiteral("Importer une liste d'élèves"),
                           folders_.initial(RememberedFolder::class_lists), STUDENT_LIST_FILTERS);
    if (path.isEmpty())
        return;
    import_students_from_path(path_of(path));
}

void StudentsTab::import_students_from_path(const std::filesystem::path& path) {
    ImportResult result;
    try {
        result = import_students(path);
    } catch (const std::exception& failure) {
        dialogs_.error(window(), QStringLiteral("Import impossible"),
                       QString::fromStdString(message_of_failure(failure)));
        return;
    }
    if (result.students.empty()) {
        dialogs_.warning(window(), QStringLiteral("Import"),
                         QStringLiteral("Aucun élève valide n'a été trouvé."));
        return;
    }
    const int count = static_cast<int>(result.students.size());
    document_.set_students(std::move(result.students));
    if (named_radio_)
        named_radio_->setChecked(true);

    // Also writes the settings file.
    folders_.remember_file(RememberedFolder::class_lists, path);

    QStringList lines{QStringLiteral("%1 élève(s) importé(s).").arg(count)};
    if (result.duplicates > 0)
        lines << QStringLiteral("%1 doublon(s) ignoré(s).").arg(result.duplicates);
    if (result.rejected_rows > 0)
        lines << QStringLiteral("%1 ligne(s) incomplète(s) ignorée(s).").arg(result.rejected_rows);
    dialogs_.info(window(), QStringLiteral("Import terminé"), lines.join(QLatin1Char('\n')));
}

// ---- editing the list ------------------------------------------------------------------------

namespace {

std::optional<Student> run_student_dialog(const StudentDialogRunner& run_dialog, QWidget* parent,
                                          const QString& title,
                                          const std::optional<Student>& initial) {
    if (run_dialog)
        return run_dialog(parent, title, initial);
    StudentDialog dialog(parent, title, initial);
    dialog.exec();
    return dialog.result();
}

// Selected rows of the list, lowest first.
std::vector<int> selected_rows(const QAbstractItemView* list) {
    std::vector<int> rows;
    for (const QModelIndex& index : list->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void warn_duplicate(Dialogs& dialogs, QWidget* parent) {
    dialogs.warning(parent, QStringLiteral("Doublon"),
                    QStringLiteral("Cet élève existe déjà dans la liste."));
}

}  // namespace

void StudentsTab::add_student() {
    if (static_cast<int>(project().students.size()) >= MAX_STUDENTS) {
        dialogs_.warning(window(), QStringLiteral("Limite atteinte"),
                         QStringLiteral("La liste est limitée à %1 élèves.").arg(MAX_STUDENTS));
        return;
    }
    const auto student =
        run_student_dialog(run_dialog_, window(), QStringLiteral("Ajouter un élève"), std::nullopt);
    if (!student)
        return;
    if (student_model_->is_duplicate(*student)) {
        warn_duplicate(dialogs_, window());
        return;
    }
    student_model_->append(*student);
}

void StudentsTab::edit_selected_student() {
    const std::vector<int> rows = selected_rows(student_list_);
    if (rows.empty() || rows.front() >= static_cast<int>(project().students.size())) {
        dialogs_.info(window(), QStringLiteral("Modifier"),
                      QStringLiteral("Sélectionnez d'abord un élève."));
        return;
    }
    const int row = rows.front();
    const auto student =
        run_student_dialog(run_dialog_, window(), QStringLiteral("Modifier un élève"),
                           project().students[static_cast<size_t>(row)]);
    if (!student)
        return;
    if (row >= static_cast<int>(project().students.size()))
        return;  // the list changed while the dialog was open
    if (student_model_->is_duplicate(*student, row)) {
        warn_duplicate(dialogs_, window());
        return;
    }
    student_model_->replace(row, *student);
}

void StudentsTab::delete_selected_students() {
    const std::vector<int> rows = selected_rows(student_list_);
    if (rows.empty())
        return;
    QString question = QStringLiteral("Supprimer %1 élève(s) sélectionné(s) ?").arg(rows.size());
    if (rows.size() == 1 && rows.front() < int(project().students.size())) {
        const Student& student = project().students[size_t(rows.front())];
        question = QStringLiteral("Supprimer l'élève %1 %2 ?")
                       .arg(QString::fromStdString(student.last_name()),
                            QString::fromStdString(student.first_name()));
    }
    if (!dialogs_.ask_yes_no(window(), QStringLiteral("Supprimer"), question))
        return;
    const int column = std::max(0, student_list_->currentIndex().column());
    student_model_->remove_rows(rows);
    // The student now in the first deleted row's place (or the last one) is selected, under
    // the focus, ready for the next command.
    const int remaining = student_model_->rowCount();
    if (remaining > 0) {
        const QModelIndex next =
            student_model_->index(std::min(rows.front(), remaining - 1), column);
        student_list_->selectionModel()->setCurrentIndex(
            next, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void StudentsTab::clear_students() {
    if (project().students.empty())
        return;
    if (!dialogs_.ask_yes_no(window(), QStringLiteral("Vider la liste"),
                             QStringLiteral("Supprimer toute la liste nominative ?")))
        return;
    student_model_->clear();
}

}  // namespace notagrille::gui
