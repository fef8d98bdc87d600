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
#include "gui/app.h"
#include "gui/free_spin_box.h"
#include "gui/theme.h"
#include "gui/tool_tip.h"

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
      exercise(&app_->project.exercises.at(size_t(index_))) {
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
    exercise = &app->project.exercises.at(size_t(index_));
    setTitle(QStringLiteral("EXERCICE %1").arg(index + 1));
    _name_widgets();
    _show_model();
}

void ExerciseCard::_show_model() {
    showing_model_ = true;
    const QString name = text_of(exercise->name);
    if (name_entry->text() != name)
        name_entry->setText(name);
    question_count_spin->set_text_value(QString::number(exercise->questions.size()));
    toggle_button->setText(exercise->collapsed ? QStringLiteral("▾  Déplier")
                                               : QStringLiteral("▴  Replier"));
    for (size_t q = 0; q < rows_.size(); ++q) {
        const Question& question = exercise->questions[q];
        const QuestionRow& row = rows_[q];
        const QString label = text_of(question.label);
        if (row.label->text() != label)
            row.label->setText(label);
        row.points->set_text_value(text_of(format_2f(question.points)));
        set_style(row.label, QStringLiteral("TEntry"));
        set_style(row.points, QStringLiteral("TSpinbox"));
        row.message->clear();
    }
    _update_total();
    showing_model_ = false;
}

// Every accessible name that carries the card's number (and a row's question number).
void ExerciseCard::_name_widgets() {
    const int number = index + 1;
    name_entry->setAccessibleName(QStringLiteral("Nom de l'exercice %1").arg(number));
    total_label->setAccessibleName(QStringLiteral("Total de l'exercice %1").arg(number));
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
        row.message->setAccessibleName(QStringLiteral("Message ") + place);
    }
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
    if (auto* grid = qobject_cast<QGridLayout*>(parent->layout())) {
        auto* cell = padded(0, 2, 5, 2);
        cell->addWidget(button, 0, Qt::AlignLeft);
        grid->addLayout(cell, row, column, Qt::AlignLeft);
    }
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
    name_entry = new QLineEdit(text_of(exercise->name), header);
    give_style(name_entry, "TEntry");
    name_entry->setMinimumWidth(chars_width(name_entry, 30));
    connect(name_entry, &QLineEdit::textChanged, this, &ExerciseCard::_update_name);
    header_row->addWidget(name_entry, 1);
    header_row->addSpacing(8);
    total_label = make_label(header, QString(), "Total.TLabel");
    header_row->addWidget(total_label, 0, Qt::AlignRight);
    column->addWidget(header);

    // Two rows of actions.
    auto* actions = new QFrame(this);
    give_style(actions, "Surface.TFrame");
    auto* grid = new QGridLayout(actions);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(5, 1);
    _tool_button(
        actions, QStringLiteral("↑  Monter"), [this] { app->move_exercise(index, -1); },
        QStringLiteral("Monter l'exercice"), 0, 0);
    _tool_button(
        actions, QStringLiteral("↓  Descendre"), [this] { app->move_exercise(index, 1); },
        QStringLiteral("Descendre l'exercice"), 1, 0);
    _tool_button(
        actions, QStringLiteral("⧉  Dupliquer"), [this] { app->duplicate_exercise(index); },
        QStringLiteral("Dupliquer l'exercice"), 2, 0);
    toggle_button = _tool_button(
        actions, exercise->collapsed ? QStringLiteral("▾  Déplier") : QStringLiteral("▴  Replier"),
        [this] { _toggle(); }, QStringLiteral("Déplier ou replier"), 0, 1);
    tool_buttons_.pop_back();  // named after its state, not its tip
    _tool_button(
        actions, QStringLiteral("×  Supprimer l'exercice"), [this] { app->delete_exercise(index); },
        QStringLiteral("Supprimer l'exercice"), 1, 1, QStringLiteral("Danger.TButton"));

    auto* count_label =
        make_label(actions, QStringLiteral("Nombre de questions :"), "Surface.TLabel");
    count_label->setContentsMargins(12, 0, 5, 0);
    grid->addWidget(count_label, 1, 2, Qt::AlignRight);
    question_count_spin = new FreeSpinBox(1, MAX_QUESTIONS_PER_EXERCISE, 1, 0, actions);
    give_style(question_count_spin, "TSpinbox");
    question_count_spin->set_width_chars(5);
    question_count_spin->set_text_value(QString::number(exercise->questions.size()));
    auto apply_count = [this] { app->apply_question_count(index, question_count_spin); };
    connect(question_count_spin, &FreeSpinBox::stepped, this, apply_count);
    connect(question_count_spin, &FreeSpinBox::returnPressed, this, apply_count);
    auto* spin_cell = padded(0, 2, 5, 2);
    spin_cell->addWidget(question_count_spin);
    grid->addLayout(spin_cell, 1, 3, Qt::AlignLeft);
    apply_button_ =
        make_button(actions, QStringLiteral("Appliquer"), QStringLiteral("Tool.TButton"));
    connect(apply_button_, &QPushButton::clicked, this, apply_count);
    grid->addWidget(apply_button_, 1, 4, Qt::AlignLeft);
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

    auto* line = new QFrame(body);
    give_style(line, sub ? "Subquestion.TFrame" : "Surface.TFrame");
    auto* row = new QHBoxLayout(line);
    row->setSpacing(0);
    if (sub) {
        row->setContentsMargins(8, 6, 8, 6);
    } else {
        row->setContentsMargins(0, 0, 0, 0);
    }

    row->addWidget(
        make_label(line, sub ? QStringLiteral("↳  Sous-question :") : QStringLiteral("Question :"),
                   label_style));
    row->addSpacing(5);
    auto* label_entry = new QLineEdit(text_of(question.label), line);
    give_style(label_entry, "TEntry");
    label_entry->setMinimumWidth(chars_width(label_entry, 10));
    row->addWidget(label_entry, 1);
    row->addSpacing(8);
    row->addWidget(make_label(line, QStringLiteral("Barème :"), label_style));
    row->addSpacing(5);
    auto* points = new FreeSpinBox(0, MAX_POINTS_PER_QUESTION, 0.25, 2, line);
    give_style(points, "TSpinbox");
    points->set_width_chars(8);
    points->set_text_value(text_of(format_2f(question.points)));
    row->addWidget(points);
    row->addSpacing(5);
    auto* split =
        make_button(line, QStringLiteral("Sous-questions…"), QStringLiteral("Tool.TButton"));
    connect(split, &QPushButton::clicked, this, [this, q] { app->split_question(index, q); });
    row->addWidget(split);
    row->addSpacing(5);
    auto* remove = make_button(line, QStringLiteral("Supprimer"), QStringLiteral("Danger.TButton"));
    connect(remove, &QPushButton::clicked, this, [this, q] { app->delete_question(index, q); });
    row->addWidget(remove);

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
}

void ExerciseCard::_update_name(const QString& value) {
    if (!exercise || showing_model_ || app->_refreshing)
        return;
    exercise->name = value.toStdString();
    app->changed();
}

void ExerciseCard::_update_question_label(int q, const QString& value, QLineEdit* entry,
                                          QLabel* message_label) {
    if (!exercise || showing_model_ || app->_refreshing)
        return;
    const std::string text = value.toStdString();
    exercise->questions.at(size_t(q)).label = text;
    const std::string key = "question-label-" + std::to_string(index) + "-" + std::to_string(q);
    const std::string message = trim(text).empty() ? "Libellé obligatoire" : "";
    set_style(entry, message.empty() ? QStringLiteral("TEntry") : QStringLiteral("Invalid.TEntry"));
    message_label->setText(text_of(message));
    app->set_input_error(key, message);
    app->changed();
}

void ExerciseCard::_update_question_points(int q, const QString& value, FreeSpinBox* spin,
                                           QLabel* message_label) {
    if (!exercise || showing_model_ || app->_refreshing)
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
    message_label->setText(text_of(message));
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
        total_label->setText(text_of("Total : " + format_g(exercise->total()) + " pt"));
    } catch (const std::exception&) {
        total_label->setText(QStringLiteral("Total invalide"));
    }
}

void ExerciseCard::_toggle() {
    if (!exercise)
        return;
    exercise->collapsed = !exercise->collapsed;
    app->rebuild_exercises(false);
}

}  // namespace notagrille::gui
