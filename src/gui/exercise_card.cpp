#include "gui/exercise_card.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <exception>
#include <string>

#include "core/text.h"
#include "gui/accessible_text.h"
#include "gui/app.h"
#include "gui/free_spin_box.h"
#include "gui/theme.h"
#include "gui/tool_tip.h"
#include "gui/wrap_layout.h"

namespace notagrille::gui {

namespace {

// A widget built here is not polished yet: its first polish reads the property, so setting it
// directly spares the second polish that set_style would cost on hundreds of fresh widgets.
void give_style(QWidget* widget, const char* style_name) {
    widget->setProperty("styleName", QString::fromLatin1(style_name));
}

int chars_width(const QWidget* widget, int chars) {
    return widget->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 12;
}

// An entry that asks for `chars` characters but gives way first when the card is narrower.
class ShrinkingEntry : public QLineEdit {
  public:
    ShrinkingEntry(const QString& text, QWidget* parent, int chars, int minimum_chars)
        : QLineEdit(text, parent), chars_(chars), minimum_chars_(minimum_chars) {
        setCursorPosition(0);
    }
    QSize sizeHint() const override {
        return {chars_width(this, chars_), QLineEdit::sizeHint().height()};
    }
    QSize minimumSizeHint() const override {
        return {chars_width(this, minimum_chars_), QLineEdit::minimumSizeHint().height()};
    }

  private:
    int chars_;
    int minimum_chars_;
};

// A long text shows its beginning, whatever was shown before.
void show_text(QLineEdit* entry, const QString& text) {
    if (entry->text() == text)
        return;
    entry->setText(text);
    entry->setCursorPosition(0);
}

// A frame holding a row of controls, for a WrapLayout.
QHBoxLayout* group(QWidget* parent, WrapLayout* rows, bool starts_row, bool stretches = false) {
    auto* frame = new QFrame(parent);
    give_style(frame, "Surface.TFrame");
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    rows->add_group(frame, starts_row, stretches);
    return row;
}

QPushButton* make_button(QWidget* parent, const QString& text, const QString& style_name) {
    auto* button = new QPushButton(text, parent);
    button->setProperty("styleName", style_name);
    return button;
}

QLabel* make_label(QWidget* parent, const QString& text, const char* style_name) {
    auto* label = new QLabel(text, parent);
    give_style(label, style_name);
    return label;
}

// A box layout that gives its single item outer margins (the toolkit's per-widget padding).
QHBoxLayout* padded(int left, int top, int right, int bottom) {
    auto* box = new QHBoxLayout;
    box->setContentsMargins(left, top, right, bottom);
    box->setSpacing(0);
    return box;
}

QString text_of(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

ExerciseCard::ExerciseCard(QWidget* parent, NotagrilleApp* app_, int index_, int layout_position)
    : QGroupBox(QStringLiteral("EXERCICE %1").arg(index_ + 1), parent),
      app(app_),
      index(index_),
      exercise(&app_->edit_project().exercises.at(size_t(index_))) {
    give_style(this, "Card.TLabelframe");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    _build();
    _name_widgets();
    if (auto* stack = qobject_cast<QBoxLayout*>(parent->layout())) {
        // The exercise area's layout ends with a stretch that keeps the cards at the top.
        const int last = stack->count() - 1;
        const bool ends_with_stretch = last >= 0 && stack->itemAt(last)->spacerItem() != nullptr;
        const int end = ends_with_stretch ? last : stack->count();
        stack->insertWidget(layout_position >= 0 ? std::min(layout_position, end) : end, this);
    }
}

bool ExerciseCard::fits(const Exercise& other) const {
    if (other.collapsed != collapsed_ || other.questions.size() != shape_.size())
        return false;
    for (size_t q = 0; q < shape_.size(); ++q) {
        if (other.questions[q].is_subquestion != shape_[q])
            return false;
    }
    return true;
}

void ExerciseCard::rebind(int index_) {
    index = index_;
    exercise = &app->edit_project().exercises.at(size_t(index_));
    setTitle(QStringLiteral("EXERCICE %1").arg(index + 1));
    _name_widgets();
    _show_model();
}

void ExerciseCard::_show_model() {
    showing_model_ = true;
    show_text(name_entry, text_of(exercise->name));
    question_count_spin->set_text_value(QString::number(exercise->questions.size()));
    toggle_button->setText(exercise->collapsed ? QStringLiteral("▾  Déplier")
                                               : QStringLiteral("▴  Replier"));
    for (size_t q = 0; q < rows_.size(); ++q) {
        const Question& question = exercise->questions[q];
        const QuestionRow& row = rows_[q];
        show_text(row.label, text_of(question.label));
        row.points->set_text_value(text_of(format_2f(question.points)));
        set_style(row.label, QStringLiteral("TEntry"));
        set_style(row.points, QStringLiteral("TSpinbox"));
        set_informative_text(row.message, QString());
        describe_field(row.label, QString());
        describe_field(row.points, QString());
    }
    _update_total();
    showing_model_ = false;
}

// Every accessible name that carries the card's number (and a row's question number).
void ExerciseCard::_name_widgets() {
    const int number = index + 1;
    name_entry->setAccessibleName(QStringLiteral("Nom de l'exercice %1").arg(number));
    set_caption(total_label, QStringLiteral("Total de l'exercice %1").arg(number));
    for (const NamedButton& named : tool_buttons_)
        named.button->setAccessibleName(QStringLiteral("%1 %2").arg(named.tip).arg(number));
    toggle_button->setAccessibleName((collapsed_ ? QStringLiteral("Déplier l'exercice %1")
                                                 : QStringLiteral("Replier l'exercice %1"))
                                         .arg(number));
    question_count_spin->setAccessibleName(
        QStringLiteral("Nombre de questions de l'exercice %1").arg(number));
    apply_button_->setAccessibleName(
        QStringLiteral("Appliquer le nombre de questions de l'exercice %1").arg(number));
    for (QPushButton* button : add_buttons_)
        button->setAccessibleName(
            QStringLiteral("Ajouter une question à l'exercice %1").arg(number));
    for (size_t q = 0; q < rows_.size(); ++q) {
        const QuestionRow& row = rows_[q];
        const int question = int(q) + 1;
        const QString place =
            QStringLiteral("de la question %1 de l'exercice %2").arg(question).arg(number);
        row.label->setAccessibleName(QStringLiteral("Libellé ") + place);
        row.points->setAccessibleName(QStringLiteral("Barème ") + place);
        row.split->setAccessibleName(
            QStringLiteral("Diviser en sous-questions la question %1 de l'exercice %2")
                .arg(question)
                .arg(number));
        row.remove->setAccessibleName(
            QStringLiteral("Supprimer la question %1 de l'exercice %2").arg(question).arg(number));
        set_caption(row.message, QStringLiteral("Message ") + place);
    }
}

QWidget* ExerciseCard::control(CardPlace place) const {
    switch (place.control) {
        case CardControl::name:
            return name_entry;
        case CardControl::move_up:
            return up_button_;
        case CardControl::move_down:
            return down_button_;
        case CardControl::duplicate:
            return duplicate_button_;
        case CardControl::toggle:
            return toggle_button;
        case CardControl::delete_exercise:
            return delete_button_;
        case CardControl::question_count:
            return question_count_spin;
        case CardControl::apply_count:
            return apply_button_;
        case CardControl::add_question_above:
            return add_buttons_.empty() ? nullptr : add_buttons_.front();
        case CardControl::add_question_below:
            return add_buttons_.empty() ? nullptr : add_buttons_.back();
        default:
            break;
    }
    if (rows_.empty())
        return nullptr;
    const QuestionRow& row = rows_[size_t(std::clamp(place.question, 0, int(rows_.size()) - 1))];
    switch (place.control) {
        case CardControl::question_label:
            return row.label;
        case CardControl::question_points:
            return row.points;
        case CardControl::question_split:
            return row.split;
        default:
            return row.remove;
    }
}

std::optional<CardPlace> ExerciseCard::place_of(const QWidget* widget) const {
    // The line edit inside a spin box stands for the spin box.
    for (; widget && widget != this; widget = widget->parentWidget()) {
        for (CardControl kind :
             {CardControl::name, CardControl::move_up, CardControl::move_down,
              CardControl::duplicate, CardControl::toggle, CardControl::delete_exercise,
              CardControl::question_count, CardControl::apply_count,
              CardControl::add_question_above, CardControl::add_question_below}) {
            if (control({kind}) == widget)
                return CardPlace{kind};
        }
        for (size_t q = 0; q < rows_.size(); ++q) {
            const QuestionRow& row = rows_[q];
            const int question = int(q);
            if (widget == row.label)
                return CardPlace{CardControl::question_label, question};
            if (widget == row.points)
                return CardPlace{CardControl::question_points, question};
            if (widget == row.split)
                return CardPlace{CardControl::question_split, question};
            if (widget == row.remove)
                return CardPlace{CardControl::question_remove, question};
        }
    }
    return std::nullopt;
}

void ExerciseCard::retire() {
    exercise = nullptr;
    hide();
}

QPushButton* ExerciseCard::_tool_button(QWidget* parent, const QString& text,
                                        std::function<void()> command, const QString& tip,
                                        int column, int row, const QString& style) {
    auto* button = make_button(parent, text, style);
    tool_buttons_.push_back({button, tip});
    connect(button, &QPushButton::clicked, this, [command = std::move(command)] { command(); });
    new ToolTip(button, tip);
    auto* cell = padded(0, 2, 5, 2);
    cell->addWidget(button, 0, Qt::AlignLeft);
    if (auto* grid = qobject_cast<QGridLayout*>(parent->layout()))
        grid->addLayout(cell, row, column, Qt::AlignLeft);
    else if (auto* box = qobject_cast<QBoxLayout*>(parent->layout()))
        box->addLayout(cell);
    else
        delete cell;
    return button;
}

void ExerciseCard::_build() {
    auto* column = static_cast<QVBoxLayout*>(layout());
    collapsed_ = exercise->collapsed;
    shape_.clear();
    for (const Question& question : exercise->questions)
        shape_.push_back(question.is_subquestion);

    // Header: name and total.
    auto* header = new QFrame(this);
    give_style(header, "Surface.TFrame");
    auto* header_row = new QHBoxLayout(header);
    header_row->setContentsMargins(0, 0, 0, 0);
    header_row->setSpacing(0);
    header_row->addWidget(
        make_label(header, QStringLiteral("Nom de l'exercice :"), "Surface.TLabel"));
    header_row->addSpacing(6);
    name_entry = new ShrinkingEntry(text_of(exercise->name), header, 30, 8);
    give_style(name_entry, "TEntry");
    connect(name_entry, &QLineEdit::textChanged, this, &ExerciseCard::_update_name);
    header_row->addWidget(name_entry, 1);
    header_row->addSpacing(8);
    total_label = make_label(header, QString(), "Total.TLabel");
    header_row->addWidget(total_label, 0, Qt::AlignRight);
    column->addWidget(header);

    // The actions, in three groups: moving and copying; folding and deleting; the question
    // count. The last group goes to a row of its own when the card is too narrow for it.
    auto* actions = new QFrame(this);
    give_style(actions, "Surface.TFrame");
    auto* rows = new WrapLayout(actions);
    QHBoxLayout* moves = group(actions, rows, true);
    up_button_ = _tool_button(
        moves->parentWidget(), QStringLiteral("↑  Monter"),
        [this] { app->move_exercise(index, -1); }, QStringLiteral("Monter l'exercice"), 0, 0);
    down_button_ = _tool_button(
        moves->parentWidget(), QStringLiteral("↓  Descendre"),
        [this] { app->move_exercise(index, 1); }, QStringLiteral("Descendre l'exercice"), 1, 0);
    duplicate_button_ = _tool_button(
        moves->parentWidget(), QStringLiteral("⧉  Dupliquer"),
        [this] { app->duplicate_exercise(index); }, QStringLiteral("Dupliquer l'exercice"), 2, 0);
    QHBoxLayout* fold_delete = group(actions, rows, true);
    toggle_button = _tool_button(
        fold_delete->parentWidget(),
        exercise->collapsed ? QStringLiteral("▾  Déplier") : QStringLiteral("▴  Replier"),
        [this] { _toggle(); }, QStringLiteral("Déplier ou replier"), 0, 1);
    tool_buttons_.pop_back();  // named after its state, not its tip
    delete_button_ = _tool_button(
        fold_delete->parentWidget(), QStringLiteral("×  Supprimer l'exercice"),
        [this] { app->delete_exercise(index); }, QStringLiteral("Supprimer l'exercice"), 1, 1,
        QStringLiteral("Danger.TButton"));
    fold_delete->addSpacing(7);  // with the button's own 5 px, 12 px before the count

    QHBoxLayout* count = group(actions, rows, false);
    QWidget* count_group = count->parentWidget();
    auto* count_label =
        make_label(count_group, QStringLiteral("Nombre de questions :"), "Surface.TLabel");
    count_label->setContentsMargins(0, 0, 5, 0);
    count->addWidget(count_label);
    question_count_spin = new FreeSpinBox(1, MAX_QUESTIONS_PER_EXERCISE, 1, 0, count_group);
    give_style(question_count_spin, "TSpinbox");
    question_count_spin->set_width_chars(5);
    question_count_spin->set_text_value(QString::number(exercise->questions.size()));
    auto apply_count = [this] { app->apply_question_count(index, question_count_spin); };
    connect(question_count_spin, &FreeSpinBox::stepped, this, apply_count);
    connect(question_count_spin, &FreeSpinBox::returnPressed, this, apply_count);
    auto* spin_cell = padded(0, 2, 5, 2);
    spin_cell->addWidget(question_count_spin);
    count->addLayout(spin_cell);
    apply_button_ =
        make_button(count_group, QStringLiteral("Appliquer"), QStringLiteral("Tool.TButton"));
    connect(apply_button_, &QPushButton::clicked, this, apply_count);
    count->addWidget(apply_button_);
    auto* actions_cell = padded(0, 8, 0, 2);
    actions_cell->addWidget(actions);
    column->addLayout(actions_cell);

    // The questions, unless the card is collapsed.
    if (!exercise->collapsed) {
        auto* body = new QFrame(this);
        give_style(body, "Surface.TFrame");
        body_grid_ = new QGridLayout(body);
        body_grid_->setContentsMargins(0, 0, 0, 0);
        body_grid_->setSpacing(0);
        body_grid_->setColumnStretch(0, 1);
        const int rows = int(exercise->questions.size());
        auto add_button = [&](int row, int top, int bottom) {
            auto* button = make_button(body, QStringLiteral("＋ Ajouter une question"),
                                       QStringLiteral("Secondary.TButton"));
            add_buttons_.push_back(button);
            connect(button, &QPushButton::clicked, this, [this] { app->add_question(index); });
            auto* cell = padded(4, top, 4, bottom);
            cell->addWidget(button, 0, Qt::AlignLeft);
            body_grid_->addLayout(cell, row, 0, 1, 4);
        };
        add_button(0, 0, 8);
        for (int q = 0; q < rows; ++q)
            _build_question_row(body, q, exercise->questions[size_t(q)]);
        add_button(2 * rows + 2, 8, 2);
        auto* body_cell = padded(0, 10, 0, 0);
        body_cell->addWidget(body);
        column->addLayout(body_cell);
    }
    _update_total();
}

void ExerciseCard::_build_question_row(QWidget* body, int q, const Question& question) {
    const bool sub = question.is_subquestion;
    const char* label_style = sub ? "Subquestion.TLabel" : "Surface.TLabel";
    const int left = sub ? 22 : 4;

    // The line: kind, label, points, then the two buttons, which go below when the card is too
    // narrow for one line.
    auto* line = new QFrame(body);
    give_style(line, sub ? "Subquestion.TFrame" : "Surface.TFrame");
    auto* rows = new WrapLayout(line);
    rows->setSpacing(4);
    if (sub)
        rows->setContentsMargins(8, 6, 8, 6);
    QHBoxLayout* row = group(line, rows, false, true);
    QWidget* fields = row->parentWidget();
    give_style(fields, sub ? "Subquestion.TFrame" : "Surface.TFrame");
    row->addWidget(make_label(
        fields, sub ? QStringLiteral("↳  Sous-question :") : QStringLiteral("Question :"),
        label_style));
    row->addSpacing(5);
    auto* label_entry = new ShrinkingEntry(text_of(question.label), fields, 10, 4);
    give_style(label_entry, "TEntry");
    row->addWidget(label_entry, 1);
    row->addSpacing(8);
    row->addWidget(make_label(fields, QStringLiteral("Barème :"), label_style));
    row->addSpacing(5);
    auto* points = new FreeSpinBox(0, MAX_POINTS_PER_QUESTION, 0.25, 2, fields);
    give_style(points, "TSpinbox");
    points->set_width_chars(8);
    points->set_text_value(text_of(format_2f(question.points)));
    row->addWidget(points);
    row->addSpacing(5);
    QHBoxLayout* buttons = group(line, rows, false);
    QWidget* button_group = buttons->parentWidget();
    give_style(button_group, sub ? "Subquestion.TFrame" : "Surface.TFrame");
    auto* split = make_button(button_group, QStringLiteral("Sous-questions…"),
                              QStringLiteral("Tool.TButton"));
    connect(split, &QPushButton::clicked, this, [this, q] { app->split_question(index, q); });
    buttons->addWidget(split);
    buttons->addSpacing(5);
    auto* remove =
        make_button(button_group, QStringLiteral("Supprimer"), QStringLiteral("Danger.TButton"));
    connect(remove, &QPushButton::clicked, this, [this, q] { app->delete_question(index, q); });
    buttons->addWidget(remove);

    auto* line_cell = padded(left, 4, 4, 0);
    line_cell->addWidget(line);
    body_grid_->addLayout(line_cell, 2 * q + 1, 0, 1, 4);

    auto* message = make_label(body, QString(), sub ? "SubquestionError.TLabel" : "Error.TLabel");
    rows_.push_back({label_entry, points, split, remove, message});
    auto* message_cell = padded(left, 0, 4, 0);
    message_cell->addWidget(message);
    body_grid_->addLayout(message_cell, 2 * q + 2, 0, 1, 4);

    connect(label_entry, &QLineEdit::textChanged, this,
            [this, q, label_entry, message](const QString& text) {
                _update_question_label(q, text, label_entry, message);
            });
    connect(points, &FreeSpinBox::textChanged, this,
            [this, q, points, message](const QString& text) {
                _update_question_points(q, text, points, message);
            });
    connect(points, &FreeSpinBox::stepped, this, [points] { _format_spinbox_value(points); });
    connect(points, &FreeSpinBox::returnPressed, this, [this, q](Qt::KeyboardModifiers modifiers) {
        app->move_to_points_field(index, q, modifiers & Qt::ShiftModifier ? -1 : 1);
    });
}

void ExerciseCard::_update_name(const QString& value) {
    if (!exercise || showing_model_ || app->is_refreshing())
        return;
    exercise->name = value.toStdString();
    app->changed();
}

void ExerciseCard::_update_question_label(int q, const QString& value, QLineEdit* entry,
                                          QLabel* message_label) {
    if (!exercise || showing_model_ || app->is_refreshing())
        return;
    const std::string text = value.toStdString();
    exercise->questions.at(size_t(q)).label = text;
    const std::string key = "question-label-" + std::to_string(index) + "-" + std::to_string(q);
    const std::string message = trim(text).empty() ? "Libellé obligatoire" : "";
    set_style(entry, message.empty() ? QStringLiteral("TEntry") : QStringLiteral("Invalid.TEntry"));
    set_informative_text(message_label, text_of(message));
    describe_field(entry, text_of(message));
    app->set_input_error(key, message);
    app->changed();
}

void ExerciseCard::_update_question_points(int q, const QString& value, FreeSpinBox* spin,
                                           QLabel* message_label) {
    if (!exercise || showing_model_ || app->is_refreshing())
        return;
    const std::string key = "question-points-" + std::to_string(index) + "-" + std::to_string(q);
    std::string message;
    try {
        const double points = parse_number(value.toStdString());
        if (points >= 0 && points <= MAX_POINTS_PER_QUESTION) {
            exercise->questions.at(size_t(q)).points = points == 0 ? 0.0 : points;  // no -0
        } else {
            message = "Nombre invalide";
        }
    } catch (const std::exception&) {
        message = "Nombre invalide";
    }
    set_style(spin,
              message.empty() ? QStringLiteral("TSpinbox") : QStringLiteral("Invalid.TSpinbox"));
    set_informative_text(message_label, text_of(message));
    describe_field(spin, text_of(message));
    app->set_input_error(key, message);
    _update_total();
    app->changed();
}

void ExerciseCard::_format_spinbox_value(FreeSpinBox* spin) {
    try {
        const double value = parse_number(spin->text_value().toStdString());
        spin->set_text_value(text_of(format_2f(value)));
    } catch (const std::exception&) {
        // Text that is not a number stays as typed; the field shows its own error.
    }
}

void ExerciseCard::_update_total() {
    if (!exercise)
        return;
    try {
        set_informative_text(total_label,
                             text_of("Total : " + format_g(exercise->total()) + " pt"));
    } catch (const std::exception&) {
        set_informative_text(total_label, QStringLiteral("Total invalide"));
    }
}

void ExerciseCard::_toggle() {
    if (!exercise)
        return;
    exercise->collapsed = !exercise->collapsed;
    app->rebuild_exercises(false, CardFocus{index, {CardControl::toggle}});
}

}  // namespace notagrille::gui
