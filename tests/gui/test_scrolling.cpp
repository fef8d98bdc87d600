// Wheel routing over the window's panels and the keyboard shortcuts, with the real window.
#include <qpa/qwindowsysteminterface.h>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QWindow>
#include <functional>

#include "core/storage/storage.h"
#include "gui/exercise_card.h"
#include "gui/free_spin_box.h"
#include "gui/preview.h"
#include "gui/scrolled_frame.h"
#include "gui/tool_tip.h"
#include "gui_fixture.h"

using namespace notagrille;
using notagrille::gui::FreeSpinBox;
using namespace notagrille::test;

namespace {

class ScrollTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        fill();
    }
    // Enough cards and a window small enough for both panels to scroll.
    void fill() {
        for (int i = 0; i < 4; ++i)
            app->add_exercise();
        window->resize(1300, 700);
        fire_delay(app, Delay::preview);  // the deferred refresh draws the preview
        // Each new card took the focus to its name: back to the title, at the top.
        title_entry(app)->setFocus(Qt::OtherFocusReason);
        exercise_area(app)->verticalScrollBar()->setValue(0);
    }

    // Sends a wheel event to the innermost widget at the centre of `over`, as the pointer would.
    // Returns whether the event was accepted.
    bool wheel_over(QWidget* over, QPoint angle, QPoint pixels = {},
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPoint global = over->mapToGlobal(over->rect().center());
        QWidget* target = window->childAt(window->mapFromGlobal(global));
        if (!target)
            target = window;
        const QPointF local = target->mapFromGlobal(QPointF(global));
        QWheelEvent event(local, QPointF(global), pixels, angle, Qt::NoButton, modifiers,
                          pixels.isNull() ? Qt::NoScrollPhase : Qt::ScrollUpdate, false);
        event.setAccepted(false);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    }

    // A wheel notch as the display server sends it: through the window system, so that Qt
    // handles it as a real one (a widget that takes the focus by wheel gets it before any
    // filter sees the event).
    void real_wheel_over(QWidget* over, QPoint angle) {
        QWindow* handle = window->windowHandle();
        const QPoint global = over->mapToGlobal(over->rect().center());
        QWindowSystemInterface::handleWheelEvent(handle, handle->mapFromGlobal(QPointF(global)),
                                                 QPointF(global), QPoint(), angle);
        QApplication::processEvents();
    }

    QScrollBar* area_bar() { return exercise_area(app)->verticalScrollBar(); }
    QScrollBar* preview_bar(Qt::Orientation o) {
        QGraphicsView* view = workbook_preview(app)->view();
        return o == Qt::Vertical ? view->verticalScrollBar() : view->horizontalScrollBar();
    }
    void show_tab(int index) {
        notebook(app)->setCurrentIndex(index);
        QApplication::processEvents();
    }
    FreeSpinBox* a_point_field() {
        for (auto* spin : cards(app).at(1)->findChildren<FreeSpinBox*>()) {
            if (spin != cards(app).at(1)->question_count_spin)
                return spin;
        }
        return nullptr;
    }
};

}  // namespace

TEST_F(ScrollTest, WheelOverACardFieldScrollsTheAreaAndKeepsTheValue) {
    FreeSpinBox* points = a_point_field();
    ASSERT_NE(points, nullptr);
    exercise_area(app)->ensureWidgetVisible(points);
    QApplication::processEvents();
    points->setFocus();
    const QString before = points->text_value();
    const int start = area_bar()->value();
    ASSERT_LT(start, area_bar()->maximum());
    EXPECT_TRUE(wheel_over(points, {0, -120}));
    EXPECT_EQ(points->text_value(), before);
    EXPECT_EQ(area_bar()->value(),
              std::min(area_bar()->maximum(), start + area_bar()->singleStep()));

    // The same over the exercise count spin box of a card and over a title entry.
    const int after_first = area_bar()->value();
    // A card's name entry that stands in the visible part of the area.
    QWidget* name_entry = nullptr;
    const QRect visible = exercise_area(app)->viewport()->rect();
    for (auto* card : cards(app)) {
        const QPoint centre = card->name_entry->mapTo(exercise_area(app)->viewport(),
                                                      card->name_entry->rect().center());
        if (visible.contains(centre)) {
            name_entry = card->name_entry;
            break;
        }
    }
    ASSERT_NE(name_entry, nullptr);
    EXPECT_TRUE(wheel_over(name_entry, {0, 120}));
    EXPECT_EQ(area_bar()->value(), std::max(0, after_first - area_bar()->singleStep()));
}

TEST_F(ScrollTest, WheelOverThePreviewScrollsItWhateverHasTheFocus) {
    show_tab(1);
    cards(app).at(0)->name_entry->setFocus();
    QScrollBar* vertical = preview_bar(Qt::Vertical);
    ASSERT_GT(vertical->maximum(), 0);
    EXPECT_TRUE(wheel_over(workbook_preview(app), {0, -240}));
    EXPECT_EQ(vertical->value(), std::min(vertical->maximum(), 2 * vertical->singleStep()));
    EXPECT_EQ(area_bar()->value(), 0);
}

TEST_F(ScrollTest, ShiftWheelIsHorizontalInThePreviewAndVerticalInTheArea) {
    show_tab(1);
    QScrollBar* horizontal = preview_bar(Qt::Horizontal);
    ASSERT_GT(horizontal->maximum(), 0);
    // Both ways Qt may report it: the delta in y with Shift held, or already moved to x.
    EXPECT_TRUE(wheel_over(workbook_preview(app), {0, -120}, {}, Qt::ShiftModifier));
    EXPECT_EQ(horizontal->value(), horizontal->singleStep());
    EXPECT_TRUE(wheel_over(workbook_preview(app), {-120, 0}, {}, Qt::ShiftModifier));
    EXPECT_EQ(horizontal->value(), 2 * horizontal->singleStep());
    EXPECT_EQ(preview_bar(Qt::Vertical)->value(), 0);

    EXPECT_TRUE(wheel_over(exercise_area(app), {0, -120}, {}, Qt::ShiftModifier));
    EXPECT_EQ(area_bar()->value(), area_bar()->singleStep());
}

TEST_F(ScrollTest, TheHiddenPreviewLeavesTheStudentListItsWheel) {
    std::vector<Student> students;
    for (int i = 0; i < 80; ++i)
        students.emplace_back("NOM" + std::to_string(i), "Prénom");
    app->document().set_students(students);
    show_tab(0);
    ASSERT_NE(student_list(app), nullptr);
    QScrollBar* list_bar = student_list(app)->verticalScrollBar();
    ASSERT_GT(list_bar->maximum(), 0);
    EXPECT_FALSE(gui::_point_inside(
        workbook_preview(app), student_list(app)->mapToGlobal(student_list(app)->rect().center())));
    wheel_over(student_list(app)->viewport(), {0, -120});
    EXPECT_GT(list_bar->value(), 0);
    EXPECT_EQ(preview_bar(Qt::Vertical)->value(), 0);
    EXPECT_EQ(area_bar()->value(), 0);
}

TEST_F(ScrollTest, TouchpadScrollsByPixels) {
    // A purely horizontal swipe over the exercise area scrolls nothing and stops there.
    EXPECT_TRUE(wheel_over(exercise_area(app), {-40, 0}, {-30, 0}));
    EXPECT_EQ(area_bar()->value(), 0);
    // A vertical one scrolls the area by its pixels, against the fingers' motion.
    EXPECT_TRUE(wheel_over(exercise_area(app), {0, -40}, {7, -25}));
    EXPECT_EQ(area_bar()->value(), 25);

    show_tab(1);
    EXPECT_TRUE(wheel_over(workbook_preview(app), {-40, -40}, {-15, -10}));
    EXPECT_EQ(preview_bar(Qt::Horizontal)->value(), 15);
    EXPECT_EQ(preview_bar(Qt::Vertical)->value(), 10);
}

// Whole notches scroll as many steps; parts of a notch add up until they make one, so that half
// a notch never scrolls more than a whole one. The same in the exercise area and the preview.
TEST_F(ScrollTest, PartsOfANotchAddUpToWholeSteps) {
    struct Case {
        const char* name;
        std::vector<int> deltas;
        int first_units;  // _wheel_units of the first delta alone
        int steps;        // the distance scrolled, in single steps (negative: up)
    };
    const Case cases[] = {
        {"120", {120}, -1, -1},
        {"-240", {-240}, 2, 2},
        {"60", {60}, 0, 0},
        {"15", {15}, 0, 0},
        {"-1", {-1}, 0, 0},
        {"eight 15", {15, 15, 15, 15, 15, 15, 15, 15}, 0, -1},
        {"60, then -60 twice", {60, -60, -60}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gui::_wheel_units(c.deltas.front()), c.first_units);
        start();
        fill();
        show_tab(1);
        for (QScrollBar* bar : {area_bar(), preview_bar(Qt::Vertical)}) {
            QWidget* panel = bar == area_bar() ? static_cast<QWidget*>(exercise_area(app))
                                               : workbook_preview(app);
            ASSERT_GT(bar->maximum(), 4 * bar->singleStep());
            const int start = bar->maximum() / 2;
            bar->setValue(start);
            for (int delta : c.deltas)
                EXPECT_TRUE(wheel_over(panel, {0, delta}));
            EXPECT_EQ(bar->value() - start, c.steps * bar->singleStep())
                << panel->metaObject()->className();
        }
    }
}

// A sideways tilt of the wheel (no Shift) scrolls the preview sideways and never the cards down.
TEST_F(ScrollTest, TiltScrollsSideways) {
    show_tab(1);
    EXPECT_TRUE(wheel_over(exercise_area(app), {-120, 0}));
    EXPECT_EQ(area_bar()->value(), 0);
    QScrollBar* horizontal = preview_bar(Qt::Horizontal);
    EXPECT_TRUE(wheel_over(workbook_preview(app), {-120, 0}));
    EXPECT_EQ(horizontal->value(), horizontal->singleStep());
    EXPECT_EQ(preview_bar(Qt::Vertical)->value(), 0);
}

// A selector changes with the wheel only while it has the keyboard focus.
TEST_F(ScrollTest, SelectorsTakeTheWheelOnlyWithTheFocus) {
    window->activateWindow();
    QApplication::setActiveWindow(window);
    title_entry(app)->setFocus();
    for (QComboBox* selector : {palette_combo(app), export_format_combo(app)}) {
        SCOPED_TRACE(selector->accessibleName().toStdString());
        const QString before = selector->currentText();
        EXPECT_TRUE(wheel_over(selector, {0, -120}));
        EXPECT_EQ(selector->currentText(), before);

        selector->setFocus();
        wheel_over(selector, {0, -120});
        EXPECT_NE(selector->currentText(), before);
    }
    EXPECT_EQ(app->project().palette, "bleu_clair");  // the palette chosen with the wheel only
}

// A real wheel notch over a selector or a spin box while the teacher types the title changes
// nothing and takes no focus; over a card's field it scrolls the cards as before.
TEST_F(ScrollTest, ARealNotchInPassingChangesNoControl) {
    window->activateWindow();
    QApplication::setActiveWindow(window);
    title_entry(app)->setFocus();
    ASSERT_TRUE(process_events_until([&] { return title_entry(app)->hasFocus(); }));
    const notagrille::Mapping project_before = notagrille::to_dict(app->project());
    const bool modified_before = app->is_modified();
    const auto text_of = [](QWidget* w) {
        if (auto* combo = qobject_cast<QComboBox*>(w))
            return combo->currentText();
        return qobject_cast<FreeSpinBox*>(w)->text_value();
    };
    for (QWidget* control : std::initializer_list<QWidget*>{
             palette_combo(app), export_format_combo(app), mark_step_combo(app),
             exercise_count_spin(app), mark_out_of_spin(app), student_count_spin(app)}) {
        SCOPED_TRACE(control->accessibleName().toStdString());
        ASSERT_TRUE(control->isVisible());
        const QString before = text_of(control);
        for (const int notch : {-120, -120, 120})
            real_wheel_over(control, {0, notch});
        EXPECT_EQ(text_of(control), before);
        EXPECT_TRUE(title_entry(app)->hasFocus());
    }
    fire_delays(app);  // an edit made in passing would now be recorded
    EXPECT_EQ(notagrille::to_dict(app->project()), project_before);
    EXPECT_EQ(app->is_modified(), modified_before);

    FreeSpinBox* points = a_point_field();
    ASSERT_NE(points, nullptr);
    exercise_area(app)->ensureWidgetVisible(points);
    QApplication::processEvents();
    const QString before = points->text_value();
    const int start = area_bar()->value();
    ASSERT_LT(start, area_bar()->maximum());
    real_wheel_over(points, {0, -120});
    EXPECT_EQ(points->text_value(), before);
    EXPECT_EQ(area_bar()->value(),
              std::min(area_bar()->maximum(), start + area_bar()->singleStep()));
    EXPECT_TRUE(title_entry(app)->hasFocus());
    EXPECT_EQ(notagrille::to_dict(app->project()), project_before);
}

// A tool tip shown over a card's button goes away when the cards scroll under it.
TEST_F(ScrollTest, ToolTipLeavesWhenTheCardsScroll) {
    QPushButton* up = cards(app).at(0)->findChildren<QPushButton*>().front();
    auto* tip = up->findChild<gui::ToolTip*>();
    ASSERT_NE(tip, nullptr);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(up, &enter);
    ASSERT_TRUE(process_events_until([&] { return tip->window() != nullptr; }));
    EXPECT_TRUE(wheel_over(exercise_area(app), {0, -120}));
    EXPECT_EQ(tip->window(), nullptr);
}

TEST_F(ScrollTest, WheelElsewhereIsLeftToTheWidget) {
    EXPECT_FALSE(wheel_over(status_label(app), {0, -120}));
    EXPECT_EQ(area_bar()->value(), 0);
}

TEST(ScrollGeometry, PointInsideAndDescendant) {
    QWidget top;
    top.resize(200, 100);
    auto* child = new QWidget(&top);
    child->setGeometry(50, 20, 40, 30);
    auto* grandchild = new QWidget(child);
    EXPECT_FALSE(gui::_point_inside(child, top.mapToGlobal(QPoint(60, 30))));  // not shown yet
    top.show();
    QApplication::processEvents();
    const QPoint origin = child->mapToGlobal(QPoint(0, 0));
    EXPECT_TRUE(gui::_point_inside(child, origin));
    EXPECT_TRUE(gui::_point_inside(child, origin + QPoint(39, 29)));
    EXPECT_FALSE(gui::_point_inside(child, origin + QPoint(40, 29)));
    EXPECT_FALSE(gui::_point_inside(child, origin + QPoint(39, 30)));
    EXPECT_FALSE(gui::_point_inside(child, QPoint(-1, -1)));
    EXPECT_FALSE(gui::_point_inside(nullptr, origin));
    child->hide();
    EXPECT_FALSE(gui::_point_inside(child, origin));

    EXPECT_TRUE(gui::_is_descendant(grandchild, &top));
    EXPECT_TRUE(gui::_is_descendant(child, child));
    EXPECT_FALSE(gui::_is_descendant(&top, child));
    EXPECT_FALSE(gui::_is_descendant(nullptr, &top));
    EXPECT_FALSE(gui::_is_descendant(child, nullptr));
}

// ---- shortcuts ----------------------------------------------------------------------------

namespace {

struct ShortcutCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::function<void(AppTest&, gui::NotagrilleApp*, test::ScriptedDialogs&)> arrange;
    std::function<void(gui::NotagrilleApp*, test::ScriptedDialogs&)> check;
};

}  // namespace

class ShortcutTest : public AppTest {
  public:
    void edit_title_and_commit(const QString& text) {
        title_entry(app)->setText(text);
        fire_delays(app);
    }
};

TEST_F(ShortcutTest, EachShortcutRunsItsCommandFromATextField) {
    const auto dialog_kind = [](const char* kind) {
        return [kind](gui::NotagrilleApp*, test::ScriptedDialogs& d) {
            ASSERT_FALSE(d.calls.empty()) << kind;
            EXPECT_EQ(d.last().kind, kind);
        };
    };
    const auto title_is = [](const char* title) {
        return [title](gui::NotagrilleApp* a, test::ScriptedDialogs&) {
            EXPECT_EQ(a->project().title, title);
            EXPECT_EQ(title_entry(a)->text(), QString::fromUtf8(title));
        };
    };
    const auto five_exercises = [](gui::NotagrilleApp* a, test::ScriptedDialogs&) {
        EXPECT_EQ(a->project().exercises.size(), 5u);
    };
    const std::vector<ShortcutCase> cases = {
        {"Ctrl+N", Qt::Key_N, Qt::ControlModifier,
         [](AppTest&, gui::NotagrilleApp* a, test::ScriptedDialogs& d) {
             title_entry(a)->setText(QStringLiteral("Modifié"));
             d.expect_yes_no_cancel(std::nullopt);
         },
         dialog_kind("yes_no_cancel")},
        {"Ctrl+O", Qt::Key_O, Qt::ControlModifier,
         [](AppTest&, gui::NotagrilleApp*, test::ScriptedDialogs& d) {
             d.expect_open_file(QString());
         },
         dialog_kind("open_file")},
        {"Ctrl+S", Qt::Key_S, Qt::ControlModifier,
         [](AppTest&, gui::NotagrilleApp*, test::ScriptedDialogs& d) {
             d.expect_save_file(QString());
         },
         dialog_kind("save_file")},
        {"Ctrl+E", Qt::Key_E, Qt::ControlModifier,
         [](AppTest&, gui::NotagrilleApp*, test::ScriptedDialogs& d) {
             d.expect_save_file(QString());
         },
         dialog_kind("save_file")},
        {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier,
         [](AppTest& t, gui::NotagrilleApp*, test::ScriptedDialogs&) {
             static_cast<ShortcutTest&>(t).edit_title_and_commit(QStringLiteral("Devoir 2"));
         },
         title_is("Tableau de correction")},
        {"Ctrl+Y", Qt::Key_Y, Qt::ControlModifier,
         [](AppTest& t, gui::NotagrilleApp* a, test::ScriptedDialogs&) {
             static_cast<ShortcutTest&>(t).edit_title_and_commit(QStringLiteral("Devoir 2"));
             a->undo();
         },
         title_is("Devoir 2")},
        {"Ctrl+Shift+Z", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier,
         [](AppTest& t, gui::NotagrilleApp* a, test::ScriptedDialogs&) {
             static_cast<ShortcutTest&>(t).edit_title_and_commit(QStringLiteral("Devoir 2"));
             a->undo();
         },
         title_is("Devoir 2")},
        {"Ctrl++", Qt::Key_Plus, Qt::ControlModifier, nullptr, five_exercises},
        {"Ctrl+Shift++", Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, nullptr,
         five_exercises},
        {"Ctrl+=", Qt::Key_Equal, Qt::ControlModifier, nullptr, five_exercises},
    };
    for (const ShortcutCase& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        dialogs->calls.clear();
        if (c.arrange)
            c.arrange(*this, app, *dialogs);
        const QString title_before = title_entry(app)->text();
        press_in_title_field(c.key, c.modifiers);
        c.check(app, *dialogs);
        EXPECT_TRUE(dialogs->script.empty());
        dialogs->script.clear();
        if (c.key != Qt::Key_Z && c.key != Qt::Key_Y) {
            EXPECT_EQ(title_entry(app)->text(), title_before) << "the key reached the field";
        }
    }
}
