// Theme, window geometry, wheel steps, the scrolled container and the tool tip.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/model/palettes.h"
#include "gui/results_tab.h"
#include "gui/scrolled_frame.h"
#include "gui/theme.h"
#include "gui/tool_tip.h"
#include "gui_fixture.h"

using namespace notagrille::gui;
using namespace notagrille::test;

TEST(AdaptiveGeometry, FitsTheWindowToTheScreen) {
    struct Case {
        QSize screen;
        QRect frame;
        QSize minimum;
    };
    // The sizes fit 88% of the screen's width and 86% of its height, held between 1050 × 700 and
    // 1500 × 940. On 1440 × 900 that makes 1267 × 774, with x = (1440 - 1267) / 2 = 86 and y =
    // (900 - 774) / 3 = 42: centred across, but a third of the way down. Negative offsets become
    // 0, and the minimum size is cut to the screen, as 1024 and 800 × 600 show.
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

// A dialog keeps the size it wants where there is room, centred over its window; on a scaled
// laptop screen (1366 × 768 at 1.5 leaves 910 × 512) it is shorter and wholly on the screen.
TEST(AdaptiveGeometry, DialogsStayWholeOnTheScreen) {
    struct Case {
        QSize wanted;
        QRect available;
        QPoint centre;
        QRect placed;
    };
    // Width and height that the window manager's borders and title bar add. The placed rectangles
    // leave them out, so room for them is taken off the screen first: 512 - 30 = 482 high in the
    // second case. In the third, centring gives x = 880 - 260 = 620, pulled back to 910 - 520 - 8
    // = 382, and y = 500 - 150 = 350 becomes 512 - 300 - 30 = 182.
    const QSize frame(8, 30);
    const Case cases[] = {
        {{520, 624}, {0, 0, 1920, 1040}, {960, 520}, {700, 208, 520, 624}},
        {{520, 624}, {0, 0, 910, 512}, {455, 256}, {195, 0, 520, 482}},
        {{520, 300}, {0, 0, 910, 512}, {880, 500}, {382, 182, 520, 300}},  // window near a corner
        {{520, 300}, {100, 40, 910, 512}, {0, 0}, {100, 40, 520, 300}},  // a second screen's origin
        {{1200, 900}, {0, 0, 800, 600}, {400, 300}, {0, 0, 792, 570}},
    };
    for (const Case& c : cases) {
        const QRect placed = dialog_geometry(c.wanted, c.available, frame, c.centre);
        EXPECT_EQ(placed, c.placed) << c.available.width() << "x" << c.available.height();
        // Growing the rectangle to the right and down by the frame checks the decorated dialog,
        // not just its inside.
        EXPECT_TRUE(c.available.contains(placed.adjusted(0, 0, frame.width(), frame.height())));
    }
}

TEST(Theme, ColoursAreHashAndSixUpperCaseDigits) {
    const std::map<QString, QString>& light = colors_of(ColorScheme::Light);
    const std::map<QString, QString>& dark = colors_of(ColorScheme::Dark);
    const QRegularExpression form(QStringLiteral("^#[0-9A-F]{6}$"));
    for (const auto* table : {&light, &dark}) {
        for (const char* key : {"background", "surface", "surface_alt", "primary", "primary_hover",
                                "primary_soft", "text", "muted", "border", "border_strong",
                                "danger", "danger_soft", "success", "success_soft"})
            EXPECT_TRUE(table->count(QString::fromLatin1(key))) << key;
        for (const auto& [key, value] : *table)
            EXPECT_TRUE(form.match(value).hasMatch()) << key.toStdString();
    }
    // A std::map iterates in key order, so the two lists are equal exactly when both looks define
    // the same keys. A key present in one look only would make at() throw when the other look is
    // active.
    QStringList light_keys, dark_keys;
    for (const auto& entry : light)
        light_keys << entry.first;
    for (const auto& entry : dark)
        dark_keys << entry.first;
    EXPECT_EQ(light_keys, dark_keys);
    EXPECT_EQ(light.at("primary"), QStringLiteral("#2563EB"));
    EXPECT_EQ(light.at("danger_soft"), QStringLiteral("#FFF1F0"));
}

// Every text reads at 4.5:1 on each background it is drawn on, and focus borders, field
// borders and selected rows stand out at 3:1 from what surrounds them, in both looks.
TEST(Theme, ContrastOfEveryForegroundOnItsBackground) {
    // Known values check the formula before the table below relies on it. Black on white is (1 +
    // 0.05) / (0 + 0.05) = 21, the largest ratio there is; the two others fall just short of 4.5,
    // so a slightly generous formula would show.
    EXPECT_NEAR(contrast_ratio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrast_ratio(QColor("#777777"), Qt::white), 4.48, 0.01);
    EXPECT_NEAR(contrast_ratio(QColor("#64748B"), QColor("#F5F7FB")), 4.44, 0.01);

    constexpr double TEXT = 4.5, BORDER = 3.0;
    // The colours are keys looked up with at(), so a misspelt one throws instead of passing
    // unnoticed. The last field only serves the failure message, to say which part of the window
    // suffers.
    struct Pair {
        const char* foreground;
        const char* background;
        double minimum;
        const char* where;
    };
    // A pair may come back with another minimum, as primary on surface does for text and for
    // borders. The rows record uses, so a new use of a colour on a background calls for a row of
    // its own.
    const Pair pairs[] = {
        {"text", "background", TEXT, "window labels, title"},
        {"text", "surface", TEXT, "cards, fields, lists, buttons, dialogs' fields"},
        {"text", "surface_alt", TEXT, "tool buttons, hovered buttons"},
        {"text", "primary_soft", TEXT, "pressed buttons"},
        {"text", "danger_soft", TEXT, "invalid field"},
        {"muted", "background", TEXT, "count caption, tab text"},
        {"muted", "surface", TEXT, "status line"},
        {"muted", "surface_alt", TEXT, "list headings"},
        {"muted", "primary_soft", TEXT, "hovered list heading"},
        {"primary", "surface", TEXT, "card title, selected tab"},
        {"primary", "primary_soft", TEXT, "badge, totals, sub-question rows, hovered tab"},
        {"danger", "surface", TEXT, "error messages"},
        {"danger", "primary_soft", TEXT, "sub-question error"},
        {"danger", "background", TEXT, "error of a dialog, on the window colour"},
        {"danger", "danger_soft", TEXT, "delete buttons"},
        {"danger", "danger_hover", TEXT, "hovered delete button"},
        {"danger", "danger_pressed", TEXT, "pressed delete button"},
        {"success", "surface", TEXT, "status line when ready"},
        {"on_primary", "primary", TEXT, "main buttons, selected rows, selected text"},
        {"on_primary", "primary_hover", TEXT, "hovered main button"},
        {"primary", "surface", BORDER, "focus border of a field"},
        {"primary", "danger_soft", BORDER, "focus border of an invalid field"},
        {"border_strong", "surface", BORDER, "field border"},
        {"border_strong", "background", BORDER, "field border on the window"},
        {"border_strong", "surface_alt", BORDER, "button border, spin box arrows' border"},
        {"danger", "danger_soft", BORDER, "border of an invalid field"},
        {"primary", "surface", BORDER, "selected row in a list"},
        {"primary", "background", BORDER, "checked box on the window"},
    };
    for (const ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
        const std::map<QString, QString>& table = colors_of(scheme);
        for (const Pair& pair : pairs) {
            const double ratio = contrast_ratio(QColor(table.at(pair.foreground)),
                                                QColor(table.at(pair.background)));
            EXPECT_GE(ratio, pair.minimum)
                << (scheme == ColorScheme::Dark ? "dark: " : "light: ") << pair.foreground << " on "
                << pair.background << " (" << pair.where << ")";
        }
    }
    // The light look keeps the original colours that already read well.
    const std::pair<const char*, const char*> originals[] = {
        {"background", "#F5F7FB"}, {"surface", "#FFFFFF"},      {"surface_alt", "#F8FAFC"},
        {"primary", "#2563EB"},    {"primary_soft", "#EFF6FF"}, {"text", "#172033"},
        {"border", "#DCE3EC"},     {"danger_soft", "#FFF1F0"},  {"success", "#16803C"}};
    for (const auto& [key, value] : originals)
        EXPECT_EQ(colors_of(ColorScheme::Light).at(key), QString::fromLatin1(value)) << key;
}

// The results charts in each look and palette: texts at 4.5:1 on the background and on the
// stripe of every other exercise, bars at 3:1 on the background.
TEST(Theme, ChartsReadInBothLooksAndEveryPalette) {
    for (const ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
        for (const auto& [key, palette] : notagrille::EXPORT_PALETTES()) {
            SCOPED_TRACE((scheme == ColorScheme::Dark ? "dark, " : "light, ") + key);
            const ChartColors c = chart_colors(palette, scheme);
            // Only the dark look ties the chart's background to the surface colour; in the light
            // look the contrasts below are what is required of it.
            if (scheme == ColorScheme::Dark) {
                EXPECT_EQ(c.background, QColor(colors_of(scheme).at("surface")));
            }
            for (const QColor& background : {c.background, c.stripe}) {
                EXPECT_GE(contrast_ratio(c.text, background), 4.5);
                EXPECT_GE(contrast_ratio(c.heading, background), 4.5);
            }
            EXPECT_GE(contrast_ratio(c.bar, c.background), 3.0);
            EXPECT_GE(contrast_ratio(c.mark_bar, c.background), 3.0);
        }
    }
}

// The stylesheet's font sizes follow the desktop's font, which the theme leaves alone.
TEST(Theme, FontSizesFollowTheDesktopFont) {
    // The font belongs to the whole application and outlives this test, so it is put back at the
    // end and the theme is rebuilt from it.
    const QFont saved = QApplication::font();
    struct Case {
        double desktop_points;
        int title, section, label, small;
    };
    // The sizes are in proportion to an 11-point font, rounded to whole points. At 16.5 the factor
    // is 1.5, so the small size is 9 × 1.5 = 13.5, rounded to 14; at 8 the title is 16 × 8 / 11 =
    // 11.6, rounded to 12.
    const Case cases[] = {{11, 16, 12, 10, 9}, {16.5, 24, 18, 15, 14}, {8, 12, 9, 7, 7}};
    for (const Case& c : cases) {
        QFont font = saved;
        font.setPointSizeF(c.desktop_points);
        QApplication::setFont(font);
        // The stylesheet has to be built after the font is set, since it takes its sizes from the
        // font in force. No window is needed for that, hence the null pointer.
        configure_theme(nullptr);
        EXPECT_EQ(QApplication::font().pointSizeF(), c.desktop_points);
        const QString sheet = application_stylesheet();
        SCOPED_TRACE(c.desktop_points);
        // The two colours fill %1 and %2 in a single call, and the following arg() takes the
        // lowest marker left, %3. The title's size is thus checked inside its own rule, while the
        // other sizes are looked for anywhere in the sheet.
        EXPECT_TRUE(sheet.contains(QStringLiteral("Title.TLabel\"] { background: %1; color: %2; "
                                                  "font: bold %3pt; }")
                                       .arg(COLORS().at("background"), COLORS().at("text"))
                                       .arg(c.title)));
        EXPECT_TRUE(sheet.contains(QStringLiteral("font: bold %1pt").arg(c.section)));
        EXPECT_TRUE(sheet.contains(QStringLiteral("font: bold %1pt").arg(c.label)));
        EXPECT_TRUE(sheet.contains(QStringLiteral("font: %1pt").arg(c.small)));
    }
    QApplication::setFont(saved);
    configure_theme(nullptr);
}

TEST(Theme, StylesheetCoversEveryNamedStyle) {
    // The rules below spell out colours of the light look, so the light theme has to be in force
    // here. A test that changes the palette must therefore restore it and rebuild the theme, as
    // DarkDesktopTest does.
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
         {"QPushButton[styleName=\"Primary.TButton\"] { background: #2563EB; color: #FFFFFF;",
          "QPushButton[styleName=\"Primary.TButton\"]:hover { background: #1D4ED8; }",
          "QPushButton[styleName=\"Primary.TButton\"]:disabled { background: #AFC5F5; "
          "color: #F5F7FB; }",
          "QPushButton[styleName=\"Danger.TButton\"]:hover { background: #FFE3E0; }",
          "QPushButton:disabled { background: #F8FAFC; color: #A0AEC0; }",
          "QPushButton:pressed { background: #EFF6FF; }",
          "QLineEdit:focus, QAbstractSpinBox:focus, QComboBox:focus { border-color: #2563EB; }",
          "QAbstractSpinBox[styleName=\"Invalid.TSpinbox\"] { background: #FFF1F0; "
          "border-color: #B0352F; }",
          "QTabBar::tab:selected { background: #FFFFFF; color: #2563EB; }",
          "QTreeView::item:selected { background: #2563EB; color: #FFFFFF; }",
          "QCheckBox::indicator:checked { background: #2563EB; border-color: #2563EB;"}) {
        // The match is on exact text, spaces and order of properties included, so rewording a rule
        // in the stylesheet means changing it here too.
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
    // This folder is created before TMPDIR changes, and TMPDIR then points into it. It starts
    // empty, so anything the theme writes to the temporary folder is found there.
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    // qgetenv() returns an empty value both for an unset variable and for an empty one, so whether
    // it was set has to be remembered separately.
    const bool was_set = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", temporary.path().toLocal8Bit());
    const QString sheet = application_stylesheet();
    configure_theme(nullptr);
    // The variable is restored before the checks that follow, because a failed ASSERT leaves the
    // function at once and would let later tests run with a folder that has been deleted.
    if (was_set)
        qputenv("TMPDIR", saved);
    else
        qunsetenv("TMPDIR");  // an empty one would name no folder
    // Hidden files count as well, and the "." and ".." entries are left out, as they would keep
    // the folder from ever being empty.
    EXPECT_TRUE(
        QDir(temporary.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

    const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
    QStringList images;
    for (const QRegularExpressionMatch& match : url.globalMatch(sheet))
        images << match.captured(1);
    ASSERT_EQ(images.size(), 5);  // two arrows of the spin boxes, one of the combo boxes, the
                                  // check mark and the radio dot
    const QColor ink = color(QStringLiteral("muted"));
    // A path starting with ":/" names a resource compiled into the program. A null image would
    // mean that the stylesheet refers to a resource that is absent or cannot be decoded.
    for (const QString& path : images) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(path.startsWith(QStringLiteral(":/")));
        const QImage image(path);
        ASSERT_FALSE(image.isNull());
        if (!path.contains(QStringLiteral("up.png")) && !path.contains(QStringLiteral("down.png")))
            continue;
        ASSERT_EQ(image.size(), QSize(18, 10));
        EXPECT_EQ(image.pixelColor(9, 5).rgb(), ink.rgb());  // the middle of the triangle
        // Up points up: its wide side is at the bottom.
        const bool up = path.endsWith(QStringLiteral("up.png"));
        // Column 2 lies near the left edge, where only the wide side of the triangle reaches. For
        // the up arrow, row 9 is therefore nearly opaque and row 0 fully transparent; for the down
        // arrow the rows swap. The limit of 200 out of 255 leaves room for a smoothed edge.
        EXPECT_GT(image.pixelColor(2, up ? 9 : 0).alpha(), 200);
        EXPECT_EQ(image.pixelColor(2, up ? 0 : 9).alpha(), 0);
    }
}

TEST_F(AppTest, ThemeIsInstalledBeforeTheWidgets) {
    EXPECT_EQ(qApp->styleSheet(), application_stylesheet());
    const QFont desktop = QApplication::font();
    // Installing the theme a second time has to be harmless: the font stays the same and the
    // window keeps its colour.
    configure_theme(window);
    EXPECT_EQ(QApplication::font(), desktop);  // no forced size: the desktop's font holds
    EXPECT_EQ(window->palette().color(QPalette::Window), color(QStringLiteral("background")));
    // The stylesheet reaches the widgets through their named style.
    QPushButton* primary = add_exercise_button(app);
    EXPECT_EQ(primary->palette().color(QPalette::Button), color(QStringLiteral("primary")));
    // Qt does not apply the stylesheet again by itself when a dynamic property changes, so
    // set_style() has to make the widget take its new rules. Reading the palette right afterwards
    // shows that it did, and the return to "TEntry" shows that nothing of the invalid look sticks.
    set_style(title_entry(app), QStringLiteral("Invalid.TEntry"));
    EXPECT_EQ(title_entry(app)->palette().color(QPalette::Base),
              color(QStringLiteral("danger_soft")));
    set_style(title_entry(app), QStringLiteral("TEntry"));
    EXPECT_EQ(title_entry(app)->palette().color(QPalette::Base), color(QStringLiteral("surface")));
}

// Whole notches keep their count; parts of a notch add up, per direction, until they make one.
TEST(WheelUnits, CountsWholeNotchesAndAddsUpParts) {
    struct Case {
        std::vector<int> deltas;
        std::vector<int> units;  // after each delta
    };
    // A notch is 120, and the sign turns round: a positive delta, the wheel pushed away from the
    // user, gives negative units, which scroll up. For 180 then 60, the first gives -1 and keeps
    // 60, which the second completes to 120 for another -1. For 60, -60, -60, 60, the first -60
    // drops the 60 kept before it and starts at -60, the next reaches -120 and gives 1, and the
    // last starts afresh with 0.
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
        // The part of a notch left over is kept in this object between calls, so each case needs a
        // new one to start from nothing.
        WheelSteps steps;
        std::vector<int> units;
        for (int delta : c.deltas)
            units.push_back(steps.units(delta));
        EXPECT_EQ(units, c.units) << testing::PrintToString(c.deltas);
        // The free function sees a single delta and has nothing carried over, so it must agree
        // with the first answer of a new WheelSteps.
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
            // The minimum size decides which bars appear in the 300 × 200 frame: thirty rows of 40
            // need at least 1200 in height, so the vertical bar has something to scroll, and the
            // width given by the test either fits or does not.
            row->setMinimumSize(content_width, 40);
            layout->addWidget(row);
        }
        frame.resize(300, 200);
        frame.show();
        // Layouts and scroll bar ranges are settled by events, so they have to be processed before
        // a test reads widths or moves a bar.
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
    // The content has to follow the view when the frame changes size, not only when it is first
    // shown.
    frame.resize(500, 200);
    QApplication::processEvents();
    EXPECT_EQ(frame.content()->width(), frame.viewport()->width());

    QScrollBar* bar = frame.verticalScrollBar();
    // Units are counted in single steps of the bar and pixels are added as they are; both are
    // relative moves, positive downwards. Going back 100 units runs past the top and stops at 0,
    // the bar's minimum, which also gives the wheel check below a known start.
    frame.scroll_units(2);
    EXPECT_EQ(bar->value(), 2 * bar->singleStep());
    frame.scroll_pixels(-5);
    EXPECT_EQ(bar->value(), 2 * bar->singleStep() - 5);
    frame.scroll_units(-100);
    EXPECT_EQ(bar->value(), 0);

    // Only the angle is filled in, with no pixel distance: -240 is two notches towards the user,
    // so the view must move down by two units. The event goes to the viewport, the widget that
    // lies under the pointer.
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
    // sendEvent() delivers the event before it returns, so the timer can be examined at once and
    // no real pointer is needed.
    QApplication::sendEvent(button, &enter);
    const QTimer* delay = tip->findChild<QTimer*>();
    ASSERT_NE(delay, nullptr);
    EXPECT_TRUE(delay->isActive());
    EXPECT_EQ(delay->interval(), 500);
    // The tip has no window while it waits; the bubble is created only when the delay has run out,
    // which the tests use as the sign that it is shown.
    EXPECT_EQ(tip->window(), nullptr);
    ASSERT_TRUE(process_events_until([&] { return tip->window() != nullptr; }));
    auto* bubble = qobject_cast<QLabel*>(tip->window());
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->text(), QStringLiteral("Dupliquer l'exercice"));
    EXPECT_TRUE(bubble->isWindow());
    EXPECT_TRUE(bubble->windowFlags() & Qt::FramelessWindowHint);
    // The offset is counted from the button's top left corner in screen coordinates, because the
    // bubble is a window of its own and not a child placed inside the host.
    EXPECT_EQ(bubble->pos(), button->mapToGlobal(QPoint(0, 0)) + QPoint(8, 28));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    // Leaving removes the bubble during the event itself: no events are processed between the two
    // lines.
    EXPECT_EQ(tip->window(), nullptr);
}

// A long sentence on a button at the screen's right and bottom edges (a small or scaled screen)
// wraps and stays whole on the screen.
TEST(ToolTip, ALongTipAtTheScreensEdgeStaysOnTheScreen) {
    QWidget host;
    host.resize(120, 40);
    auto* button = new QPushButton(QStringLiteral("Compétences…"), &host);
    host.show();
    const QRect room = host.screen()->availableGeometry();
    // The host measures 120 × 40, so this puts it in the bottom right corner of the area that task
    // bars leave free. There is then no room below the button nor to its right.
    host.move(room.right() - 120, room.bottom() - 40);
    QApplication::processEvents();
    // Repeated three times, the sentence is far too long for one line on an ordinary screen, so
    // the bubble has to wrap to fit.
    const QString text =
        QStringLiteral(
            "La liste des compétences que les questions évaluent, et les seuils des "
            "niveaux de maîtrise. ")
            .repeated(3);
    auto* tip = new ToolTip(button, text);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(button, &enter);
    ASSERT_TRUE(process_events_until([&] { return tip->window() != nullptr; }));
    const QRect bubble = tip->window()->frameGeometry();
    EXPECT_TRUE(room.contains(bubble))
        << bubble.x() << "," << bubble.y() << " " << bubble.width() << "×" << bubble.height();
    // With no room underneath, the bubble moves to the other side of the button rather than over
    // it, where it would hide what it explains.
    EXPECT_LT(bubble.bottom(), button->mapToGlobal(QPoint(0, 0)).y()) << "above the button";
}

TEST(ToolTip, LeavingOrDestroyingBeforeTheDelayShowsNothing) {
    QWidget host;
    auto* button = new QPushButton(QStringLiteral("↑"), &host);
    host.show();
    auto* tip = new ToolTip(button, QStringLiteral("Monter"));
    // sendEvent() does not take ownership of an event, so these two can live on the stack, and the
    // same enter event is sent more than once below.
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QApplication::sendEvent(button, &enter);
    const QTimer* delay = tip->findChild<QTimer*>();
    ASSERT_NE(delay, nullptr);
    EXPECT_TRUE(delay->isActive());
    QApplication::sendEvent(button, &leave);
    EXPECT_FALSE(delay->isActive());  // nothing left to show the bubble later
    EXPECT_EQ(tip->window(), nullptr);

    // Shown, then the widget goes away: the bubble goes with it.
    QApplication::sendEvent(button, &enter);
    ASSERT_TRUE(process_events_until([&] { return tip->window() != nullptr; }));
    // A QPointer turns null when its object is destroyed, so it can still be examined after the
    // deletion. It also shows that the bubble went together with the button and not at some later
    // turn of the event loop.
    QPointer<QWidget> bubble = tip->window();
    delete button;
    EXPECT_TRUE(bubble.isNull());

    // Destroyed while the timer runs: its delay goes with it, and nothing shows.
    auto* other = new QPushButton(QStringLiteral("↓"), &host);
    // The tip gets no owner other than the button it is built on, and it must be destroyed along
    // with that button.
    QPointer<ToolTip> other_tip = new ToolTip(other, QStringLiteral("Descendre"));
    QApplication::sendEvent(other, &enter);
    ASSERT_TRUE(other_tip->findChild<QTimer*>()->isActive());
    delete other;
    EXPECT_TRUE(other_tip.isNull());
    QApplication::processEvents();
    // The tip is gone and can no longer be asked for its window, so a stray bubble is looked for
    // by its text among the application's top-level widgets.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* label = qobject_cast<QLabel*>(top);
        EXPECT_FALSE(label && label->text() == QStringLiteral("Descendre") && label->isVisible());
    }
}

namespace {

// The share of the pixels of a bare indicator (no text) of that kind and state, on the
// button's own parent, that stand out at 3:1 from the ground around it.
double indicator_ink(QAbstractButton* like, bool checked) {
    // A separate button is drawn so that the one in the window is neither changed nor measured
    // with its text, whose pixels would count as ink.
    QAbstractButton* bare = nullptr;
    if (qobject_cast<QCheckBox*>(like))
        bare = new QCheckBox(like->parentWidget());
    else
        bare = new QRadioButton(like->parentWidget());
    bare->setAutoExclusive(false);  // the window's own buttons keep their state
    // This has to follow the line above: checking a radio button that is still exclusive would
    // uncheck its neighbours under the same parent.
    bare->setChecked(checked);
    // The style name is copied before the widget is first shown, so that the stylesheet rules for
    // the real button apply to this one too.
    bare->setProperty("styleName", like->property("styleName"));
    // The 8 spare pixels keep the bottom right corner clear of the indicator, and that corner is
    // read below as the colour of the ground.
    bare->resize(bare->sizeHint() + QSize(8, 8));
    bare->show();
    QApplication::processEvents();
    const QImage image = bare->grab().toImage();
    delete bare;
    const QColor ground = image.pixelColor(image.width() - 1, image.height() - 1);
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ink += contrast_ratio(image.pixelColor(x, y), ground) >= 3.0 ? 1 : 0;
    }
    // A share rather than a count, so the result does not depend on the size of the indicator: 9
    // pixels that stand out in a 30 × 30 image give 0.01.
    return double(ink) / (image.width() * image.height());
}

// A dark desktop: its palette is the application's before the window is built.
class DarkDesktopTest : public AppTest {
  protected:
    void SetUp() override {
        saved_ = QApplication::palette();
        // This constructor derives the remaining colours from these two. The text and field
        // colours are then set explicitly, to resemble a real dark desktop.
        QPalette dark(QColor("#353535"), QColor("#1E1E1E"));  // button, window
        dark.setColor(QPalette::WindowText, QColor("#F0F0F0"));
        dark.setColor(QPalette::Text, QColor("#F0F0F0"));
        dark.setColor(QPalette::Base, QColor("#121212"));
        QApplication::setPalette(dark);
        AppTest::SetUp();
    }
    void TearDown() override {
        // The steps of SetUp() are undone in reverse: the window goes first, then the palette
        // comes back, and the theme is rebuilt from it last. Without that last call the dark
        // stylesheet would stay on the application for the tests that follow.
        AppTest::TearDown();
        QApplication::setPalette(saved_);
        configure_theme(nullptr);
    }
    QPalette saved_;
};

// Every label with a text shown in the window reads at 4.5:1 on what is drawn under it.
void expect_readable_labels(QWidget* root) {
    // One picture of the whole root is taken before the loop, so the colours compared are those
    // really painted, whichever parent or stylesheet rule they come from.
    const QImage image = root->grab().toImage();
    for (QLabel* label : root->findChildren<QLabel*>()) {
        // Labels on a hidden page are skipped here, so a caller has to bring a page to the front
        // before it can be checked. Labels that show an image have no text to read.
        if (!label->isVisible() || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        // The point one pixel inside the label's top left corner stands for its background. A
        // label scrolled out of view falls outside the picture and has no pixel to compare.
        const QPoint corner = label->mapTo(root, QPoint(1, 1));
        if (!image.rect().contains(corner))
            continue;
        const QColor ink = label->palette().color(label->foregroundRole());
        EXPECT_GE(contrast_ratio(ink, image.pixelColor(corner)), 4.5)
            << label->text().toStdString() << " " << ink.name().toStdString() << " on "
            << image.pixelColor(corner).name().toStdString();
    }
}

}  // namespace

TEST_F(DarkDesktopTest, TheWindowAndItsDialogsFollowTheDarkDesktop) {
    EXPECT_EQ(color_scheme(), ColorScheme::Dark);
    // The addresses are compared: COLORS() has to return the dark table itself, not another one
    // with the same values.
    EXPECT_EQ(&COLORS(), &colors_of(ColorScheme::Dark));
    EXPECT_EQ(window->palette().color(QPalette::Window), color(QStringLiteral("background")));
    // Lightness runs from 0 to 255, so below 60 means a really dark background, whatever its exact
    // shade.
    EXPECT_LT(color(QStringLiteral("background")).lightness(), 60);
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral(":/theme/dark/")));
    window->resize(1366, 740);
    QApplication::processEvents();
    expect_readable_labels(window);
    // The first pass covers the page that was in front; this one brings the first page forward,
    // whose labels may have been hidden until now.
    notebook(app)->setCurrentIndex(0);
    QApplication::processEvents();
    expect_readable_labels(notebook(app)->currentWidget());

    // A message box: its text on its own background, never dark on dark.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Supprimer l'exercice"),
                    QStringLiteral("Supprimer l'exercice « Géométrie » ?"),
                    QMessageBox::Yes | QMessageBox::No, window);
    // show() returns at once, whereas exec() would wait for an answer and block the test.
    box.show();
    QApplication::processEvents();
    expect_readable_labels(&box);
    // Buttons are not labels, so expect_readable_labels() passes over them; their text has a
    // palette role of its own and is compared with the pixel painted at the button's centre.
    for (QPushButton* button : box.findChildren<QPushButton*>()) {
        const QColor ground = button->grab().toImage().pixelColor(button->rect().center());
        EXPECT_GE(contrast_ratio(button->palette().color(QPalette::ButtonText), ground), 4.5)
            << button->text().toStdString();
    }
    screenshot("dark_desktop", 1366, 740);
    // Pictures are written only when a folder has been given; with an empty name the box is
    // checked but not saved.
    const std::string& folder = notagrille::test::screenshot_folder();
    if (!folder.empty())
        box.grab().save(QString::fromStdString(folder + "/dark_message_box.png"));
}

// A check box and a radio button show their state in both looks: an unchecked one is a visible
// outline, a checked one clearly more.
TEST_F(AppTest, CheckBoxesAndRadioButtonsShowTheirStateInBothLooks) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QPalette saved = QApplication::palette();
        if (dark)
            QApplication::setPalette(QPalette(QColor("#353535"), QColor("#1E1E1E")));
        // The look is chosen from the palette when the window is built, so start() has to come
        // after the palette change, and the buttons are looked up only after that.
        start();
        EXPECT_EQ(color_scheme(), dark ? ColorScheme::Dark : ColorScheme::Light);
        notebook(app)->setCurrentIndex(0);
        QApplication::processEvents();
        for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
                 mark_check(app), statistics_check(app), named_radio(app)}) {
            SCOPED_TRACE(button->text().toStdString());
            const double off = indicator_ink(button, false);
            const double on = indicator_ink(button, true);
            EXPECT_GT(off, 0.01);  // the outline shows
            // The margin is relative: if the empty outline covers 0.04 of the picture, the checked
            // state must cover more than 0.06, so the mark adds clearly visible ink.
            EXPECT_GT(on, off * 1.5);
        }
        // The palette is restored before the window is built once more, so the test ends with the
        // desktop's own look in force and leaves no dark theme to the next one.
        if (dark) {
            QApplication::setPalette(saved);
            start();
        }
    }
}
