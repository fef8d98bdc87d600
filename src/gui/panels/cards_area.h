#pragma once

#include <QFrame>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/document/project_document.h"
#include "gui/card_place.h"

class QPushButton;
class QTimer;

namespace notagrille::gui {

class Dialogs;
class ExerciseCard;
class FreeSpinBox;
class ScrolledFrame;

// The cards area of the editing pane: the exercise toolbar (the count, "＋ Ajouter un exercice",
// fold and unfold every card) and the scrolled stack of the exercise cards. Each card's request
// is an edit of the document, asked for or confirmed here; the cards follow the document's
// notifications, the view and the keyboard focus staying where they were.
class CardsArea : public QFrame {
    Q_OBJECT
  public:
    CardsArea(ProjectDocument& document, Dialogs& dialogs, QWidget* parent = nullptr);

    // ---- structure commands (cards_structure.cpp) ------------------------------------------
    // Shows the exercises again as a whole (the project was replaced), the cards that fit kept.
    // `focus`: the control to focus once the cards are rebuilt. Without it, a focus that was in a
    // card that goes away moves to the same control of the card now in that place.
    void rebuild_exercises(std::optional<CardFocus> focus = std::nullopt);
    void add_exercise();
    void apply_exercise_count();
    void delete_exercise(int index);
    void duplicate_exercise(int index);
    void move_exercise(int index, int offset);
    // Folds or unfolds one exercise's card, which is no edit of the project.
    void toggle_collapsed(int index);
    // Folds or unfolds every card.
    void set_all_collapsed(bool collapsed);
    void add_question(int exercise_index);
    void apply_question_count(int exercise_index, FreeSpinBox* count_field);
    void delete_question(int exercise_index, int question_index);
    void split_question(int exercise_index, int question_index);

    // ---- the stack of cards (card_stack.cpp) -------------------------------------------------
    // A rebuild that brings many new question rows builds the new cards near the view at once
    // and the others from the event loop, a slice at a time, nearest first: the window shows the
    // project without waiting for cards out of sight. Whether some cards still wait, and
    // building them now.
    bool cards_pending() const;
    void build_pending_cards();

    // ---- keyboard (cards_area.cpp) -----------------------------------------------------------
    // Return in a point field: the focus goes `step` point fields further (-1: back), across the
    // cards; it stays put past the first or the last one.
    void move_to_points_field(int exercise, int question, int step);
    // Sets the window's Tab order: the `before` controls, the exercise toolbar, the cards in
    // their order, then the `after` controls.
    void chain_tabs(const std::vector<QWidget*>& before, const std::vector<QWidget*>& after);

    // ---- the toolbar's buttons, which the window binds to its commands -----------------------
    QPushButton* apply_count_button() const { return apply_count_button_; }
    QPushButton* add_button() const { return add_button_; }
    QPushButton* collapse_all_button() const { return collapse_all_button_; }
    QPushButton* expand_all_button() const { return expand_all_button_; }
    // The scrolled stack, which the window's wheel routing scrolls.
    ScrolledFrame* scroll_area() const { return scroll_area_; }

  signals:
    // Field errors went with question rows that went away, with no edit to record: the status
    // line and the export buttons follow at once.
    void field_errors_dropped();
    // Cards were placed or built: the window's Tab order follows them.
    void tab_order_changed();

  private:
    const Project& project() const { return document_.project(); }
    void build();
    QWidget* build_toolbar();
    void listen_to_document();
    // Runs a structure command of the document: a refusal is shown as a warning. True when the
    // command ran.
    bool run_command(const std::function<void()>& command);
    // The count typed in `field` as `parse` reads it, confirmed by the teacher when it is below
    // `current` (`question` says what goes, "%1" the number); nothing when refused or declined,
    // the field showing `current` again.
    std::optional<int> confirmed_count(FreeSpinBox* field, int current,
                                       const std::function<int(const std::string&)>& parse,
                                       const QString& title, const QString& question);
    // Where the keyboard focus is among the cards, if it is in one.
    std::optional<CardFocus> card_focus() const;
    // Focuses that control (or the nearest one the card has) without selecting any text, and
    // scrolls it into view only when it is not already visible.
    void focus_card_control(CardFocus target);

    // ---- the cards' requests (cards_area.cpp) ------------------------------------------------
    // A card for the exercise at `index`, its requests connected to the commands; without
    // `build_now`, it waits to be built.
    ExerciseCard* new_card(QWidget* parent, int index, bool build_now = true);
    // A question row shows the verdict of the field edited and the card its total.
    void question_changed(int exercise, int question, QuestionField field);

    // ---- the stack (card_stack.cpp) ----------------------------------------------------------
    // Makes the cards in the area follow the exercises.
    void reshape_cards(QWidget* content);
    // The card at the top of the exercise area's view.
    int first_visible_card() const;
    // Builds waiting cards, nearest to the view first, for about `milliseconds` (all of them
    // without), the view staying on the card it shows.
    void build_pending_cards_for(std::optional<int> milliseconds);
    // The card at that position, built if it was waiting.
    ExerciseCard* built_card(int index);
    // The cards follow one change of the exercises: a card inserted, removed or moved, or one
    // card showing its exercise afresh; the view and the focus stay.
    void card_inserted(int index);
    void card_removed(int index);
    void card_moved(int from, int to);
    void card_changed(int index);
    void cards_changed(const std::vector<int>& indices);
    // Keeps the view and the focus where they were while `change` reshapes the cards, then
    // shows the cards at [first, last) afresh at their (possibly new) index.
    void cards_follow(const std::function<void()>& change, int first, int last);
    void cards_follow(const std::function<void()>& change, const std::vector<int>& shown_again);

    ProjectDocument& document_;
    Dialogs& dialogs_;
    FreeSpinBox* exercise_count_spin_ = nullptr;
    QPushButton* apply_count_button_ = nullptr;
    QPushButton* add_button_ = nullptr;
    QPushButton* collapse_all_button_ = nullptr;
    QPushButton* expand_all_button_ = nullptr;
    ScrolledFrame* scroll_area_ = nullptr;
    std::vector<ExerciseCard*> cards_;
    QTimer* pending_cards_timer_ = nullptr;  // the next slice of the cards that wait
};

}  // namespace notagrille::gui
