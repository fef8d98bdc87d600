#pragma once

#include <QGroupBox>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "core/model/models.h"
#include "gui/card_place.h"

class QBoxLayout;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace notagrille::gui {

class FreeSpinBox;
class WrapLayout;

// How a card reads the project it shows; the card never writes to it.
using ProjectView = std::function<const Project&()>;

// The card of one exercise in the left pane: its name and total, its action buttons, its
// question count and, unless collapsed, one row per question. The card shows the exercise at
// its index and turns every edit and every button into a request signal carrying that index;
// the document changes the project, and the window has the cards follow its notifications.
class ExerciseCard : public QGroupBox {
    Q_OBJECT
  public:
    // Builds the card of the exercise at `index`; the caller places it in a layout. Without
    // `build_now`, the card stays empty and hidden until build() gives it its controls.
    ExerciseCard(QWidget* parent, ProjectView project, int index, bool build_now = true);

    // None of them while the card waits to be built.
    QLabel* total_label = nullptr;
    QLineEdit* name_entry = nullptr;
    FreeSpinBox* question_count_spin = nullptr;
    QPushButton* toggle_button = nullptr;

    int index() const { return index_; }
    // The exercise the card shows, read from the project at the card's index.
    const Exercise& exercise() const;

    // Whether the card shows `other` with the widgets it has: the same collapsed state and, when
    // open, the same question rows (count and sub-question flags in order).
    bool fits(const Exercise& other) const;
    // Shows the exercise at `index` exactly as a fresh card would (texts, totals, plain field
    // styles, no messages, accessible names), adding, removing or restyling question rows as its
    // shape requires. Sends no edit signal while it does so.
    void show_exercise(int index);

    // A field's verdict, from the document: the style of the question's label or points
    // field, the row's message and the field's accessible description.
    void show_field_message(CardPlace field, const QString& message);
    void update_total();
    // Shows the project's competences as the tag buttons of every row (the list changed), or of
    // one row (its tags changed).
    void show_tags();
    void show_question_tags(int question);

    // The tag button of that competence in that row, or nullptr.
    QPushButton* tag_button(int question, int competence) const;

    // The control at that place, or nullptr when the card has none (a folded card has no rows;
    // a question position past the last row means the last row).
    QWidget* control(CardPlace place) const;
    // Where the widget (or the control it belongs to) is in the card.
    std::optional<CardPlace> place_of(const QWidget* widget) const;
    // The question rows the card shows: none while folded or waiting to be built.
    int question_rows() const { return collapsed_ ? 0 : int(rows_.size()); }
    // Whether the card waits to be built: it is then hidden and has no control.
    bool pending() const { return pending_; }
    // Builds a waiting card's controls for the exercise it now shows, and shows it. Its
    // controls come last in the window's Tab chain, together: the window puts the card in its
    // place there.
    void build();
    // Whether one of the card's request signals is being handled, so that the control that sent
    // it is still in use once the handler returns.
    bool is_busy() const { return busy_ > 0; }

    // After an arrow click: rewrites a number with two decimals ("2,5" becomes "2.50").
    static void _format_spinbox_value(FreeSpinBox* spin);

  signals:
    void moveRequested(int exercise, int offset);
    void duplicateRequested(int exercise);
    void deleteRequested(int exercise);
    void collapseToggled(int exercise);
    void nameEdited(int exercise, const QString& name);
    // The question count field's value is to be applied (its button, Return or an arrow).
    void questionCountApplied(int exercise);
    void questionAddRequested(int exercise);
    void labelEdited(int exercise, int question, const QString& text);
    void pointsEdited(int exercise, int question, const QString& text);
    void splitRequested(int exercise, int question);
    void questionRemoveRequested(int exercise, int question);
    // Return in a point field: `step` is 1, or -1 with Shift.
    void pointsReturnPressed(int exercise, int question, int step);
    // A tag button was toggled: the question exercises the competence `code` or no longer.
    void tagToggled(int exercise, int question, const QString& code, bool on);

  private:
    struct QuestionRow {
        QBoxLayout* line_cell;  // the padded cells of the line and of the message
        QBoxLayout* message_cell;
        WrapLayout* wrap;
        QFrame* line;
        QLabel* kind;
        QLabel* points_caption;
        QLineEdit* label;
        FreeSpinBox* points;
        QPushButton* split;
        QPushButton* remove;
        QLabel* message;
        QGridLayout* tag_grid;  // one checkable button per competence of the project
        std::vector<QPushButton*> tags;
        bool sub;
    };
    struct NamedButton {
        QPushButton* button;
        QString tip;
    };

    QPushButton* tool_button(QWidget* parent, QBoxLayout* row, const QString& text,
                             const QString& tip,
                             const QString& style = QStringLiteral("Tool.TButton"));
    void build_contents();
    void build_header();
    void build_body(const Exercise& shown);
    void add_question_row(const Question& question);
    void remove_last_row();
    void restyle_row(QuestionRow& row, bool sub);
    void match_rows(const Exercise& exercise);
    void show_texts(const Exercise& exercise);
    void name_widgets();
    void name_points_field(const QuestionRow& row);
    // Gives the row one tag button per competence, each showing whether the question is tagged.
    void match_tags(QuestionRow& row, int q, const Question& question);
    // « Raisonner, question Q2a de l'exercice 1 »: the competence, and the question by its label.
    void name_tags(const QuestionRow& row);
    QPushButton* new_tag_button(QuestionRow& row, int q);
    // Places the tags in reading order, on two lines when there are more than three.
    static void place_tags(const QuestionRow& row);
    // The name field says so while it is empty.
    void describe_name();
    void enable_moves();
    void order_rows_from(size_t first);
    // Emits a request, the card marked busy meanwhile.
    template <class Signal, class... Args>
    void request(Signal signal, Args... args);

    ProjectView project_;
    int index_;
    QVBoxLayout* column_ = nullptr;
    QFrame* body_ = nullptr;
    QVBoxLayout* body_rows_ = nullptr;
    QPushButton* up_button_ = nullptr;
    QPushButton* down_button_ = nullptr;
    QPushButton* duplicate_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;
    QPushButton* apply_button_ = nullptr;
    QPushButton* add_above_ = nullptr;
    QPushButton* add_below_ = nullptr;
    std::vector<NamedButton> tool_buttons_;
    std::vector<QuestionRow> rows_;
    bool collapsed_ = false;
    bool pending_ = false;
    struct Naming {
        int index = -1;
        size_t rows = 0;
        bool collapsed = false;
        bool operator==(const Naming&) const = default;
    };
    Naming named_;  // what the accessible names were last given for
    int busy_ = 0;
    int busy_row_ = -1;  // the row whose button sent the request being handled
};

}  // namespace notagrille::gui
