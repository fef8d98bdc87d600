#pragma once

namespace notagrille::gui {

// The controls of a card that the keyboard reaches, in screen order.
enum class CardControl {
    name,
    move_up,
    move_down,
    duplicate,
    toggle,
    delete_exercise,
    question_count,
    apply_count,
    add_question_above,  // the "＋ Ajouter une question" above the rows
    question_label,      // the controls of a question row
    question_points,
    question_tag,  // a competence's tag button: `tag` is the competence's position
    question_split,
    question_remove,
    add_question_below,
};

// One control of a card: its kind and, for a question row's control, the question's position.
struct CardPlace {
    CardControl control;
    int question = -1;
    int tag = -1;
};

// A control of one exercise's card, by the exercise's position: where the keyboard focus goes
// after the cards are rebuilt.
struct CardFocus {
    int exercise;
    CardPlace place;
};

}  // namespace notagrille::gui
