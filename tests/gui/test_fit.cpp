// The window on the screens teachers have: every control of the cards whole at the default
// geometry, the right pane narrowed at will, the status line cut with "…", message boxes with
// their normal look, long texts shown from their beginning.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QToolTip>
#include <numeric>
#include <tuple>

#include "card_helpers.h"
#include "gui/elided_label.h"
#include "gui/scrolled_frame.h"
#include "gui/theme.h"
#include "gui_fixture.h"

namespace notagrille::test {
namespace {

// Two cards: one with a question split into sub-questions, one of ordinary rows.
Project school_project() {
    Project project = Project::default_project();
    project.title = "Évaluation de géométrie et calcul littéral pour la classe de 4e B";
    project.exercises = {
        exercise("Géométrie dans l'espace", {{"Q1", 1, false},
                                             {"Q2a", 0.5, true},
                                             {"Q2b", 0.5, true},
                                             {"Q2c", 0.75, true},
                                             {"Q3", 2, false}}),
        exercise("EXERCICE 2", questions(3)),
    };
    return project;
}

// The same with the ready list for mathematics, every question tagged with two competences.
Project tagged(Project project) {
    project.competences = mathematics_competences();
    for (Exercise& e : project.exercises) {
        for (Question& q : e.questions)
            q.competences = {"RA", "CA"};
    }
    return project;
}

const QSize SCREENS[] = {{1366, 768}, {1280, 800}, {1024, 700}, {2560, 1440}};

QString size_name(QSize size) {
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// The part of the widget that shows in the window: clipped by every widget around it.
QRect shown_part(const QWidget* widget, const QWidget* window) {
    QRect part(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget* p = widget->parentWidget(); p && p != window; p = p->parentWidget())
        part &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
    return part & window->rect();
}

class FitTest : public AppTest {
  protected:
    void show_on(QSize screen) {
        window->resize(gui::adaptive_geometry(screen).frame.size());
        QApplication::processEvents();
    }
    QSplitter* body() const { return window->findChild<QSplitter*>(); }
    // The controls of the cards that the view cuts sideways, or that are narrower than they ask
    // to be (a cut or elided text).
    QStringList cut_controls() const {
        QStringList cut;
        const QWidget* viewport = exercise_area(app)->viewport();
        for (gui::ExerciseCard* c : cards(app)) {
            for (QWidget* w : c->findChildren<QWidget*>()) {
                const bool whole = qobject_cast<QPushButton*>(w) || qobject_cast<QLabel*>(w);
                if (!w->isVisible() ||
                    !(whole || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QLineEdit*>(w)))
                    continue;
                const int left = w->mapTo(viewport, QPoint(0, 0)).x();
                const bool squeezed = whole && w->width() < w->sizeHint().width();
                if (left < 0 || left + w->width() > viewport->width() || squeezed) {
                    cut << QStringLiteral("%1 « %2 »")
                               .arg(c->title(), w->accessibleName().isEmpty()
                                                    ? w->property("text").toString()
                                                    : w->accessibleName());
                }
            }
        }
        return cut;
    }
};

}  // namespace

// On the screens of the school laptops and larger, the cards fit the exercise area: every
// button, label and field whole, no sideways scrolling, ordinary and sub-question rows alike.
TEST_F(FitTest, EveryControlOfTheCardsIsWholeAtTheDefaultGeometry) {
    for (const bool with_tags : {false, true}) {
        SCOPED_TRACE(with_tags ? "tags" : "no tags");
        open_through_dialog(app, *dialogs, home.path(),
                            with_tags ? tagged(school_project()) : school_project());
        for (const QSize screen : SCREENS) {
            SCOPED_TRACE(size_name(screen).toStdString());
            show_on(screen);
            EXPECT_FALSE(exercise_area(app)->horizontalScrollBar()->isVisible());
            EXPECT_EQ(cut_controls(), QStringList());
        }
    }
}

// The divider gives the left pane room down to a narrow right pane (the preview's summary wraps);
// made narrower than the default, the exercise area scrolls sideways to reach every control.
TEST_F(FitTest, TheDividerMovesBothWaysAndTheCardsScrollSidewaysOnlyWhenNarrowed) {
    open_through_dialog(app, *dialogs, home.path(), school_project());
    show_on({1366, 768});
    notebook(app)->setCurrentIndex(1);
    const int total = body()->sizes()[0] + body()->sizes()[1];
    body()->setSizes({total, 0});
    QApplication::processEvents();
    EXPECT_LE(body()->sizes()[1], 360);
    EXPECT_GT(preview_summary(app)->height(), preview_summary(app)->fontMetrics().height() * 3 / 2)
        << "the summary wraps";
    EXPECT_FALSE(exercise_area(app)->horizontalScrollBar()->isVisible());

    body()->setSizes({0, total});
    QApplication::processEvents();
    QScrollBar* sideways = exercise_area(app)->horizontalScrollBar();
    if (!sideways->isVisible()) {
        // The panel above the cards keeps the pane wide enough for every card control.
        EXPECT_EQ(cut_controls(), QStringList());
        return;
    }
    sideways->setValue(sideways->maximum());
    QPushButton* remove =
        named<QPushButton>(card(app, 1), "Supprimer la question 1 de l'exercice 2");
    ASSERT_NE(remove, nullptr);
    EXPECT_GE(remove->width(), remove->sizeHint().width());
    EXPECT_LE(remove->mapTo(exercise_area(app)->viewport(), QPoint(remove->width(), 0)).x(),
              exercise_area(app)->viewport()->width());
}

// A long status is cut with "…" before the export group, and its tool tip holds all of it.
TEST_F(FitTest, TheStatusLineIsCutWithAnEllipsisAndShownWholeInItsToolTip) {
    const std::string name = "Évaluation_géométrie_et_calcul_littéral_pour_la_classe_de_4e.ng.json";
    open_through_dialog(app, *dialogs, home.path(), school_project(), name);
    ASSERT_TRUE(app->save_project());
    auto* status = static_cast<gui::ElidedLabel*>(status_label(app));
    const QString whole = QStringLiteral("Projet enregistré : ") + QString::fromStdString(name);
    for (const QSize screen : {QSize(1024, 700), QSize(2560, 1440)}) {
        SCOPED_TRACE(size_name(screen).toStdString());
        show_on(screen);
        EXPECT_EQ(status->text(), whole);
        const bool fits =
            status->fontMetrics().horizontalAdvance(whole) <= status->contentsRect().width();
        EXPECT_EQ(status->shown_text() == whole, fits);
        if (!fits) {
            EXPECT_TRUE(status->shown_text().endsWith(QStringLiteral("…")));
        }
        QToolTip::hideText();
        process_events_until([] { return !QToolTip::isVisible(); });  // it fades out
        const QPoint inside(10, status->height() / 2);
        QHelpEvent hover(QEvent::ToolTip, inside, status->mapToGlobal(inside));
        QApplication::sendEvent(status, &hover);
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), fits ? QString() : whole);
        const QWidget* format = named<QComboBox>(window, "Format");
        EXPECT_LT(status->mapTo(window, QPoint(status->width(), 0)).x(),
                  format->mapTo(window, QPoint(0, 0)).x());
    }
}

// Message boxes keep their own look: no label background of the window's panels, a margin on
// the right of the text.
TEST_F(FitTest, MessageBoxesKeepTheirOwnLook) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Limite atteinte"),
                    QStringLiteral("Le projet est limité à 40 exercices."), QMessageBox::Ok,
                    window);
    box.show();
    QApplication::processEvents();
    const QImage image = box.grab().toImage();
    const QColor dialog = image.pixelColor(2, 2);
    for (QLabel* label : box.findChildren<QLabel*>()) {
        if (!label->isVisible())
            continue;
        const QPoint corner = label->mapTo(&box, QPoint(0, 0));
        EXPECT_EQ(image.pixelColor(corner), dialog) << label->objectName().toStdString();
        if (!label->text().isEmpty()) {
            EXPECT_GE(label->contentsMargins().right(), 8);
            EXPECT_GE(box.width() - (corner.x() + label->width()), 8);
        }
    }
    EXPECT_NE(dialog, gui::color(QStringLiteral("surface")));
}

// Maximised on a 1366 × 768 laptop (its title bar takes about 28 pixels) the exercise area
// shows question rows of the first card whole, under the card's own heading: eight with the
// 9 pt font of a bare X11 desktop, six with an 11 pt desktop font; the same with six
// competences, each row showing its tags.
TEST_F(FitTest, ALaptopScreenShowsSixQuestionRows) {
    Project plain = school_project();
    plain.exercises[0] = exercise("Géométrie", questions(10));
    const QFont desktop = QApplication::font();
    for (const auto& [points, at_least, with_tags] :
         {std::tuple{9, 8, false}, std::tuple{11, 6, false}, std::tuple{9, 8, true},
          std::tuple{11, 6, true}}) {
        SCOPED_TRACE(points);
        SCOPED_TRACE(with_tags ? "tags" : "no tags");
        const Project project = with_tags ? tagged(plain) : plain;
        QFont font = desktop;
        font.setPointSize(points);
        QApplication::setFont(font);
        start();
        open_through_dialog(app, *dialogs, home.path(), project);
        window->resize(1366, 740);
        QApplication::processEvents();
        wait_for_cards(app);
        const QRect view = exercise_area(app)->viewport()->rect();
        int whole_rows = 0;
        for (int q = 0; q < 10; ++q) {
            const QWidget* label = card(app, 0)->control({gui::CardControl::question_label, q});
            ASSERT_NE(label, nullptr);
            const QRect place(label->mapTo(exercise_area(app)->viewport(), QPoint(0, 0)),
                              label->size());
            whole_rows += view.contains(place) ? 1 : 0;
        }
        const std::string tags = with_tags ? "_tags" : "";
        RecordProperty("question_rows_at_" + std::to_string(points) + "pt" + tags, whole_rows);
        EXPECT_GE(whole_rows, at_least);
        EXPECT_FALSE(window->findChild<QScrollArea*>("window_scroll")
                         ->verticalScrollBar()
                         ->isVisible());  // the window itself needs no scrolling there
        screenshot("laptop_1366x768_maximised_" + std::to_string(points) + "pt" + tags, 1366, 740);
    }
    QApplication::setFont(desktop);
    start();
}

// A 1366 × 768 screen at a 1.5 scale factor leaves 910 × 512 pixels: the window scrolls as a
// whole, every control can be brought into view, and no two controls overlap.
TEST_F(FitTest, AScaledLaptopScreenKeepsEveryControlWithinReach) {
    open_through_dialog(app, *dialogs, home.path(), school_project());
    window->setMinimumSize(0, 0);  // the window's minimum on that screen, which is smaller
    window->resize(910, 512);
    QApplication::processEvents();
    wait_for_cards(app);
    auto* window_scroll = window->findChild<QScrollArea*>("window_scroll");
    ASSERT_NE(window_scroll, nullptr);
    // Each tab, then the first one again: the Résultats tab folds the editing pane away, and the
    // window must make room for it again on the way back.
    std::vector<int> tabs(std::size_t(notebook(app)->count()));
    std::iota(tabs.begin(), tabs.end(), 0);
    tabs.push_back(0);
    for (const int tab : tabs) {
        notebook(app)->setCurrentIndex(tab);
        QApplication::processEvents();
        SCOPED_TRACE(notebook(app)->tabText(tab).toStdString());
        // Never squeezed below what its rows need: the window scrolls instead.
        const QWidget* pane = window->findChild<QWidget*>("editing_pane");
        if (pane->isVisible()) {
            EXPECT_GE(pane->height(), pane->minimumSizeHint().height());
        }
        std::vector<QWidget*> controls;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                 qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w);
            // Parts of another control (a spin box's field, a tab bar's scroll arrows) excepted.
            QWidget* parent = w->parentWidget();
            const bool part =
                qobject_cast<QAbstractSpinBox*>(parent) || parent->inherits("QTabBar");
            if (control && w->isVisible() && !part)
                controls.push_back(w);
        }
        // Nothing overlaps where the window opens.
        for (std::size_t i = 0; i < controls.size(); ++i) {
            for (std::size_t j = i + 1; j < controls.size(); ++j) {
                EXPECT_FALSE(
                    shown_part(controls[i], window).intersects(shown_part(controls[j], window)))
                    << controls[i]->accessibleName().toStdString() << " / "
                    << controls[j]->accessibleName().toStdString();
            }
        }
        for (QWidget* w : controls) {
            // Brought into view as the focus does it: the cards' area, then the window.
            if (gui::_is_descendant(w, exercise_area(app)))
                exercise_area(app)->show_whole(w, 0);
            const QPoint centre = w->mapTo(window_scroll->widget(), w->rect().center());
            window_scroll->ensureVisible(centre.x(), centre.y(), w->width() / 2 + 1,
                                         w->height() / 2 + 1);
            QApplication::processEvents();
            // Whole, give or take the pixel of a frame's edge.
            const QRect shown = shown_part(w, window);
            EXPECT_GE(shown.width(), w->width() - 2) << w->accessibleName().toStdString();
            EXPECT_GE(shown.height(), w->height() - 2) << w->accessibleName().toStdString();
        }
        window_scroll->verticalScrollBar()->setValue(0);
        exercise_area(app)->verticalScrollBar()->setValue(0);
        QApplication::processEvents();
    }
    notebook(app)->setCurrentIndex(0);
    window_scroll->verticalScrollBar()->setValue(0);
    window_scroll->horizontalScrollBar()->setValue(0);
    screenshot("scaled_1366x768_at_1.5", 910, 512);
}

// A long title, exercise name or label shows its beginning after loading, undo and redo.
TEST_F(FitTest, LongTextsShowTheirBeginning) {
    Project project = school_project();
    project.exercises[0].name = "Géométrie dans l'espace : sections de solides et patrons";
    project.exercises[0].questions[0].label = "Question de synthèse sur les sections";
    open_through_dialog(app, *dialogs, home.path(), project);
    show_on({1366, 768});
    const auto expect_beginnings = [&](const char* when, bool title = true) {
        SCOPED_TRACE(when);
        if (title) {
            EXPECT_EQ(title_entry(app)->cursorPosition(), 0);
        }
        EXPECT_EQ(card(app, 0)->name_entry->cursorPosition(), 0);
        EXPECT_EQ(label_field(app, 0, 0)->cursorPosition(), 0);
    };
    expect_beginnings("loaded");
    title_entry(app)->end(false);
    QTest::keyClicks(title_entry(app), " (rattrapage)");
    card(app, 0)->name_entry->setText(QString::fromStdString(project.exercises[0].name) + "!");
    fire_delays(app);
    // Undo takes back the name alone: the title keeps its cursor where the teacher left it.
    app->undo();
    expect_beginnings("the name undone", false);
    app->undo();
    expect_beginnings("the title undone");
    app->redo();
    app->redo();
    expect_beginnings("redone", false);
}

TEST_F(Screenshots, ScreenSizes) {
    open_through_dialog(app, *dialogs, home.path(), school_project());
    for (const QSize screen : SCREENS) {
        const QSize window_size = gui::adaptive_geometry(screen).frame.size();
        const std::string name = "screen_" + size_name(screen).toStdString();
        screenshot(name, window_size.width(), window_size.height());
        // The sub-question rows, further down.
        exercise_area(app)->verticalScrollBar()->setValue(260);
        screenshot(name + "_scrolled", window_size.width(), window_size.height());
        exercise_area(app)->verticalScrollBar()->setValue(0);
    }
}

}  // namespace notagrille::test

namespace notagrille::test {

TEST_F(Screenshots, MessageBoxAndLongStatus) {
    const std::string long_name =
        "Évaluation_géométrie_et_calcul_littéral_pour_la_classe_de_4e_B.ng.json";
    open_through_dialog(app, *dialogs, home.path(), school_project(), long_name);
    app->save_project();
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Limite atteinte"),
                    QStringLiteral("Le projet est limité à 40 exercices."), QMessageBox::Ok,
                    window);
    box.show();
    QApplication::processEvents();
    if (!screenshot_folder().empty())
        box.grab().save(QString::fromStdString(screenshot_folder() + "/message_box.png"));
    screenshot("long_status", 1050, 700);
}

}  // namespace notagrille::test
