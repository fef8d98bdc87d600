/*
 * Edits exercise cards through their own widgets, by setting text, stepping and clicking, then
 * checks what reached the project, the document's field errors and the card's labels and styles.
 * An edit in a card becomes a request signal, the document stores or refuses the value and
 * notifies its listeners, and the card redraws from that notification. The tests work on the app
 * supplied by the fixture, and those that need particular questions load them first and look up
 * the widgets afterwards. Exercise and question indices count from zero, while the captions shown
 * to the user count from one. The last test checks no values and only prepares a state to capture.
 */
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "card_helpers.h"
#include "gui/theme.h"
#include "gui/tool_tip.h"
#include "gui_fixture.h"

namespace notagrille::test {
namespace {

using gui::style_of;

// Adds nothing to the base fixture; it only gives these tests a suite name of their own.
class CardTest : public AppTest {};

TEST_F(CardTest, PointFieldStoresNumbersFromZeroToAThousandAndRefusesTheRest) {
    // For refused texts the stored member is a filler that is never compared: those cases expect
    // the old 0.5 to remain.
    struct Case {
        const char* text;
        bool accepted;
        double stored;
    };
    // Both a comma and a dot serve as decimal mark, surrounding spaces are ignored, and both
    // bounds belong to the range: 1000 is stored, 1000.25 is not. Texts such as "inf" and "nan",
    // which some number parsers accept, must be refused too.
    const Case cases[] = {
        {"2,5", true, 2.5},    {" 2.5 ", true, 2.5}, {"1000", true, 1000}, {"0", true, 0},
        {"1000.25", false, 0}, {"-1", false, 0},     {"", false, 0},       {"abc", false, 0},
        {"inf", false, 0},     {"nan", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Reloading in each pass puts the points back to 0.5. Without it the "0" case would leave
        // 0 behind, and the next, refused case would not find the 0.5 it expects.
        load_exercises(app, {exercise("EXERCICE 1", questions(2))});
        gui::FreeSpinBox* field = points_field(app, 0, 1);
        ASSERT_NE(field, nullptr);
        field->set_text_value(QString::fromUtf8(c.text));
        // No events are processed between the edit and these reads, so the value, message and
        // style must all be up to date when the setter returns.
        const Question& question = app->project().exercises[0].questions[1];
        const QString message = message_label(app, 0, 1)->text();
        EXPECT_TRUE(app->is_modified());
        if (c.accepted) {
            EXPECT_EQ(question.points, c.stored);
            EXPECT_EQ(message, "");
            EXPECT_EQ(style_of(field), "TSpinbox");
            EXPECT_TRUE(app->document().field_errors().empty());
        } else {
            // A refused text leaves the project alone: the question keeps 0.5, and the total stays
            // at 0.5 + 0.5 = 1 even though the field shows something else.
            EXPECT_EQ(question.points, 0.5);
            EXPECT_EQ(message, "Nombre invalide");
            EXPECT_EQ(style_of(field), "Invalid.TSpinbox");
            ASSERT_EQ(app->document().field_errors().size(), 1u);
            // The key is made of the field's kind, the exercise index and the question index, both
            // from zero.
            EXPECT_EQ(app->document().field_errors()[0].first, "question-points-0-1");
            EXPECT_EQ(card(app, 0)->total_label->text(), "Total : 1 pt");
        }
    }
}

// Every notification of the document, as a line, in the order heard.
// The listener keeps the lines as long as the document lives.
std::shared_ptr<std::vector<std::string>> listen_to(gui::NotagrilleApp* app) {
    auto heard = std::make_shared<std::vector<std::string>>();
    // Each callback below holds a copy of this lambda, and each copy shares the one vector, so the
    // caller sees lines added after this function has returned.
    auto say = [heard](std::string line) { heard->push_back(std::move(line)); };
    // The result starts with a space so that it can follow a word directly: at(1, 2) gives " 1 2",
    // and the line reads "question 1 2".
    auto at = [](int e, int q) { return " " + std::to_string(e) + " " + std::to_string(q); };
    // Only question changes and field errors record where they happened. The other lines drop
    // their arguments, so a test can tell that an exercise moved but not from where to where.
    app->document().add_listener({
        .structure_changed = [say] { say("structure"); },
        .title_changed = [say] { say("title"); },
        .exercise_inserted = [say](int) { say("inserted"); },
        .exercise_removed = [say](int) { say("removed"); },
        .exercise_moved = [say](int, int) { say("moved"); },
        .exercise_changed = [say](int) { say("exercise"); },
        .exercises_changed = [say](const std::vector<int>&) { say("exercises"); },
        .exercise_renamed = [say](int) { say("renamed"); },
        .question_changed = [say, at](int e, int q, QuestionField) { say("question" + at(e, q)); },
        .field_error_changed = [say](const std::string& key) { say("error " + key); },
        .students_changed = [say] { say("students"); },
        .options_changed = [say] { say("options"); },
        .modified_changed = [say] { say("modified"); },
        .path_changed = [say] { say("path"); },
        .replaced = [say] { say("replaced"); },
    });
    return heard;
}

// A typed point value goes from the card to the document in one request, and the document
// answers with one notification, which the card follows.
TEST_F(CardTest, ATypedPointValueIsOneRequestAndOneNotification) {
    app->document().set_title("Devoir");  // modified already: no news of that
    // Listening starts after the title is set; otherwise that edit would add its own lines to the
    // list.
    const auto news = listen_to(app);
    std::vector<std::string>& heard = *news;
    // The spy is bound to this one card object and counts across both edits below, so the card has
    // to survive the first edit for the second request to be counted.
    QSignalSpy requests(card(app, 1), &gui::ExerciseCard::pointsEdited);
    points_field(app, 1, 2)->set_text_value("3");
    EXPECT_EQ(requests.count(), 1);
    EXPECT_EQ(heard, (std::vector<std::string>{"question 1 2"}));
    EXPECT_EQ(app->project().exercises[1].questions[2].points, 3);
    // The new 3 points plus 1.5 for the other questions of the exercise.
    EXPECT_EQ(card(app, 1)->total_label->text(), "Total : 4.5 pt");

    // A refused value: its field error is news too.
    heard.clear();
    points_field(app, 1, 2)->set_text_value("3x");
    EXPECT_EQ(requests.count(), 2);
    // The order matters: the error is registered before the question is announced, so a listener
    // that redraws the row on the second notification already finds the error. The question is
    // announced although its stored points did not change.
    EXPECT_EQ(heard, (std::vector<std::string>{"error question-points-1-2", "question 1 2"}));
    EXPECT_EQ(message_label(app, 1, 2)->text(), "Nombre invalide");
}

TEST_F(CardTest, BlankLabelIsStoredAndFlaggedUntilALabelIsTyped) {
    QLineEdit* entry = label_field(app, 1, 2);
    ASSERT_NE(entry, nullptr);
    entry->setText("   ");
    // The blank text is stored exactly as typed, neither trimmed nor refused, unlike an invalid
    // point value, which never reaches the project.
    EXPECT_EQ(app->project().exercises[1].questions[2].label, "   ");
    EXPECT_EQ(style_of(entry), "Invalid.TEntry");
    EXPECT_EQ(message_label(app, 1, 2)->text(), "Libellé obligatoire");
    ASSERT_EQ(app->document().field_errors().size(), 1u);
    EXPECT_EQ(app->document().field_errors()[0],
              (std::pair<std::string, std::string>{"question-label-1-2", "Libellé obligatoire"}));

    // The row's message follows the field edited last; the registry keeps both keys apart.
    points_field(app, 1, 2)->set_text_value("x");
    // The "x" adds a points error beside the label error and the "3" removes it again. The row's
    // message is then empty, yet the label error is still registered, which is why one error
    // remains.
    points_field(app, 1, 2)->set_text_value("3");
    EXPECT_EQ(message_label(app, 1, 2)->text(), "");
    EXPECT_EQ(app->document().field_errors().size(), 1u);

    entry->setText("Bonus");
    EXPECT_EQ(style_of(entry), "TEntry");
    EXPECT_TRUE(app->document().field_errors().empty());
}

TEST_F(CardTest, TotalFollowsThePointsInTheShortForm) {
    // The short form drops needless zeros: 2 rather than 2.00, and below 0.75 and 12.5, the latter
    // being 12 + 0.5.
    EXPECT_EQ(card(app, 0)->total_label->text(), "Total : 2 pt");
    load_exercises(app, {exercise("EXERCICE 1", {{"Q1", 0.25}, {"Q2", 0.5}})});
    EXPECT_EQ(card(app, 0)->total_label->text(), "Total : 0.75 pt");
    points_field(app, 0, 0)->set_text_value("12");
    EXPECT_EQ(card(app, 0)->total_label->text(), "Total : 12.5 pt");

    // No edit stores such points: a card alone shows them.
    Project unreadable = app->project();
    // One NaN makes the whole sum NaN, so a single unreadable question is enough to spoil the
    // total. The change is made to a copy, and the app's own project stays as it was.
    unreadable.exercises[0].questions[0].points = std::numeric_limits<double>::quiet_NaN();
    // The card reads its project through this callable. The explicit return type makes it hand out
    // a reference to the local project instead of a copy, and that project is declared first so
    // that it outlives the card.
    gui::ExerciseCard alone(
        nullptr, [&]() -> const Project& { return unreadable; }, 0);
    EXPECT_EQ(alone.total_label->text(), "Total invalide");
}

TEST_F(CardTest, ArrowsStepByAQuarterWithTwoDecimalsAndStopAtTheBound) {
    gui::FreeSpinBox* field = points_field(app, 0, 0);
    field->stepBy(1);
    EXPECT_EQ(field->text_value(), "0.75");
    EXPECT_EQ(app->project().exercises[0].questions[0].points, 0.75);

    // A full step would give 1000.25, which is out of range, so the value stays at 1000.
    field->set_text_value("1000.00");
    field->stepBy(1);
    EXPECT_EQ(field->text_value(), "1000.00");
    EXPECT_EQ(app->project().exercises[0].questions[0].points, 1000);

    // Formatting rewrites a readable number with a dot and two decimals, while text that is not a
    // number is left as typed.
    field->set_text_value("2,5");
    gui::ExerciseCard::_format_spinbox_value(field);
    EXPECT_EQ(field->text_value(), "2.50");
    field->set_text_value("abc");
    gui::ExerciseCard::_format_spinbox_value(field);
    EXPECT_EQ(field->text_value(), "abc");
}

TEST_F(CardTest, CaptionNamesThePositionNotTheExercise) {
    // The first and last names differ from their captions on purpose: the caption comes from the
    // index plus one, and the name appears only in the entry.
    load_exercises(app, {exercise("Calcul", questions(1)), exercise("EXERCICE 2", questions(1)),
                         exercise("Géométrie", questions(1))});
    EXPECT_EQ(card(app, 0)->title(), "EXERCICE 1");
    EXPECT_EQ(card(app, 2)->title(), "EXERCICE 3");
    EXPECT_EQ(card(app, 2)->name_entry->text(), "Géométrie");
}

TEST_F(CardTest, NameEntryEditsTheExerciseAndMarksTheProject) {
    card(app, 1)->name_entry->setText("Problème");
    EXPECT_EQ(app->project().exercises[1].name, "Problème");
    EXPECT_TRUE(app->is_modified());
    card(app, 1)->name_entry->setText("");
    // An empty name is stored like any other, whereas a blank question label raises a field error.
    EXPECT_EQ(app->project().exercises[1].name, "");
    EXPECT_TRUE(app->document().field_errors().empty());  // reported by the model, not by the field
}

TEST_F(CardTest, ToggleCollapsesOneCardWithoutMarkingTheProject) {
    QTest::mouseClick(button(card(app, 0), "▴  Replier"), Qt::LeftButton);
    gui::ExerciseCard* collapsed = card(app, 0);
    EXPECT_TRUE(app->project().exercises[0].collapsed);
    EXPECT_EQ(collapsed->toggle_button->text(), "▾  Déplier");
    // The rows stay out of sight: the question count is the only field shown.
    QStringList shown_fields;
    for (QWidget* w : collapsed->findChildren<QWidget*>()) {
        // Visibility is asked relative to the card, so the answer does not depend on the window
        // being shown. The focus test leaves out widgets that the Tab key cannot reach, such as
        // plain labels.
        if (w->isVisibleTo(collapsed) && (w->focusPolicy() & Qt::TabFocus))
            shown_fields << w->accessibleName();
    }
    EXPECT_FALSE(shown_fields.contains("Ajouter une question à l'exercice 1"));
    EXPECT_FALSE(shown_fields.contains("Libellé de la question 1 de l'exercice 1"));
    EXPECT_TRUE(shown_fields.contains("Nombre de questions de l'exercice 1"));
    // A collapsed card has no control to offer for a question, so callers must be ready for null.
    EXPECT_EQ(collapsed->control({gui::CardControl::question_label, 0}), nullptr);
    EXPECT_NE(button(card(app, 1), "＋ Ajouter une question"), nullptr);
    // The collapsed flag is kept in the project, yet changing it neither marks the project as
    // modified nor leaves an edit pending.
    EXPECT_FALSE(app->is_modified());
    EXPECT_FALSE(app->document().edit_pending());

    QTest::mouseClick(collapsed->toggle_button, Qt::LeftButton);
    EXPECT_FALSE(app->project().exercises[0].collapsed);
    EXPECT_EQ(card(app, 0)->toggle_button->text(), "▴  Replier");
}

TEST_F(CardTest, SubquestionRowsAreIndentedAndStyledApart) {
    // The third member marks a question as a subquestion; it is false when left out.
    load_exercises(app, {exercise("EXERCICE 1", {{"Q1", 1}, {"Q2a", 1, true}})});
    // An entry sits in the line of its row.
    const auto line_of = [](QWidget* field) {
        return qobject_cast<QFrame*>(field->parentWidget());
    };
    QFrame* question_line = line_of(label_field(app, 0, 0));
    QFrame* sub_line = line_of(label_field(app, 0, 1));
    EXPECT_EQ(style_of(label_field(app, 0, 1)->parentWidget()), "Subquestion.TFrame");
    EXPECT_EQ(style_of(question_line), "Surface.TFrame");
    EXPECT_EQ(style_of(sub_line), "Subquestion.TFrame");
    EXPECT_EQ(style_of(message_label(app, 0, 0)), "Error.TLabel");
    EXPECT_EQ(style_of(message_label(app, 0, 1)), "SubquestionError.TLabel");
    QStringList kinds;
    // The search is recursive and the comparison exact, so a label added anywhere in the line, or
    // a change in their order, fails the test.
    for (QLabel* label : sub_line->findChildren<QLabel*>()) {
        kinds << label->text() + "|" + style_of(label);
    }
    EXPECT_EQ(kinds, QStringList(
                         {"↳  Sous-question :|Subquestion.TLabel", "Barème :|Subquestion.TLabel"}));
    window_of(app)->resize(1400, 900);
    // The layout applies the new size while events are processed; positions read earlier could be
    // stale.
    QApplication::processEvents();
    EXPECT_EQ(sub_line->x() - question_line->x(), 22 - 4);
}

TEST_F(CardTest, ActionButtonsCarryTheirToolTipsAndStyles) {
    struct Expected {
        QString text, tip, style;
    };
    const Expected expected[] = {
        {"↑  Monter", "Monter l'exercice", "Tool.TButton"},
        {"↓  Descendre", "Descendre l'exercice", "Tool.TButton"},
        {"⧉  Dupliquer", "Dupliquer l'exercice", "Tool.TButton"},
        {"▴  Replier", "Déplier ou replier", "Tool.TButton"},
        {"×  Supprimer l'exercice", "Supprimer l'exercice", "Danger.TButton"},
    };
    for (const Expected& e : expected) {
        QPushButton* b = button(card(app, 0), e.text);
        ASSERT_NE(b, nullptr) << e.text.toStdString();
        EXPECT_EQ(style_of(b), e.style);
        auto tips = b->findChildren<gui::ToolTip*>();
        // Tool tips are found as child objects of their button, and a second one on the same
        // button is an error.
        ASSERT_EQ(tips.size(), 1);
        EXPECT_EQ(tips[0]->text(), e.tip);
    }
    EXPECT_EQ(style_of(card(app, 0)), "Card.TLabelframe");
    EXPECT_EQ(style_of(card(app, 0)->total_label), "Total.TLabel");
}

TEST_F(Screenshots, Editing) {
    load_exercises(
        app,
        {exercise("Calcul mental", {{"Q1", 1}, {"Q2a", 0.5, true}, {"Q2b", 0.5, true}, {"Q3", 2}}),
         exercise("EXERCICE 2", questions(3)), exercise("Géométrie", questions(2))});
    app->document().set_collapsed(1, true);
    // The trailing letter makes the value invalid, so the picture includes a row in its error
    // state next to a collapsed card and indented subquestions.
    points_field(app, 0, 3)->set_text_value("2,5x");
    // The preview delay is fired by hand before the capture, so the picture does not depend on
    // timing.
    fire_delay(app, Delay::preview);
    screenshot("editing");
}

}  // namespace
}  // namespace notagrille::test
