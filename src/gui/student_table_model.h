#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <optional>
#include <vector>

#include "core/document/project_document.h"
#include "core/model/models.h"

namespace notagrille::gui {

// The named student list as a two-column table ("Nom", "Prénom"), one row per student in list
// order. The list itself lives in the project: the model passes the list's edits to the document
// and shows a copy of the list, changed after each edit with the matching insert, remove or
// data-changed signal. A change made elsewhere (a project loaded, an import) is announced with
// `reload`.
//
// Typing into a cell goes through `setData`: the text is normalised as everywhere in the
// interface (white space collapsed and trimmed, the last name upper-cased) and refused when it
// is empty or names another student of the list; a refusal emits `edit_refused` with its reason
// and stores nothing, an accepted change emits `student_edited`.
class StudentTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { LAST_NAME_COLUMN = 0, FIRST_NAME_COLUMN = 1, COLUMN_COUNT = 2 };

    explicit StudentTableModel(ProjectDocument& document, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The heading of a column, also the accessible name of its cell editor.
    static QString column_title(int column);

    // True when a student other than the one at `except` has the same normalised key.
    bool is_duplicate(const Student& candidate, std::optional<int> except = std::nullopt) const;

    // The list was replaced from outside: every row is read again.
    void reload();
    // The document's list changed: read again unless the change is the model's own.
    void follow_document();
    void append(const Student& student);
    void replace(int row, const Student& student);
    // Removes the students at these rows (any order, repeats and rows out of range ignored).
    void remove_rows(std::vector<int> rows);
    void clear();

  signals:
    void student_edited(int row);
    void edit_refused(const QString& reason);

  private:
    const std::vector<Student>& list() const { return shown_; }
    ProjectDocument& document_;
    std::vector<Student> shown_;  // the document's list as the views know it
    bool editing_ = false;        // the model's own edit is under way
};

}  // namespace notagrille::gui
