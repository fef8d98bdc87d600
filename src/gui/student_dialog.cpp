/*
 * Builds a small form with two name fields, an error line and two buttons, prefilled when a
 * student is given. Validation normalises both texts, then either stores a student and closes the
 * dialog, or shows the error and leaves it open. The stored result is written just before closing,
 * so a caller reads it after the dialog has ended; cancelling leaves it empty.
 */
#include "gui/student_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/base/text.h"
#include "gui/accessible_text.h"
#include "gui/theme.h"

namespace notagrille::gui {

namespace {

QLabel* field_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    set_style(label, "TLabel");
    return label;
}

QLineEdit* name_entry(const QString& accessible_name, const QString& text, QWidget* parent) {
    auto* entry = new QLineEdit(text, parent);
    set_style(entry, "TEntry");
    // With a digit 8 pixels wide, the minimum is 8 * 32 + 14 = 270 pixels, so it follows the font
    // in use when the entry is created.
    entry->setAccessibleName(accessible_name);
    // 32 characters of the entry's font, plus its padding and border.
    entry->setMinimumWidth(entry->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 32 + 14);
    return entry;
}

QPushButton* dialog_button(QDialogButtonBox* box, const QString& text,
                           QDialogButtonBox::ButtonRole role, const QString& style_name) {
    QPushButton* button = box->addButton(text, role);
    set_style(button, style_name);
    button->setAccessibleName(text);
    // Return always validates, whichever button has the focus.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

StudentDialog::StudentDialog(QWidget* parent, const QString& title,
                             const std::optional<Student>& student)
    : QDialog(parent) {
    setWindowTitle(title);
    setModal(true);
    setAccessibleName(title);
    set_style(this, "TFrame");

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The dialog keeps to the layout's size hint, so it also adapts when the error text appears.
    outer->setSizeConstraint(QLayout::SetFixedSize);  // not resizable in either direction
    auto* body = new QWidget(this);
    set_style(body, "TFrame");
    outer->addWidget(body);

    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(18, 18, 18, 18);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(0);

    // Without a student both fields start empty, which is the case of adding one.
    const QString last = student ? QString::fromStdString(student->last_name()) : QString();
    const QString first = student ? QString::fromStdString(student->first_name()) : QString();
    last_name_entry_ = name_entry(QStringLiteral("Nom"), last, body);
    first_name_entry_ = name_entry(QStringLiteral("Prénom"), first, body);

    // The caption and the cell holding the entry carry the same 5 pixels above and below. The
    // grid's own vertical spacing is 0, so these margins alone separate the rows and keep both
    // columns aligned.
    auto add_row = [grid, body](int row, const QString& caption, QLineEdit* entry) {
        auto* label = field_label(caption, body);
        label->setBuddy(entry);
        label->setContentsMargins(0, 5, 0, 5);
        grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        auto* cell = new QWidget(body);
        set_style(cell, "TFrame");
        auto* cell_layout = new QVBoxLayout(cell);
        cell_layout->setContentsMargins(0, 5, 0, 5);
        cell_layout->addWidget(entry);
        grid->addWidget(cell, row, 1);
    };
    add_row(0, QStringLiteral("Nom :"), last_name_entry_);
    add_row(1, QStringLiteral("Prénom :"), first_name_entry_);
    grid->setColumnStretch(1, 1);

    error_label_ = field_label(QString(), body);
    error_label_->setStyleSheet(QStringLiteral("color: %1;").arg(COLORS().at("danger")));
    set_caption(error_label_, QStringLiteral("Erreur"), EmptyText::silent);
    error_label_->setContentsMargins(0, 4, 0, 8);
    grid->addWidget(error_label_, 2, 0, 1, 2, Qt::AlignLeft);

    auto* buttons = new QDialogButtonBox(Qt::Horizontal, body);
    set_style(buttons, "TFrame");
    // "Annuler" then "Valider" on every platform: buttons of one role keep the order they were
    // added in, whereas accept and reject roles would follow each platform's own order.
    cancel_button_ =
        dialog_button(buttons, QStringLiteral("Annuler"), QDialogButtonBox::ActionRole, "TButton");
    validate_button_ = dialog_button(buttons, QStringLiteral("Valider"),
                                     QDialogButtonBox::ActionRole, "Primary.TButton");
    // As the default button, it is the one Return triggers; this relies on autoDefault being off
    // for both buttons, since a focused autoDefault button would take the key instead.
    validate_button_->setDefault(true);
    if (buttons->layout())
        buttons->layout()->setSpacing(8);
    grid->addWidget(buttons, 3, 0, 1, 2, Qt::AlignRight);

    // Both buttons have the action role, for which the button box emits neither accepted nor
    // rejected, so each is connected by hand. accept is virtual, so this connection reaches the
    // override below with its checks.
    connect(validate_button_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_button_, &QPushButton::clicked, this, &QDialog::reject);

    last_name_entry_->setFocus();
}

void StudentDialog::_center(QWidget* parent) {
    if (!parent)
        return;
    // The size must be settled before width() and height() are read for the centring.
    adjustSize();
    const QWidget* window = parent->window();
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    // A parent 800 wide and a dialog 400 wide give an offset of 200; with a parent 300 wide the
    // negative half-difference becomes 0, which aligns the left edges.
    const int x = origin.x() + std::max(0, (window->width() - width()) / 2);
    const int y = origin.y() + std::max(0, (window->height() - height()) / 2);
    move(x, y);
}

void StudentDialog::accept() {
    // Spaces are collapsed before the emptiness test, so a field holding only blanks counts as
    // empty. Only the last name is put in capitals: "de  la tour" becomes "DE LA TOUR".
    const std::string last = to_upper(collapse_spaces(last_name_entry_->text().toStdString()));
    const std::string first = collapse_spaces(first_name_entry_->text().toStdString());
    if (last.empty() || first.empty()) {
        const QString message = QStringLiteral("Le nom et le prénom sont obligatoires.");
        set_informative_text(error_label_, message);
        // The empty field takes the focus and says why, which a screen reader reads at once.
        QLineEdit* empty = last.empty() ? last_name_entry_ : first_name_entry_;
        // Both descriptions are set on each refusal, so a field filled in since the previous
        // attempt loses its old message.
        describe_field(last_name_entry_, last.empty() ? message : QString());
        describe_field(first_name_entry_, first.empty() ? message : QString());
        empty->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The result has to be stored before the base class closes the dialog, because exec() then
    // returns and the caller reads it.
    result_ = Student(last, first);
    QDialog::accept();
}

void StudentDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centring waits for the show event, when the dialog is about to appear and the parent's
    // current position and size can be used; it is repeated each time the dialog is shown.
    _center(parentWidget());
    last_name_entry_->setFocus();
}

}  // namespace notagrille::gui
