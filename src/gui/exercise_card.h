#pragma once

#include <QGroupBox>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "core/models.h"
#include "gui/card_place.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace notagrille::gui {

class FreeSpinBox;
class NotagrilleApp;

// The card of one exercise in the left pane: its name and total, its action buttons, its
// question count and, unless collapsed, one row per question. A card edits its Exercise in place
// and is never restructured: a structural change rebuilds the cards from the model, keeping a
// card whose exercise still has the same rows and rebinding it with rebind().
class ExerciseCard : public QGroupBox {
    Q_OBJECT
  public:
    // Builds the card of the exercise at `index` of the controller's project and places it in
    // the parent's layout (before the closing stretch of the exercise area).
    // `layout_position` is its place among the cards of that layout; -1 puts it last.
    ExerciseCard(QWidget* parent, NotagrilleApp* app, int index, int layout_position = -1);

    NotagrilleApp* app;
    int index;
    Exercise* exercise;
    QLabel* total_label = nullptr;
    QLineEdit* name_entry = nullptr;
    FreeSpinBox* question_count_spin = nullptr;
    QPushButton* toggle_button = nullptr;

    // The card's widgets stay in place until they are deleted, but a retired card no longer
    // writes to the model: its exercise may already be gone.
    void retire();

    // Whether this card's widgets fit `other` as they are: the same question rows (count and
    // sub-question flags in order) and the same collapsed state.
    bool fits(const Exercise& other) const;
    // Points the card at the exercise at `index` of the project (which must fit) and shows that
    // exercise exactly as a fresh card would: texts, totals, plain field styles, no messages.
    // The card's handlers do not write back while it does so.
    void rebind(int index);

    // The control at that place, or nullptr when the card has none (a folded card has no rows;
    // a question position past the last row means the last row).
    QWidget* control(CardPlace place) const;
    // Where the widget (or the control it belongs to) is in the card.
    std::optional<CardPlace> place_of(const QWidget* widget) const;
    // Every control of the card in screen order: name, buttons, count, then row by row.
    std::vector<QWidget*> tab_chain() const;
    int question_rows() const { return int(rows_.size()); }

    // Lays a tool button into the parent's grid or box layout, with its tool tip.
    QPushButton* _tool_button(QWidget* parent, const QString& text, std::function<void()> command,
                              const QString& tip, int column, int row = 0,
                              const QString& style = QStringLiteral("Tool.TButton"));
    void _build();
    void _build_question_row(QWidget* body, int q, const Question& question);

    void _update_name(const QString& value);
    void _update_question_label(int q, const QString& value, QLineEdit* entry, QLabel* message);
    void _update_question_points(int q, const QString& value, FreeSpinBox* spin, QLabel* message);
    // After an arrow click: rewrites a number with two decimals ("2,5" becomes "2.50").
    static void _format_spinbox_value(FreeSpinBox* spin);
    void _update_total();
    void _toggle();

  private:
    struct QuestionRow {
        QLineEdit* label;
        FreeSpinBox* points;
        QPushButton* split;
        QPushButton* remove;
        QLabel* message;
    };
    struct NamedButton {
        QPushButton* button;
        QString tip;
    };

    void _show_model();
    void _name_widgets();

    QGridLayout* body_grid_ = nullptr;
    QPushButton* up_button_ = nullptr;
    QPushButton* down_button_ = nullptr;
    QPushButton* duplicate_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;
    QPushButton* apply_button_ = nullptr;
    std::vector<NamedButton> tool_buttons_;
    std::vector<QPushButton*> add_buttons_;
    std::vector<QuestionRow> rows_;
    std::vector<bool> shape_;  // is_subquestion of each row
    bool collapsed_ = false;
    bool showing_model_ = false;
};

}  // namespace notagrille::gui
