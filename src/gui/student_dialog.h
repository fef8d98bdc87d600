#pragma once

#include <QDialog>
#include <QString>
#include <optional>

#include "core/model/models.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace notagrille::gui {

// The modal dialog that asks for one student's last and first names, for adding a student or
// editing one. Return and "Valider" validate; Escape, "Annuler" and the window's close button
// cancel. After exec(), result() holds the normalised student, or nothing when the dialog was
// cancelled.
class StudentDialog : public QDialog {
  public:
    StudentDialog(QWidget* parent, const QString& title,
                  const std::optional<Student>& student = std::nullopt);

    const std::optional<Student>& result() const { return result_; }

    QLineEdit* last_name_entry() const { return last_name_entry_; }
    QLineEdit* first_name_entry() const { return first_name_entry_; }
    QLabel* error_label() const { return error_label_; }
    QPushButton* cancel_button() const { return cancel_button_; }
    QPushButton* validate_button() const { return validate_button_; }

    // Places the dialog in the middle of `parent` (never left of or above its top-left corner).
    void _center(QWidget* parent);
    // Normalises both names; closes with a result when neither is empty, otherwise shows the
    // error and stays open.
    void accept() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QLineEdit* last_name_entry_ = nullptr;
    QLineEdit* first_name_entry_ = nullptr;
    QLabel* error_label_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    QPushButton* validate_button_ = nullptr;
    std::optional<Student> result_;
};

}  // namespace notagrille::gui
