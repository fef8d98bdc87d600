#include <QBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "card_helpers.h"
#include "gui/free_spin_box.h"
#include "gui/scrolled_frame.h"
#include "gui/theme.h"
#include "gui_fixture.h"

namespace notagrille::test {
namespace {

using gui::style_of;

// Everything a user or a screen reader meets in the cards, in order: captions, then every
// widget's kind, accessible name, text and named style.
QStringList shown(gui::NotagrilleApp* app) {
    QStringList lines;
    for (gui::ExerciseCard* c : app->cards) {
        lines << QStringLiteral("card|%1").arg(c->title());
        for (QWidget* w : c->findChildren<QWidget*>()) {
            QString text;
            if (auto* spin = qobject_cast<gui::FreeSpinBox*>(w))
                text = spin->text_value();
            else if (auto* entry = qobject_cast<QLineEdit*>(w))
                text = entry->text();
            else if (auto* label = qobject_cast<QLabel*>(w))
                text = label->text();
            else if (auto* push = qobject_cast<QPushButton*>(w))
                text = push->text();
            lines << QStringLiteral("%1|%2|%3|%4")
                         .arg(QString::fromLatin1(w->metaObject()->className()),
                              w->accessibleName(), text, style_of(w));
        }
    }
    return lines;
}

// What the same model shows on cards built from scratch.
QStringList shown_fresh(gui::NotagrilleApp* app) {
    const std::vector<Exercise> exercises = app->project().exercises;
    app->edit_project().exercises.clear();
    app->rebuild_exercises(false);
    app->edit_project().exercises = exercises;
    app->rebuild_exercises(false);
    return shown(app);
}

void expect_layout_order(gui::NotagrilleApp* app) {
    auto* stack = qobject_cast<QBoxLayout*>(app->exercise_area->content()->layout());
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(stack->count(), int(app->cards.size()) + 1);  // and the closing stretch
    for (size_t i = 0; i < app->cards.size(); ++i)
        EXPECT_EQ(stack->indexOf(app->cards[i]), int(i)) << "card " << i;
}

class CardReuseTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        std::vector<Question> second = questions(3);
        second[1] = {"Q2", 1.25, true};
        std::vector<Question> fourth = questions(3);
        fourth[0].points = 2;
        load_exercises(app, {exercise("Alpha", questions(3)), exercise("Beta", second),
                             exercise("Gamma", questions(3)), exercise("Delta", fourth)});
    }
};

TEST_F(CardReuseTest, SwappedCardsShowTheirNewExerciseExactlyAsFreshCardsWould) {
    const std::vector<gui::ExerciseCard*> before = app->cards;
    points_field(app, 0, 0)->set_text_value("abc");
    label_field(app, 3, 1)->setText(" ");
    ASSERT_EQ(app->document().field_errors().size(), 2u);

    app->move_exercise(2, 1);  // Alpha, Beta, Delta, Gamma

    EXPECT_EQ(app->cards, before) << "every card keeps its rows";
    EXPECT_TRUE(app->document().field_errors().empty());
    for (size_t i = 0; i < app->cards.size(); ++i)
        EXPECT_EQ(app->cards[i]->exercise, &app->project().exercises[i]);
    EXPECT_EQ(card(app, 2)->name_entry->text(), "Delta");
    EXPECT_EQ(points_field(app, 2, 0)->text_value(), "2.00");
    EXPECT_EQ(card(app, 2)->total_label->text(), "Total : 3 pt");
    EXPECT_EQ(points_field(app, 0, 0)->text_value(), "0.50");
    EXPECT_EQ(style_of(points_field(app, 0, 0)), "TSpinbox");
    EXPECT_EQ(message_label(app, 3, 1)->text(), "");
    expect_layout_order(app);

    const QStringList kept = shown(app);
    EXPECT_EQ(kept, shown_fresh(app));
}

TEST_F(CardReuseTest, KeptCardsActOnTheExerciseNowAtTheirPlace) {
    app->move_exercise(2, 1);  // Alpha, Beta, Delta, Gamma
    app->commit_pending_edit();

    label_field(app, 3, 0)->setText("");
    EXPECT_EQ(app->project().exercises[3].name, "Gamma");
    EXPECT_EQ(app->project().exercises[3].questions[0].label, "");
    EXPECT_EQ(app->project().exercises[2].questions[0].label, "Q1");
    ASSERT_EQ(app->document().field_errors().size(), 1u);
    EXPECT_EQ(app->document().field_errors()[0].first, "question-label-3-0");
    EXPECT_TRUE(app->document().edit_pending());

    // The card's own buttons follow its place too.
    QTest::mouseClick(button(card(app, 3), QStringLiteral("↑  Monter")), Qt::LeftButton);
    EXPECT_EQ(names(app->project()), (std::vector<std::string>{"Alpha", "Beta", "Gamma", "Delta"}));
    expect_layout_order(app);
}

TEST_F(CardReuseTest, UndoAndRedoRefreshKeptCardsWithoutWritingBack) {
    label_field(app, 0, 2)->setText("Fin");
    points_field(app, 0, 2)->set_text_value("3");
    card(app, 0)->name_entry->setText("Alpha 2");
    app->commit_pending_edit();
    gui::ExerciseCard* first = card(app, 0);

    app->undo();
    EXPECT_EQ(card(app, 0), first);
    EXPECT_EQ(card(app, 0)->name_entry->text(), "Alpha");
    EXPECT_EQ(label_field(app, 0, 2)->text(), "Q3");
    EXPECT_EQ(points_field(app, 0, 2)->text_value(), "0.50");
    EXPECT_EQ(card(app, 0)->total_label->text(), "Total : 1.5 pt");
    EXPECT_FALSE(app->is_modified());
    EXPECT_EQ(app->project().exercises[0].name, "Alpha");

    app->redo();
    EXPECT_EQ(card(app, 0)->name_entry->text(), "Alpha 2");
    EXPECT_EQ(points_field(app, 0, 2)->text_value(), "3.00");
    EXPECT_EQ(card(app, 0)->total_label->text(), "Total : 4 pt");
    EXPECT_EQ(shown(app), shown_fresh(app));
}

TEST_F(CardReuseTest, ReshapedCardsAreReplacedInPlaceAndRemovedOnesLeaveTheLayout) {
    const std::vector<gui::ExerciseCard*> before = app->cards;
    dialogs->expect_yes_no(true);
    app->delete_exercise(0);  // Beta, Gamma, Delta
    ASSERT_EQ(app->cards.size(), 3u);
    EXPECT_NE(app->cards[0], before[0]);
    EXPECT_NE(app->cards[1], before[1]);
    EXPECT_EQ(app->cards[2], before[2]);
    const QPointer<gui::ExerciseCard> removed = before[3];
    ASSERT_TRUE(removed);
    EXPECT_TRUE(removed->isHidden());
    EXPECT_EQ(card(app, 0)->title(), "EXERCICE 1");
    EXPECT_EQ(card(app, 0)->name_entry->text(), "Beta");
    expect_layout_order(app);
    EXPECT_EQ(shown(app), shown_fresh(app));
}

}  // namespace
}  // namespace notagrille::test
