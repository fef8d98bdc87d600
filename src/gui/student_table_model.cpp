/*
 * Presents the project's students to Qt views from a local copy of the list, and sends edits to
 * the document. Each edit first changes the document with a flag raised, then the copy, together
 * with the model signal that describes the change. The flag makes follow_document ignore the
 * model's own edits, while a difference that comes from elsewhere resets the whole model. The copy
 * must stay in step with the document, because row numbers are passed to it unchanged.
 */
#include "gui/student_table_model.h"

#include <algorithm>

#include "core/base/text.h"

namespace notagrille::gui {

StudentTableModel::StudentTableModel(ProjectDocument& document, QObject* parent)
    : QAbstractTableModel(parent), document_(document), shown_(document.project().students) {}

int StudentTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells in a flat table have no rows beneath them.
    return parent.isValid() ? 0 : static_cast<int>(list().size());
}

int StudentTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant StudentTableModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    // Display and edit roles share the same text, so a cell editor opens with the current name.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const Student& student = list()[static_cast<size_t>(index.row())];
    return QString::fromStdString(index.column() == LAST_NAME_COLUMN ? student.last_name()
                                                                     : student.first_name());
}

QVariant StudentTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= COLUMN_COUNT)
        return {};
    if (role == Qt::DisplayRole)
        return column_title(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

Qt::ItemFlags StudentTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}

bool StudentTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    const auto row = static_cast<size_t>(index.row());
    // The tests below see the normalised text, so blanks alone are refused as empty.
    const std::string text = collapse_spaces(value.toString().toStdString());
    if (text.empty()) {
        emit edit_refused(QStringLiteral("Le nom et le prénom sont obligatoires."));
        return false;
    }
    const Student& old = list()[row];
    // The other half of the name is taken from the stored student, since a cell edit changes one
    // column at a time.
    const Student updated = index.column() == LAST_NAME_COLUMN
                                ? Student(to_upper(text), old.first_name())
                                : Student(old.last_name(), text);
    // The edited row is left out of the comparison; otherwise a change that keeps the same key, in
    // the student's own row, would be refused as a duplicate of itself.
    if (is_duplicate(updated, index.row())) {
        emit edit_refused(QStringLiteral("Cet élève existe déjà dans la liste."));
        return false;
    }
    if (updated == old)
        return true;  // accepted, but there is nothing to record
    replace(index.row(), updated);
    emit student_edited(index.row());
    return true;
}

QString StudentTableModel::column_title(int column) {
    return column == LAST_NAME_COLUMN ? QStringLiteral("Nom") : QStringLiteral("Prénom");
}

bool StudentTableModel::is_duplicate(const Student& candidate, std::optional<int> except) const {
    // The key is computed once and compared with each row's key, so names that differ in spelling
    // but share a key count as the same student.
    const auto key = candidate.normalized_key();
    const std::vector<Student>& students = list();
    for (size_t i = 0; i < students.size(); ++i) {
        if (except && static_cast<size_t>(*except) == i)
            continue;
        if (students[i].normalized_key() == key)
            return true;
    }
    return false;
}

void StudentTableModel::reload() {
    beginResetModel();
    shown_ = document_.project().students;
    endResetModel();
}

void StudentTableModel::follow_document() {
    // Comparing the lists first avoids a needless reset, which would make views drop their
    // selection and current cell.
    if (!editing_ && shown_ != document_.project().students)
        reload();
}

void StudentTableModel::append(const Student& student) {
    // The row is read before the insertion: with 3 students, the new one gets row 3, the end of
    // the list.
    const int row = rowCount();
    editing_ = true;
    document_.add_student(student);
    editing_ = false;
    // The copy grows only between the begin and end calls, so views still see the old row count
    // when the insertion is announced.
    beginInsertRows({}, row, row);
    shown_.push_back(student);
    endInsertRows();
}

void StudentTableModel::replace(int row, const Student& student) {
    if (row < 0 || row >= rowCount())
        return;
    editing_ = true;
    document_.replace_student(row, student);
    editing_ = false;
    shown_[static_cast<size_t>(row)] = student;
    // The signal covers both columns, whichever half of the name changed.
    emit dataChanged(index(row, 0), index(row, COLUMN_COUNT - 1), {Qt::DisplayRole, Qt::EditRole});
}

void StudentTableModel::remove_rows(std::vector<int> rows) {
    const int count = rowCount();
    // If no row survives the filter, the document is not touched and no edit is made.
    std::erase_if(rows, [count](int row) { return row < 0 || row >= count; });
    if (rows.empty())
        return;
    editing_ = true;
    document_.remove_students(rows);  // one edit
    editing_ = false;
    // Descending order keeps the remaining row numbers valid after each erase. Rows 2, 5, 1, 2, 4
    // become 5, 4, 2, 1 and are removed as the runs 4 to 5, then 1 to 2.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the highest row down, one signal per run of neighbouring rows.
    size_t next = 0;
    while (next < rows.size()) {
        const int last = rows[next];
        int first = last;
        while (++next < rows.size() && rows[next] == first - 1)
            first = rows[next];
        beginRemoveRows({}, first, last);
        // The run includes both ends, hence the + 1 for the exclusive end of erase.
        shown_.erase(shown_.begin() + first, shown_.begin() + last + 1);
        endRemoveRows();
    }
}

void StudentTableModel::clear() {
    // An empty list must stop here, as the removal below would otherwise announce the invalid
    // range 0 to -1.
    if (list().empty())
        return;
    editing_ = true;
    document_.clear_students();
    editing_ = false;
    beginRemoveRows({}, 0, rowCount() - 1);
    shown_.clear();
    endRemoveRows();
}

}  // namespace notagrille::gui
