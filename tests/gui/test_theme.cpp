// Theme, window geometry, wheel steps, the scrolled container and the tool tip.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "gui/scrolled_frame.h"
#include "gui/theme.h"
#include "gui/tool_tip.h"
#include "gui_fixture.h"

using namespace notagrille::gui;
using notagrille::test::AppTest;

TEST(AdaptiveGeometry, FitsTheWindowToTheScreen) {
    struct Case {
        QSize screen;
        QRect frame;
        QSize minimum;
    };
    const Case cases[] = {
        {{1920, 1080}, {210, 50, 1500, 928}, {1050, 700}},
        {{1440, 900}, {86, 42, 1267, 774}, {1050, 700}},
        {{2560, 1440}, {530, 166, 1500, 940}, {1050, 700}},
        {{1024, 768}, {0, 22, 1050, 700}, {1024, 700}},  // wider than the screen
        {{800, 600}, {0, 0, 1050, 700}, {800, 600}},
    };
    for (const Case& c : cases) {
        const WindowGeometry geometry = adaptive_geometry(c.screen);
        EXPECT_EQ(geometry.frame, c.frame) << c.screen.width() << "x" << c.screen.height();
        EXPECT_EQ(geometry.minimum, c.minimum) << c.screen.width() << "x" << c.screen.height();
    }
}

TEST(Theme, ColoursAreHashAndSixUpperCaseDigits) {
    ASSERT_EQ(COLORS().size(), 14u);
    const QRegularExpression form(QStringLiteral("^#[0-9A-F]{6}$"));
    for (const auto& [key, value] : COLORS()) {
        EXPECT_TRUE(form.match(value).hasMatch()) << key.toStdString();
    }
    EXPECT_EQ(COLORS().at("primary"), QStringLiteral("#2563EB"));
    EXPECT_EQ(COLORS().at("danger_soft"), QStringLiteral("#FFF1F0"));
}

TEST(Theme, StylesheetCoversEveryNamedStyle) {
    const QString sheet = application_stylesheet();
    EXPECT_FALSE(sheet.contains(QLatin1Char('@'))) << "a colour key was left unreplaced";
    for (const char* style : {"App.TFrame",         "Surface.TFrame",
                              "Subquestion.TFrame", "Toolbar.TFrame",
                              "Footer.TFrame",      "Surface.TLabel",
                              "Muted.TLabel",       "SurfaceMuted.TLabel",
                              "Subquestion.TLabel", "SubquestionError.TLabel",
                              "Error.TLabel",       "Status.TLabel",
                              "Success.TLabel",     "Title.TLabel",
                              "Section.TLabel",     "Badge.TLabel",
                              "Total.TLabel",       "Drop.TLabel",
                              "Card.TLabelframe",   "Panel.TLabelframe",
                              "Primary.TButton",    "Secondary.TButton",
                              "Tool.TButton",       "Danger.TButton",
                              "Invalid.TEntry",     "Invalid.TSpinbox",
                              "TNotebook"}) {
        EXPECT_TRUE(sheet.contains(QStringLiteral("[styleName=\"%1\"]").arg(style))) << style;
    }
    // A few settings whose loss would be visible at once.
    for (const char* rule :
         {"QPushButton[styleName=\"Primary.TButton\"] { background: #2563EB; color: white;",
          "QPushButton[styleName=\"Primary.TButton\"]:hover { background: #1D4ED8; }",
          "QPushButton[styleName=\"Primary.TButton\"]:disabled { background: #AFC5F5; "
          "color: #F5F7FB; }",
          "QPushButton[styleName=\"Danger.TButton\"]:hover { background: #FFE3E0; }",
          "QPushButton:disabled { background: #F8FAFC; color: #A0AEC0; }",
          "QPushButton:pressed { background: #EFF6FF; }",
          "QLineEdit:focus, QAbstractSpinBox:focus, QComboBox:focus { border-color: #2563EB; }",
          "QAbstractSpinBox[styleName=\"Invalid.TSpinbox\"] { background: #FFF1F0; "
          "border-color: #C2413A; }",
          "QTabBar::tab:selected { background: #FFFFFF; color: #2563EB; }",
          "QTreeView::item:selected { background: #EFF6FF; color: #172033; }",
          "QLabel[styleName=\"Title.TLabel\"] { background: #F5F7FB; color: #172033; font: bold "
          "22pt; }"}) {
        EXPECT_TRUE(sheet.contains(QString::fromUtf8(rule))) << rule;
    }
    // State rules come after the base rule they refine: the stylesheet's last rule wins.
    EXPECT_LT(sheet.indexOf(QStringLiteral("QPushButton:hover")),
              sheet.indexOf(QStringLiteral("QPushButton:pressed")));
    EXPECT_LT(sheet.indexOf(QStringLiteral("QPushButton:pressed")),
              sheet.indexOf(QStringLiteral("QPushButton[styleName=\"Tool.TButton\"]")));
}

// The arrow images are compiled in: the stylesheet names no file, and building the theme
// writes nothing to the temporary folder (a killed program would leave it behind).
TEST(Theme, ArrowsComeFromTheProgramItself) {
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", temporary.path().toLocal8Bit());
    const QString sheet = application_stylesheet();
    configure_theme(nullptr);
    qputenv("TMPDIR", saved);
    EXPECT_TRUE(
        QDir(temporary.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

    const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
    QStringList images;
    for (const QRegularExpressionMatch& match : url.globalMatch(sheet))
        images << match.captured(1);
    ASSERT_EQ(images.size(), 3);
    const QColor ink = color(QStringLiteral("muted"));
    for (const QString& path : images) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(path.startsWith(QStringLiteral(":/")));
        const QImage image(path);
        ASSERT_EQ(image.size(), QSize(18, 10));
        EXPECT_EQ(image.pixelColor(9, 5).rgb(), ink.rgb());  // the middle of the triangle
        // Up points up: its wide side is at the bottom.
        const bool up = path.endsWith(QStringLiteral("up.png"));
        EXPECT_GT(image.pixelColor(2, up ? 9 : 0).alpha(), 200);
        EXPECT_EQ(image.pixelColor(2, up ? 0 : 9).alpha(), 0);
    }
}

TEST_F(AppTest, ThemeIsInstalledBeforeTheWidgets) {
    EXPECT_EQ(qApp->styleSheet(), application_stylesheet());
    EXPECT_EQ(QApplication::font().pointSize(), 11);
    EXPECT_EQ(window->palette().color(QPalette::Window), color(QStringLiteral("background")));
    // The stylesheet reaches the widgets through their named style.
    QPushButton* primary = app->add_exercise_button;
    EXPECT_EQ(primary->palette().color(QPalette::Button), color(QStringLiteral("primary")));
    set_style(app->title_entry, QStringLiteral("Invalid.TEntry"));
    EXPECT_EQ(app->title_entry->palette().color(QPalette::Base),
              color(QStringLiteral("danger_soft")));
    set_style(app->title_entry, QStringLiteral("TEntry"));
    EXPECT_EQ(app->title_entry->palette().color(QPalette::Base), color(QStringLiteral("surface")));
}

// Whole notches keep their count; parts of a notch add up, per direction, until they make one.
TEST(WheelUnits, CountsWholeNotchesAndAddsUpParts) {
    struct Case {
        std::vector<int> deltas;
        std::vector<int> units;  // after each delta
    };
    const Case cases[] = {
        {{120}, {-1}},
        {{-120}, {1}},
        {{-240}, {2}},
        {{180, 60}, {-1, -1}},  // the half notch left over completes with the next
        {{60}, {0}},
        {{15}, {0}},
        {{-1}, {0}},
        {{15, 15, 15, 15, 15, 15, 15, 15}, {0, 0, 0, 0, 0, 0, 0, -1}},
        {{-60, -60, -60}, {0, 1, 0}},
        {{60, -60, -60, 60}, {0, 0, 1, 0}},  // a change of direction drops the part left over
        {{0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        WheelSteps steps;
        std::vector<int> units;
        for (int delta : c.deltas)
            units.push_back(steps.units(delta));
        EXPECT_EQ(units, c.units) << testing::PrintToString(c.deltas);
        EXPECT_EQ(_wheel_units(c.deltas.front()), c.units.front());
    }
}

namespace {

// A scrolled frame holding a column of tall widgets.
struct FilledFrame {
    ScrolledFrame frame;
    FilledFrame(int rows, int content_width) {
        auto* layout = new QVBoxLayout(frame.content());
        for (int i = 0; i < rows; ++i) {
            auto* row = new QLabel(QStringLiteral("ligne %1").arg(i));
            row->setMinimumSize(content_width, 40);
            layout->addWidget(row);
        }
        frame.resize(300, 200);
        frame.show();
        QApplication::processEvents();
    }
};

}  // namespace

TEST(ScrolledFrame, ContentIsAsWideAsTheViewOrScrollsSidewaysWhenNarrower) {
    FilledFrame filled(30, 100);
    ScrolledFrame& frame = filled.frame;
    EXPECT_FALSE(frame.horizontalScrollBar()->isVisible());
    EXPECT_EQ(frame.content()->width(), frame.viewport()->width());
    EXPECT_EQ(frame.content()->contentsMargins(), QMargins(2, 2, 8, 8));
    EXPECT_EQ(style_of(&frame), QStringLiteral("App.TFrame"));
    EXPECT_EQ(style_of(frame.content()), QStringLiteral("App.TFrame"));
    frame.resize(500, 200);
    QApplication::processEvents();
    EXPECT_EQ(frame.content()->width(), frame.viewport()->width());

    QScrollBar* bar = frame.verticalScrollBar();
    frame.scroll_units(2);
    EXPECT_EQ(bar->value(), 2 * bar->singleStep());
    frame.scroll_pixels(-5);
    EXPECT_EQ(bar->value(), 2 * bar->singleStep() - 5);
    frame.scroll_units(-100);
    EXPECT_EQ(bar->value(), 0);

    QWheelEvent down(QPointF(20, 20), frame.mapToGlobal(QPoint(20, 20)), QPoint(), QPoint(0, -240),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(frame.viewport(), &down);
    EXPECT_EQ(bar->value(), 2 * bar->singleStep());

    // Content that cannot be as narrow as the view keeps its width and scrolls sideways.
    FilledFrame wide(30, 400);
    EXPECT_TRUE(wide.frame.horizontalScrollBar()->isVisible());
    EXPECT_GE(wide.frame.content()->width(), 400);
}

TEST(ToolTip, ShowsTheBubbleAfterTheDelayBelowTheWidget) {
    QWidget host;
    host.resize(200, 100);
    auto* button = new QPushButton(QStringLiteral("⧉"), &host);
    button->move(30, 20);
    host.show();
    auto* tip = new ToolTip(button, QStringLiteral("Dupliquer l'exercice"));

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(button, &enter);
    QTest::qWait(200);
    EXPECT_EQ(tip->window(), nullptr);
    QTest::qWait(450);
    ASSERT_NE(tip->window(), nullptr);
    auto* bubble = qobject_cast<QLabel*>(tip->window());
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->text(), QStringLiteral("Dupliquer l'exercice"));
    EXPECT_TRUE(bubble->isWindow());
    EXPECT_TRUE(bubble->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(bubble->pos(), button->mapToGlobal(QPoint(0, 0)) + QPoint(8, 28));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(tip->window(), nullptr);
}

TEST(ToolTip, LeavingOrDestroyingBeforeTheDelayShowsNothing) {
    QWidget host;
    auto* button = new QPushButton(QStringLiteral("↑"), &host);
    host.show();
    auto* tip = new ToolTip(button, QStringLiteral("Monter"));
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QApplication::sendEvent(button, &enter);
    QTest::qWait(100);
    QApplication::sendEvent(button, &leave);
    QTest::qWait(600);
    EXPECT_EQ(tip->window(), nullptr);

    // Shown, then the widget goes away: the bubble goes with it.
    QApplication::sendEvent(button, &enter);
    QTest::qWait(600);
    QPointer<QWidget> bubble = tip->window();
    ASSERT_FALSE(bubble.isNull());
    delete button;
    EXPECT_TRUE(bubble.isNull());

    // Destroyed while the timer runs: nothing shows later.
    auto* other = new QPushButton(QStringLiteral("↓"), &host);
    new ToolTip(other, QStringLiteral("Descendre"));
    QApplication::sendEvent(other, &enter);
    delete other;
    QTest::qWait(600);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* label = qobject_cast<QLabel*>(top);
        EXPECT_FALSE(label && label->text() == QStringLiteral("Descendre") && label->isVisible());
    }
}
