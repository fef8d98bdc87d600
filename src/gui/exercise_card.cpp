#include "gui/exercise_card.h"
#include "common/qt_strings.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <exception>
#include <string>

#include "core/base/text.h"
#include "gui/accessible_text.h"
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

// A row of controls, for a WrapLayout. A layout rather than a frame: the controls sit on their
// parent's background, which is the same, and the hundreds of rows are spared a widget each.
QHBoxLayout* group(WrapLayout* rows, bool starts_row, bool stretches = false) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    rows->add_group(row, starts_row, stretches);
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

// Every point field has the width of eight digits. Measured once per font and resolution:
// measuring polishes the field ahead of its card and asks the style sheet for its frame, for
// each of hundreds of rows.
void set_points_width(FreeSpinBox* spin) {
    static int width = 0;
    static QString inherited;  // the font and resolution of the field as built, not polished
    static QString polished;   // and once polished, which the field compares with later on
    const QString key = spin->width_key();
    if (width == 0 || key != inherited) {
        spin->set_width_chars(8);
        width = spin->minimumWidth();
        inherited = key;
        polished = spin->width_key();
    } else {
        spin->set_width_chars(8, width, polished);
    }
}

// Sets a field's text without the field reporting it as an edit.
void show_quietly(QLineEdit* entry, const QString& text) {
    const QSignalBlocker quiet(entry);
    show_text(entry, text);
}

void show_quietly(FreeSpinBox* spin, const QString& text) {
    const QSignalBlocker quiet(spin);
    spin->set_text_value(text);
}

// Moves the keyboard focus out of a widget about to be hidden or deleted, so that it does not
// travel down the Tab chain (selecting the next field's text and scrolling the area there).
void release_focus(QWidget* leaving) {
    QWidget* focused = QApplication::focusWidget();
    if (focused && (focused == leaving || leaving->isAncestorOf(focused)))
        focused->clearFocus();
}

// Deletes a widget now or, while a handler of one of its controls may still be running, takes
// it out of the window at once and deletes it from the event loop.
void discard(QWidget* widget, bool busy) {
    release_focus(widget);
    if (!busy) {
        delete widget;
        return;
    }
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

void delete_cell(QLayout* parent, QLayout* cell) {
    parent->removeItem(cell);
    delete cell;
}

QString toggle_text(bool collapsed) {
    return collapsed ? QStringLiteral("▾  Déplier") : QStringLiteral("▴  Replier");
}

}  // namespace

ExerciseCard::ExerciseCard(QWidget* parent, ProjectView project, int index, bool build_now)
    : QGroupBox(QStringLiteral("EXERCICE %1").arg(index + 1), parent),
      project_(std::move(project)),
      index_(index) {
    give_style(this, "Card.TLabelframe");
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(12, 12, 12, 12);
    column_->setSpacing(0);
    if (build_now) {
        build_contents();
    } else {
        // Out of sight, of the Tab chain and of the screen reader's tree until it is whole.
        pending_ = true;
        hide();
    }
}

void ExerciseCard::build_contents() {
    const Exercise& shown = exercise();
    collapsed_ = shown.collapsed;
    build_header();
    if (!collapsed_)
        build_body(shown);
    update_total();
    name_widgets();
    enable_moves();
}

void ExerciseCard::build() {
    if (!pending_)
        return;
    pending_ = false;
    // The controls built now follow the card in the chain, all together, as a fresh card's do.
    if (QWidget* last = window()->previousInFocusChain(); last != this)
        QWidget::setTabOrder(last, this);
    build_contents();
    column_->activate();
    show();
}

const Exercise& ExerciseCard::exercise() const {
    return project_().exercises.at(size_t(index_));
}

bool ExerciseCard::fits(const Exercise& other) const {
    if (pending_)
        return true;  // built for whatever exercise it then shows
    if (other.collapsed != collapsed_)
        return false;
    if (collapsed_)
        return true;
    if (other.questions.size() != rows_.size())
        return false;
    for (size_t q = 0; q < rows_.size(); ++q) {
        if (other.questions[q].is_subquestion != rows_[q].sub)
            return false;
    }
    return true;
}

template <class Signal, class... Args>
void ExerciseCard::request(Signal signal, Args... args) {
    ++busy_;
    (this->*signal)(args...);
    --busy_;
}

void ExerciseCard::show_exercise(int index) {
    index_ = index;
    setTitle(QStringLiteral("EXERCICE %1").arg(index + 1));
    if (pending_)
        return;
    const Exercise& shown = exercise();
    if (shown.collapsed != collapsed_) {
        collapsed_ = shown.collapsed;
        if (collapsed_) {
            release_focus(body_);
            body_->hide();
        } else if (!body_) {
            build_body(shown);
            // A body built after the header goes into the Tab chain after it.
            QWidget::setTabOrder(apply_button_, add_above_);
            order_rows_from(0);
        }
    }
    // A folded card keeps its rows out of sight; they follow the exercise when it unfolds.
    if (!collapsed_) {
        match_rows(shown);
        body_->show();
    }
    show_texts(shown);
    enable_moves();
    // The names carry the card's number and the rows' numbers, and the toggle's state.
    const Naming naming{index_, rows_.size(), collapsed_};
    if (naming != named_)
        name_widgets();
    // Each layout would otherwise take one more turn of the event loop than the one inside it
    // to learn the new size: the next frame would show the card at its former height.
    if (body_)
        body_rows_->activate();
    column_->activate();
}

void ExerciseCard::match_rows(const Exercise& shown) {
    const size_t first_new = rows_.size();
    while (rows_.size() > shown.questions.size())
        remove_last_row();
    for (size_t q = rows_.size(); q < shown.questions.size(); ++q)
        add_question_row(shown.questions[q]);
    for (size_t q = 0; q < first_new && q < rows_.size(); ++q)
        restyle_row(rows_[q], shown.questions[q].is_subquestion);
    if (rows_.size() > first_new)
        order_rows_from(first_new);
}

void ExerciseCard::show_texts(const Exercise& shown) {
    show_quietly(name_entry, qt(shown.name));
    describe_name();
    show_quietly(question_count_spin, QString::number(shown.questions.size()));
    toggle_button->setText(toggle_text(collapsed_));
    if (!collapsed_) {
        for (size_t q = 0; q < rows_.size(); ++q) {
            const Question& question = shown.questions[q];
            const QuestionRow& row = rows_[q];
            show_quietly(row.label, qt(question.label));
            name_points_field(row);
            show_quietly(row.points, qt(format_2f(question.points)));
            match_tags(rows_[q], int(q), question);
            show_field_message({CardControl::question_label, int(q)}, QString());
            show_field_message({CardControl::question_points, int(q)}, QString());
        }
    }
    update_total();
}

void ExerciseCard::show_field_message(CardPlace field, const QString& message) {
    if (field.question < 0 || size_t(field.question) >= rows_.size())
        return;
    const QuestionRow& row = rows_[size_t(field.question)];
    const bool valid = message.isEmpty();
    QWidget* widget = nullptr;
    if (field.control == CardControl::question_label) {
        widget = row.label;
        set_style(widget, valid ? QStringLiteral("TEntry") : QStringLiteral("Invalid.TEntry"));
    } else {
        widget = row.points;
        set_style(widget, valid ? QStringLiteral("TSpinbox") : QStringLiteral("Invalid.TSpinbox"));
    }
    set_informative_text(row.message, message);
    // An empty message takes no room: the rows sit closer, and more of them fit a laptop screen.
    row.message->setVisible(!valid);
    describe_field(widget, message);
}

// Every accessible name that carries the card's number (and a row's question number).
void ExerciseCard::name_widgets() {
    named_ = {index_, rows_.size(), collapsed_};
    const int number = index_ + 1;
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
    // Two buttons do the same: a screen reader tells them apart by where they are.
    if (add_above_)
        add_above_->setAccessibleName(
            QStringLiteral("Ajouter une question à l'exercice %1 (en haut)").arg(number));
    if (add_below_)
        add_below_->setAccessibleName(
            QStringLiteral("Ajouter une question à l'exercice %1").arg(number));
    for (size_t q = 0; q < rows_.size(); ++q) {
        const QuestionRow& row = rows_[q];
        const int question = int(q) + 1;
        const QString place =
            QStringLiteral("de la question %1 de l'exercice %2").arg(question).arg(number);
        row.label->setAccessibleName(QStringLiteral("Libellé ") + place);
        name_points_field(row);
        row.split->setAccessibleName(
            QStringLiteral("Diviser en sous-questions la question %1 de l'exercice %2")
                .arg(question)
                .arg(number));
        row.remove->setAccessibleName(
            QStringLiteral("Supprimer la question %1 de l'exercice %2").arg(question).arg(number));
        set_caption(row.message, QStringLiteral("Message ") + place, EmptyText::silent);
        name_tags(row);
    }
}

QWidget* ExerciseCard::control(CardPlace place) const {
    if (pending_)
        return nullptr;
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
            return collapsed_ ? nullptr : add_above_;
        case CardControl::add_question_below:
            return collapsed_ ? nullptr : add_below_;
        default:
            break;
    }
    if (question_rows() == 0)
        return nullptr;
    const QuestionRow& row = rows_[size_t(std::clamp(place.question, 0, int(rows_.size()) - 1))];
    switch (place.control) {
        case CardControl::question_label:
            return row.label;
        case CardControl::question_points:
            return row.points;
        case CardControl::question_tag:
            // Without tags, the nearest control after them.
            if (row.tags.empty())
                return row.split;
            return row.tags[size_t(std::clamp(place.tag, 0, int(row.tags.size()) - 1))];
        case CardControl::question_split:
            return row.split;
        default:
            return row.remove;
    }
}

std::optional<CardPlace> ExerciseCard::place_of(const QWidget* widget) const {
    if (pending_)
        return std::nullopt;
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
        for (int q = 0; q < question_rows(); ++q) {
            const QuestionRow& row = rows_[size_t(q)];
            if (widget == row.label)
                return CardPlace{CardControl::question_label, q};
            if (widget == row.points)
                return CardPlace{CardControl::question_points, q};
            for (size_t t = 0; t < row.tags.size(); ++t) {
                if (widget == row.tags[t])
                    return CardPlace{CardControl::question_tag, q, int(t)};
            }
            if (widget == row.split)
                return CardPlace{CardControl::question_split, q};
            if (widget == row.remove)
                return CardPlace{CardControl::question_remove, q};
        }
    }
    return std::nullopt;
}

QPushButton* ExerciseCard::tool_button(QWidget* parent, QBoxLayout* row, const QString& text,
                                       const QString& tip, const QString& style) {
    auto* button = make_button(parent, text, style);
    tool_buttons_.push_back({button, tip});
    new ToolTip(button, tip);
    auto* cell = padded(0, 2, 5, 2);
    cell->addWidget(button, 0, Qt::AlignLeft);
    row->addLayout(cell);
    return button;
}

void ExerciseCard::build_header() {
    // Header: name and total.
    auto* header = new QFrame(this);
    give_style(header, "Surface.TFrame");
    auto* header_row = new QHBoxLayout(header);
    header_row->setContentsMargins(0, 0, 0, 0);
    header_row->setSpacing(0);
    header_row->addWidget(
        make_label(header, QStringLiteral("Nom de l'exercice :"), "Surface.TLabel"));
    header_row->addSpacing(6);
    name_entry = new ShrinkingEntry(qt(exercise().name), header, 30, 8);
    give_style(name_entry, "TEntry");
    connect(name_entry, &QLineEdit::textChanged, this, [this](const QString& text) {
        describe_name();
        emit nameEdited(index_, text);
    });
    header_row->addWidget(name_entry, 1);
    header_row->addSpacing(8);
    total_label = make_label(header, QString(), "Total.TLabel");
    header_row->addWidget(total_label, 0, Qt::AlignRight);
    column_->addWidget(header);

    // The actions, in three groups: moving and copying; folding and deleting; the question
    // count. The last group goes to a row of its own when the card is too narrow for it.
    auto* actions = new QFrame(this);
    give_style(actions, "Surface.TFrame");
    auto* rows = new WrapLayout(actions);
    QHBoxLayout* moves = group(rows, true);
    up_button_ = tool_button(actions, moves, QStringLiteral("↑  Monter"),
                             QStringLiteral("Monter l'exercice"));
    connect(up_button_, &QPushButton::clicked, this,
            [this] { request(&ExerciseCard::moveRequested, index_, -1); });
    down_button_ = tool_button(actions, moves, QStringLiteral("↓  Descendre"),
                               QStringLiteral("Descendre l'exercice"));
    connect(down_button_, &QPushButton::clicked, this,
            [this] { request(&ExerciseCard::moveRequested, index_, 1); });
    duplicate_button_ = tool_button(actions, moves, QStringLiteral("⧉  Dupliquer"),
                                    QStringLiteral("Dupliquer l'exercice"));
    connect(duplicate_button_, &QPushButton::clicked, this,
            [this] { request(&ExerciseCard::duplicateRequested, index_); });
    QHBoxLayout* fold_delete = group(rows, true);
    toggle_button = tool_button(actions, fold_delete, toggle_text(collapsed_),
                                QStringLiteral("Déplier ou replier"));
    tool_buttons_.pop_back();  // named after its state, not its tip
    connect(toggle_button, &QPushButton::clicked, this,
            [this] { request(&ExerciseCard::collapseToggled, index_); });
    delete_button_ =
        tool_button(actions, fold_delete, QStringLiteral("×  Supprimer l'exercice"),
                    QStringLiteral("Supprimer l'exercice"), QStringLiteral("Danger.TButton"));
    connect(delete_button_, &QPushButton::clicked, this,
            [this] { request(&ExerciseCard::deleteRequested, index_); });
    fold_delete->addSpacing(7);  // with the button's own 5 px, 12 px before the count

    QHBoxLayout* count = group(rows, false);
    auto* count_label =
        make_label(actions, QStringLiteral("Nombre de questions :"), "Surface.TLabel");
    count_label->setContentsMargins(0, 0, 5, 0);
    count->addWidget(count_label);
    question_count_spin = new FreeSpinBox(1, MAX_QUESTIONS_PER_EXERCISE, 1, 0, actions);
    give_style(question_count_spin, "TSpinbox");
    question_count_spin->set_width_chars(5);
    question_count_spin->set_text_value(QString::number(exercise().questions.size()));
    auto apply_count = [this] { request(&ExerciseCard::questionCountApplied, index_); };
    connect(question_count_spin, &FreeSpinBox::stepped, this, apply_count);
    connect(question_count_spin, &FreeSpinBox::returnPressed, this, apply_count);
    auto* spin_cell = padded(0, 2, 5, 2);
    spin_cell->addWidget(question_count_spin);
    count->addLayout(spin_cell);
    apply_button_ =
        make_button(actions, QStringLiteral("Appliquer"), QStringLiteral("Tool.TButton"));
    connect(apply_button_, &QPushButton::clicked, this, apply_count);
    count->addWidget(apply_button_);
    auto* actions_cell = padded(0, 8, 0, 2);
    actions_cell->addWidget(actions);
    column_->addLayout(actions_cell);
}

// The questions' frame: the two "add" buttons and the rows between them, built in that order,
// which is the Tab order.
void ExerciseCard::build_body(const Exercise& shown) {
    body_ = new QFrame(this);
    give_style(body_, "Surface.TFrame");
    body_rows_ = new QVBoxLayout(body_);
    body_rows_->setContentsMargins(0, 0, 0, 0);
    body_rows_->setSpacing(0);
    auto add_button = [&](int top, int bottom) {
        auto* button = make_button(body_, QStringLiteral("＋ Ajouter une question"),
                                   QStringLiteral("Secondary.TButton"));
        connect(button, &QPushButton::clicked, this,
                [this] { request(&ExerciseCard::questionAddRequested, index_); });
        auto* cell = padded(4, top, 4, bottom);
        cell->addWidget(button, 0, Qt::AlignLeft);
        body_rows_->addLayout(cell);
        return button;
    };
    add_above_ = add_button(0, 4);
    for (const Question& question : shown.questions)
        add_question_row(question);
    add_below_ = add_button(8, 2);
    auto* body_cell = padded(0, 6, 0, 0);
    body_cell->addWidget(body_);
    column_->addLayout(body_cell);
}

void ExerciseCard::add_question_row(const Question& question) {
    const int q = int(rows_.size());
    QuestionRow row{};
    row.sub = question.is_subquestion;

    // The line: kind, label, points, then the two buttons, which go below when the card is too
    // narrow for one line.
    row.line = new QFrame(body_);
    row.wrap = new WrapLayout(row.line);
    row.wrap->setSpacing(4);
    QHBoxLayout* fields = group(row.wrap, false, true);
    row.kind = new QLabel(row.line);
    fields->addWidget(row.kind);
    fields->addSpacing(5);
    row.label = new ShrinkingEntry(qt(question.label), row.line, 10, 4);
    give_style(row.label, "TEntry");
    fields->addWidget(row.label, 1);
    fields->addSpacing(8);
    row.points_caption = new QLabel(QStringLiteral("Barème :"), row.line);
    fields->addWidget(row.points_caption);
    fields->addSpacing(5);
    row.points = new FreeSpinBox(0, MAX_POINTS_PER_QUESTION, 0.25, 2, row.line);
    give_style(row.points, "TSpinbox");
    set_points_width(row.points);
    row.points->set_text_value(qt(format_2f(question.points)));
    fields->addWidget(row.points);
    fields->addSpacing(5);
    // Empty without competences: the wrap layout then gives it no room at all.
    row.tag_grid = new QGridLayout;
    row.tag_grid->setContentsMargins(0, 0, 0, 0);
    row.tag_grid->setSpacing(1);
    row.wrap->add_group(row.tag_grid);
    // Built before the buttons that follow them: a fresh row's Tab order is the screen's.
    match_tags(row, q, question);
    QHBoxLayout* buttons = group(row.wrap, false);
    row.split =
        make_button(row.line, QStringLiteral("Sous-questions…"), QStringLiteral("Tool.TButton"));
    buttons->addWidget(row.split);
    buttons->addSpacing(5);
    row.remove =
        make_button(row.line, QStringLiteral("Supprimer"), QStringLiteral("Danger.TButton"));
    buttons->addWidget(row.remove);
    row.message = new QLabel(body_);

    // After the last row, before the "add" button below once there is one.
    const int at = body_rows_->count() - (add_below_ ? 1 : 0);
    row.line_cell = padded(0, 4, 4, 0);
    row.line_cell->addWidget(row.line);
    body_rows_->insertLayout(at, row.line_cell);
    row.message_cell = padded(0, 0, 4, 0);
    row.message_cell->addWidget(row.message);
    body_rows_->insertLayout(at + 1, row.message_cell);
    // The first styles of fresh widgets, set before their first polish: no second one.
    restyle_row(row, row.sub);
    if (add_below_) {
        // Screen readers and painting take the children in this order, the screen's.
        row.line->stackUnder(add_below_);
        row.message->stackUnder(add_below_);
        // Unlike the rows of a card being built, which show with it.
        row.line->show();
    }
    row.message->setVisible(false);  // until the row has a message
    rows_.push_back(row);

    QLineEdit* label = row.label;
    FreeSpinBox* points = row.points;
    connect(label, &QLineEdit::textChanged, this, [this, q](const QString& text) {
        name_points_field(rows_[size_t(q)]);
        name_tags(rows_[size_t(q)]);
        emit labelEdited(index_, q, text);
    });
    connect(points, &FreeSpinBox::textChanged, this,
            [this, q](const QString& text) { emit pointsEdited(index_, q, text); });
    connect(points, &FreeSpinBox::stepped, this, [points] { _format_spinbox_value(points); });
    connect(points, &FreeSpinBox::returnPressed, this, [this, q](Qt::KeyboardModifiers modifiers) {
        emit pointsReturnPressed(index_, q, modifiers & Qt::ShiftModifier ? -1 : 1);
    });
    connect(row.split, &QPushButton::clicked, this, [this, q] {
        busy_row_ = q;
        request(&ExerciseCard::splitRequested, index_, q);
        busy_row_ = -1;
    });
    connect(row.remove, &QPushButton::clicked, this, [this, q] {
        busy_row_ = q;
        request(&ExerciseCard::questionRemoveRequested, index_, q);
        busy_row_ = -1;
    });
}

// A sub-question's row is indented and tinted; a question's is not. Styles that do not change
// are left alone, and so is the polish they would cost.
void ExerciseCard::restyle_row(QuestionRow& row, bool sub) {
    const bool fresh = row.kind->text().isEmpty();
    if (!fresh && row.sub == sub)
        return;
    row.sub = sub;
    const QString frame_style =
        sub ? QStringLiteral("Subquestion.TFrame") : QStringLiteral("Surface.TFrame");
    const QString label_style =
        sub ? QStringLiteral("Subquestion.TLabel") : QStringLiteral("Surface.TLabel");
    const QString message_style =
        sub ? QStringLiteral("SubquestionError.TLabel") : QStringLiteral("Error.TLabel");
    auto style = [fresh](QWidget* widget, const QString& name) {
        if (fresh)
            widget->setProperty("styleName", name);
        else
            set_style(widget, name);
    };
    style(row.line, frame_style);
    style(row.kind, label_style);
    style(row.points_caption, label_style);
    style(row.message, message_style);
    row.kind->setText(sub ? QStringLiteral("↳  Sous-question :") : QStringLiteral("Question :"));
    if (sub)
        row.wrap->setContentsMargins(8, 6, 8, 6);
    else
        row.wrap->setContentsMargins(0, 0, 0, 0);
    const int left = sub ? 22 : 4;
    row.line_cell->setContentsMargins(left, 4, 4, 0);
    row.message_cell->setContentsMargins(left, 0, 4, 0);
}

void ExerciseCard::remove_last_row() {
    const QuestionRow row = rows_.back();
    rows_.pop_back();
    // A row's own "Supprimer" may be the button whose click is being handled.
    const bool busy = busy_row_ == int(rows_.size());
    delete_cell(body_rows_, row.line_cell);
    delete_cell(body_rows_, row.message_cell);
    discard(row.line, busy);
    discard(row.message, busy);
}

// New rows come last in the window's Tab chain: each goes in its place in the card's.
void ExerciseCard::order_rows_from(size_t first) {
    QWidget* previous = first == 0 ? add_above_ : rows_[first - 1].remove;
    for (size_t q = first; q < rows_.size(); ++q) {
        const QuestionRow& row = rows_[q];
        std::vector<QWidget*> controls = {row.label, row.points};
        controls.insert(controls.end(), row.tags.begin(), row.tags.end());
        controls.insert(controls.end(), {row.split, row.remove});
        for (QWidget* next : controls) {
            QWidget::setTabOrder(previous, next);
            previous = next;
        }
    }
    QWidget::setTabOrder(previous, add_below_);
}

// ---- the competences' tags ----------------------------------------------------------------------

QPushButton* ExerciseCard::new_tag_button(QuestionRow& row, int q) {
    auto* button = new QPushButton(row.line);
    button->setProperty("styleName", QStringLiteral("Tag.TButton"));
    button->setCheckable(true);
    // Space toggles it; Return does not.
    button->setAutoDefault(false);
    const int position = int(row.tags.size());
    connect(button, &QPushButton::clicked, this, [this, q, position](bool on) {
        const Project& project = project_();
        if (size_t(position) >= project.competences.size())
            return;
        request(&ExerciseCard::tagToggled, index_, q,
                qt(project.competences[size_t(position)].code), on);
    });
    QWidget* before = row.tags.empty() ? static_cast<QWidget*>(row.points) : row.tags.back();
    row.tags.push_back(button);
    // A row being built makes its buttons after its tags: the chain is already the screen's. A
    // button added to a whole row goes after the one before it.
    if (row.split) {
        QWidget::setTabOrder(before, button);
        // Screen readers take the children in this order: the tags before the row's buttons.
        button->stackUnder(row.split);
        if (row.line->isVisible())
            button->show();
    }
    return button;
}

// On two lines beside the fields rather than one: a row of six tags keeps the width of a laptop's
// pane, and the height of its fields.
void ExerciseCard::place_tags(const QuestionRow& row) {
    const int count = int(row.tags.size());
    const int columns = count > 3 ? (count + 1) / 2 : std::max(count, 1);
    for (QPushButton* button : row.tags)
        row.tag_grid->removeWidget(button);
    for (int t = 0; t < count; ++t)
        row.tag_grid->addWidget(row.tags[size_t(t)], t / columns, t % columns);
}

void ExerciseCard::match_tags(QuestionRow& row, int q, const Question& question) {
    const std::vector<Competence>& competences = project_().competences;
    const size_t count = competences.size();
    while (row.tags.size() > count) {
        QPushButton* gone = row.tags.back();
        row.tags.pop_back();
        // The button whose click is being handled goes from the event loop.
        discard(gone, busy_ > 0);
    }
    const size_t shown = row.tags.size();
    while (row.tags.size() < count)
        new_tag_button(row, q);
    if (row.tags.size() != shown || row.tag_grid->count() != int(count))
        place_tags(row);
    for (size_t t = 0; t < count; ++t) {
        QPushButton* button = row.tags[t];
        const QString code = qt(competences[t].code);
        if (button->text() != code)
            button->setText(code);
        const bool tagged = std::find(question.competences.begin(), question.competences.end(),
                                      competences[t].code) != question.competences.end();
        if (button->isChecked() != tagged) {
            const QSignalBlocker quiet(button);
            button->setChecked(tagged);
        }
        const QString name = qt(competences[t].name);
        auto* tip = button->findChild<ToolTip*>(QString(), Qt::FindDirectChildrenOnly);
        if (!tip || tip->text() != name) {
            delete tip;
            new ToolTip(button, name);
        }
    }
    name_tags(row);  // a competence's name may have changed, or the row's place
}

void ExerciseCard::name_tags(const QuestionRow& row) {
    const std::vector<Competence>& competences = project_().competences;
    QString question = row.label->text().trimmed();
    if (question.isEmpty()) {
        const auto position = std::find_if(rows_.begin(), rows_.end(), [&](const QuestionRow& r) {
            return r.points == row.points;
        });
        question = QString::number(position - rows_.begin() + 1);
    }
    for (size_t t = 0; t < row.tags.size() && t < competences.size(); ++t) {
        const QString name = QStringLiteral("%1, question %2 de l'exercice %3")
                                 .arg(qt(competences[t].name), question)
                                 .arg(index_ + 1);
        // Renamed only when the name changes: a screen reader hears of each renaming.
        if (row.tags[t]->accessibleName() != name)
            row.tags[t]->setAccessibleName(name);
    }
}

void ExerciseCard::show_tags() {
    if (pending_ || collapsed_)
        return;
    const Exercise& shown = exercise();
    for (size_t q = 0; q < rows_.size() && q < shown.questions.size(); ++q)
        match_tags(rows_[q], int(q), shown.questions[q]);
    if (body_)
        body_rows_->activate();
}

void ExerciseCard::show_question_tags(int question) {
    if (pending_ || collapsed_ || question < 0 || size_t(question) >= rows_.size())
        return;
    match_tags(rows_[size_t(question)], question, exercise().questions.at(size_t(question)));
}

QPushButton* ExerciseCard::tag_button(int question, int competence) const {
    if (pending_ || collapsed_ || question < 0 || size_t(question) >= rows_.size())
        return nullptr;
    const std::vector<QPushButton*>& tags = rows_[size_t(question)].tags;
    return competence >= 0 && size_t(competence) < tags.size() ? tags[size_t(competence)] : nullptr;
}

void ExerciseCard::_format_spinbox_value(FreeSpinBox* spin) {
    try {
        const double value = parse_number(spin->text_value().toStdString());
        spin->set_text_value(qt(format_2f(value)));
    } catch (const std::exception&) {
        // Text that is not a number stays as typed; the field shows its own error.
    }
}

// "Barème de Q2a, exercice 1": the question as the teacher labelled it, which stays right after
// a split or a move, unlike its position.
void ExerciseCard::name_points_field(const QuestionRow& row) {
    const int number = index_ + 1;
    const QString label = row.label->text().trimmed();
    if (label.isEmpty()) {
        const auto position = std::find_if(rows_.begin(), rows_.end(), [&](const QuestionRow& r) {
            return r.points == row.points;
        });
        row.points->setAccessibleName(QStringLiteral("Barème de la question %1, exercice %2")
                                          .arg(position - rows_.begin() + 1)
                                          .arg(number));
    } else {
        row.points->setAccessibleName(
            QStringLiteral("Barème de %1, exercice %2").arg(label).arg(number));
    }
}

// The first card cannot go up, nor the last one down.
void ExerciseCard::enable_moves() {
    const int count = int(project_().exercises.size());
    up_button_->setEnabled(index_ > 0);
    down_button_->setEnabled(index_ + 1 < count);
}

void ExerciseCard::describe_name() {
    describe_field(name_entry, name_entry->text().trimmed().isEmpty()
                                   ? QStringLiteral("Le nom de l'exercice est vide.")
                                   : QString());
}

void ExerciseCard::update_total() {
    if (pending_)
        return;
    try {
        set_informative_text(total_label, qt("Total : " + format_g(exercise().total()) + " pt"));
    } catch (const std::exception&) {
        set_informative_text(total_label, QStringLiteral("Total invalide"));
    }
}

}  // namespace notagrille::gui
