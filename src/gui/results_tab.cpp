#include "gui/results_tab.h"

#include "core/base/error.h"
#include "gui/accessible_text.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMimeData>
#include <QPainter>
#include <QPen>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>

#include "common/qt_strings.h"
#include "core/document/project_document.h"
#include "core/grid/excel_export.h"
#include "core/model/palettes.h"
#include "gui/dialogs.h"
#include "gui/dropped_file.h"
#include "gui/theme.h"
#include "gui/wrap_layout.h"
#include "report/feedback_pdf.h"

namespace notagrille::gui {

namespace {

const QString DROP_HINT = QStringLiteral("Déposez ici le classeur rempli (.xlsx ou .ods).");
// A remark, or a refusal, longer than this is cut: a file may hold texts of any length.
constexpr int LONGEST_LINE = 400;

QString cut(const QString& text) {
    return text.size() <= LONGEST_LINE ? text : text.left(LONGEST_LINE - 1) + QStringLiteral("…");
}

// The choices of « Trier par » after « Ordre de la liste »: each column twice, the names from A,
// the numbers from the highest first.
bool is_name_column(int column) {
    return column < 2;
}

int sort_choice_of(int column, Qt::SortOrder order) {
    const bool natural =
        is_name_column(column) ? order == Qt::AscendingOrder : order == Qt::DescendingOrder;
    return 1 + 2 * column + (natural ? 0 : 1);
}

QString number(double value, int decimals = 2) {
    return qt(decimal_comma(value, decimals));
}

QString percent(double rate) {
    return number(rate * 100, 0) + QStringLiteral("\u00A0%");
}

QColor palette_color(const std::string& hex) {
    return QColor(QStringLiteral("#") + qt(hex));
}

const ExportPalette& palette_of(const ClassResults* results) {
    return get_palette(results ? results->palette : std::string(DEFAULT_PALETTE));
}

QString plural(int count, const QString& one, const QString& many) {
    return QStringLiteral("%1 %2").arg(count).arg(count > 1 ? many : one);
}

QString statistics_text(const QString& heading, const Statistics& s, double out_of) {
    return QStringLiteral(
               "%1 sur %2 : moyenne %3, médiane %4, minimum %5, maximum %6, "
               "écart type %7.")
        .arg(heading, number(out_of), number(s.mean), number(s.median), number(s.minimum),
             number(s.maximum), number(s.standard_deviation));
}

// A cell of the students' table that sorts by its number, not by its text.
class NumberItem : public QTableWidgetItem {
  public:
    NumberItem(const QString& text, double key) : QTableWidgetItem(text) {
        setData(Qt::UserRole, key);
        setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    bool operator<(const QTableWidgetItem& other) const override {
        return data(Qt::UserRole).toDouble() < other.data(Qt::UserRole).toDouble();
    }
};

QTableWidgetItem* text_item(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// Absent and unmarked students sort below every number.
QTableWidgetItem* value_item(const StudentResult& student, std::optional<double> value) {
    QTableWidgetItem* item;
    if (value)
        item = new NumberItem(number(*value), *value);
    else if (student.status == StudentStatus::absent)
        item = new NumberItem(QStringLiteral("Abs"), -1);
    else if (student.status == StudentStatus::unmarked)
        item = new NumberItem(QStringLiteral("non corrigé"), -2);
    else
        item = new NumberItem(QStringLiteral("—"), -0.5);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// The points added (« +1 ») or taken off (« −0,5 ») by the teacher; nothing, sorted as 0, without.
QTableWidgetItem* bonus_item(std::optional<double> bonus) {
    QString text;
    if (bonus && *bonus > 0)
        text = QLatin1Char('+') + number(*bonus);
    else if (bonus && *bonus < 0)
        text = QChar(0x2212) + number(-*bonus);
    else if (bonus)
        text = number(0);
    auto* item = new NumberItem(text, bonus.value_or(0));
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// A student's level in one competence: its short form (« MS »), read and shown in full with the
// rate; sorted by level, the students not assessed below every level.
QTableWidgetItem* level_item(const StudentResult& student, const StudentCompetence* level) {
    QTableWidgetItem* item;
    if (level && level->level > 0 && level->rate) {
        item = new NumberItem(QString::fromUtf8(competence_level_short_name(level->level)),
                              level->level + *level->rate);
        const QString spoken = QStringLiteral("%1 (%2)").arg(
            QString::fromUtf8(competence_level_name(level->level)), percent(*level->rate));
        item->setToolTip(spoken);
        item->setData(Qt::AccessibleTextRole, spoken);
        item->setTextAlignment(Qt::AlignCenter);
    } else if (student.status == StudentStatus::absent) {
        item = new NumberItem(QStringLiteral("Abs"), -1);
    } else {
        item = new NumberItem(QStringLiteral("—"), -0.5);
        item->setData(Qt::AccessibleTextRole, QStringLiteral("non évalué"));
    }
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

QPushButton* make_button(const QString& text, const QString& style, const QString& tip) {
    auto* button = new QPushButton(text);
    set_style(button, style);
    button->setAccessibleName(QString(text).remove(QStringLiteral("…")));
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A chart with the keyboard focus shows it, as a field does.
void draw_focus_ring(QPainter& painter, const QWidget* chart) {
    if (!chart->hasFocus())
        return;
    painter.save();
    painter.setPen(QPen(color(QStringLiteral("primary")), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(chart->rect()).adjusted(1, 1, -1, -1));
    painter.restore();
}

}  // namespace

ChartColors chart_colors(const ExportPalette& palette, ColorScheme scheme) {
    if (scheme == ColorScheme::Dark) {
        const auto look = [&](const char* key) {
            return QColor(colors_of(scheme).at(QString::fromLatin1(key)));
        };
        return {look("surface"),
                look("surface_alt"),
                look("text"),
                look("text"),
                look("border_strong"),
                palette_color(palette.rubric),
                palette_color(palette.rubric)};
    }
    // The darkest colour of the palette for the exercises' names: the header colour of the
    // lighter palettes reads below 4.5:1 on the stripe.
    return {Qt::white,
            palette_color(palette.stripe),
            palette_color(palette.grand_total),
            palette_color(palette.black),
            palette_color(palette.border),
            palette_color(palette.header),
            palette_color(palette.grand_total)};
}

// ---- the remarks
// ---------------------------------------------------------------------------------

QString NotesList::selected_text() const {
    QList<int> rows;
    for (const QListWidgetItem* item : selectedItems())
        rows << row(item);
    std::sort(rows.begin(), rows.end());
    QString text;
    for (const int r : rows)
        text += item(r)->text() + QLatin1Char('\n');
    return text;
}

void NotesList::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy) && !selectedItems().isEmpty()) {
        QApplication::clipboard()->setText(selected_text());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

// ---- the charts ---------------------------------------------------------------------------------

QuestionChart::QuestionChart(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Réussite par question"));
    // The Tab key reaches it, and a screen reader then reads its text equivalent.
    setFocusPolicy(Qt::TabFocus);
    setMinimumHeight(150);
}

void QuestionChart::set_results(const ClassResults* results, const ClassReport* report) {
    results_ = results;
    report_ = report;
    setAccessibleDescription(text_equivalent());
    updateGeometry();
    update();
}

QFont QuestionChart::chart_font() const {
    QFont small = font();
    small.setPointSizeF(std::max(7.0, font().pointSizeF() * 0.8));
    return small;
}

std::vector<int> QuestionChart::column_widths() const {
    std::vector<int> widths;
    if (!results_)
        return widths;
    const QFontMetrics metrics(chart_font());
    const int percent_width = metrics.horizontalAdvance(QStringLiteral("100\u00A0%")) + 8;
    for (const ResultExercise& exercise : results_->exercises) {
        const std::size_t first = widths.size();
        int band = 0;
        for (const ResultQuestion& question : exercise.questions) {
            widths.push_back(std::max(
                {BAR_PITCH, percent_width, metrics.horizontalAdvance(qt(question.label)) + 8}));
            band += widths.back();
        }
        const int count = static_cast<int>(widths.size() - first);
        const int missing = metrics.horizontalAdvance(qt(exercise.name)) + 8 - band;
        for (std::size_t i = first; count > 0 && missing > 0 && i < widths.size(); ++i)
            widths[i] += (missing + count - 1) / count;
    }
    return widths;
}

QSize QuestionChart::sizeHint() const {
    int width = 16;
    for (const int column : column_widths())
        width += column;
    return {std::max(200, width), 170};
}

QSize QuestionChart::minimumSizeHint() const {
    return {sizeHint().width(), 150};
}

QString QuestionChart::text_equivalent() const {
    if (!results_ || !report_)
        return QStringLiteral("Aucun tableau rempli n'est ouvert.");
    QStringList items;
    std::size_t q = 0;
    for (const ResultExercise& exercise : results_->exercises) {
        for (const ResultQuestion& question : exercise.questions) {
            const auto rate = report_->questions[q++].success_rate;
            items << QStringLiteral("%1 (%2) : %3")
                         .arg(qt(question.label), qt(exercise.name),
                              rate ? percent(*rate) : QStringLiteral("non corrigée"));
        }
    }
    return QStringLiteral("Taux de réussite par question : ") + items.join(QStringLiteral(" ; ")) +
           QLatin1Char('.');
}

void QuestionChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ChartColors colors = chart_colors(palette_of(results_), color_scheme());
    painter.fillRect(rect(), colors.background);
    draw_focus_ring(painter, this);
    if (!results_ || !report_)
        return;
    const QFont small = chart_font();
    painter.setFont(small);
    const QFontMetrics metrics(small);
    const std::vector<int> widths = column_widths();
    const int line = metrics.height();
    const int top = line + 6;                    // the exercises' names above the bars
    const int bottom = height() - 2 * line - 6;  // the bars' baseline; two text lines below
    const int bar_width = BAR_PITCH - 12;
    // Faint lines at 50 % and 100 %, the scale of every bar.
    painter.setPen(QPen(colors.line, 1, Qt::DashLine));
    for (const double level : {0.5, 1.0}) {
        const int y = bottom - static_cast<int>(std::lround(level * (bottom - top)));
        painter.drawLine(0, y, width(), y);
    }
    int x = 8;
    std::size_t q = 0;
    for (std::size_t e = 0; e < results_->exercises.size(); ++e) {
        const ResultExercise& exercise = results_->exercises[e];
        int band_width = 0;
        for (std::size_t i = 0; i < exercise.questions.size(); ++i)
            band_width += widths[q + i];
        if (e % 2 == 1)
            painter.fillRect(QRect(x, 0, band_width, height()), colors.stripe);
        painter.setPen(colors.heading);
        painter.drawText(QRect(x + 2, 2, band_width - 4, line), Qt::AlignLeft | Qt::AlignVCenter,
                         qt(exercise.name));
        for (const ResultQuestion& question : exercise.questions) {
            const int pitch = widths[q];
            const auto rate = report_->questions[q++].success_rate;
            const int left = x + (pitch - bar_width) / 2;
            painter.setPen(colors.line);
            painter.drawLine(left, bottom, left + bar_width, bottom);
            if (rate) {
                const int h = static_cast<int>(std::lround(*rate * (bottom - top)));
                painter.fillRect(QRect(left, bottom - h, bar_width, h), colors.bar);
            }
            painter.setPen(colors.text);
            painter.drawText(QRect(x, bottom + 3, pitch, line), Qt::AlignCenter,
                             rate ? percent(*rate) : QStringLiteral("—"));
            painter.drawText(QRect(x, bottom + 3 + line, pitch, line), Qt::AlignCenter,
                             qt(question.label));
            x += pitch;
        }
    }
}

MarkHistogram::MarkHistogram(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Répartition des notes"));
    setFocusPolicy(Qt::TabFocus);
    setMinimumSize(220, 150);
}

void MarkHistogram::set_report(const ClassResults* results, const ClassReport* report) {
    results_ = results;
    report_ = report;
    setAccessibleName(report && !report->scale_is_mark ? QStringLiteral("Répartition des totaux")
                                                       : QStringLiteral("Répartition des notes"));
    setAccessibleDescription(text_equivalent());
    update();
}

QSize MarkHistogram::sizeHint() const {
    return {300, 170};
}

QString MarkHistogram::text_equivalent() const {
    if (!report_)
        return QStringLiteral("Aucun tableau rempli n'est ouvert.");
    QStringList items;
    for (const MarkBin& bin : report_->distribution) {
        items << QStringLiteral("de %1 à %2 : %3")
                     .arg(bound_text(bin.from, 2), bound_text(bin.to, 2),
                          plural(bin.count, QStringLiteral("élève"), QStringLiteral("élèves")));
    }
    return (report_->scale_is_mark ? QStringLiteral("Répartition des notes : ")
                                   : QStringLiteral("Répartition des totaux : ")) +
           items.join(QStringLiteral(" ; ")) + QLatin1Char('.');
}

// A bin's bound: a mark or a total, or with « NP » and no mark a share of each student's own
// maximum (« 80 % »).
QString MarkHistogram::bound_text(double value, int decimals) const {
    return report_ && report_->scale_is_share ? percent(value) : number(value, decimals);
}

void MarkHistogram::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ChartColors colors = chart_colors(palette_of(results_), color_scheme());
    painter.fillRect(rect(), colors.background);
    draw_focus_ring(painter, this);
    if (!report_ || report_->distribution.empty())
        return;
    QFont small = font();
    small.setPointSizeF(std::max(7.0, font().pointSizeF() * 0.8));
    painter.setFont(small);
    const QFontMetrics metrics(small);
    const int line = metrics.height();
    const int top = line + 6;
    const int bottom = height() - line - 6;
    // A share's bounds, « 0 % » to « 100 % », are wider than the margin: room for half of one.
    const int side = report_->scale_is_share
                         ? std::max(8, metrics.horizontalAdvance(bound_text(1, 1)) / 2 + 2)
                         : 8;
    const int pitch = std::max(1, (width() - 2 * side) / 10);
    int highest = 1;
    for (const MarkBin& bin : report_->distribution)
        highest = std::max(highest, bin.count);
    for (std::size_t i = 0; i < report_->distribution.size(); ++i) {
        const MarkBin& bin = report_->distribution[i];
        const int x = side + static_cast<int>(i) * pitch;
        const int h = (bottom - top) * bin.count / highest;
        painter.fillRect(QRect(x + 2, bottom - h, pitch - 4, h), colors.mark_bar);
        painter.setPen(colors.text);
        if (bin.count > 0)
            painter.drawText(QRect(x, bottom - h - line - 2, pitch, line), Qt::AlignCenter,
                             QString::number(bin.count));
        painter.drawText(QRect(x - pitch / 2, bottom + 3, pitch, line), Qt::AlignCenter,
                         bound_text(bin.from, 1));
    }
    painter.drawText(QRect(side + 10 * pitch - pitch / 2, bottom + 3, pitch, line), Qt::AlignCenter,
                     bound_text(report_->scale, 1));
    painter.setPen(colors.line);
    painter.drawLine(side, bottom, side + 10 * pitch, bottom);
}

// ---- the tab
// --------------------------------------------------------------------------------------

ResultsTab::ResultsTab(ProjectDocument& document, Dialogs& dialogs, Settings& settings,
                       std::filesystem::path home, QWidget* parent)
    : QWidget(parent),
      document_(document),
      dialogs_(dialogs),
      settings_(settings),
      home_(std::move(home)) {
    // The results read for the former state of the project must follow it.
    const auto edited = [this] { project_edited(); };
    const auto at = [this](int) { project_edited(); };
    document.add_listener({
        .structure_changed = edited,
        .title_changed = edited,
        .exercise_inserted = at,
        .exercise_removed = at,
        .exercise_moved = [this](int, int) { project_edited(); },
        .exercise_changed = at,
        .exercise_renamed = at,
        .question_changed = [this](int, int, QuestionField) { project_edited(); },
        .students_changed = edited,
        .options_changed = edited,
        .replaced = [this] { clear(); },
    });
    set_style(this, QStringLiteral("TFrame"));
    setAccessibleName(QStringLiteral("Résultats"));
    setAcceptDrops(true);
    full_width_ = settings_.results_full_width();
    reread_timer_ = new QTimer(this);
    reread_timer_->setSingleShot(true);
    reread_timer_->setInterval(REREAD_DELAY_MS);
    connect(reread_timer_, &QTimer::timeout, this, [this] { reread_if_changed(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);

    // The commands on one row, flowing onto a second one when the pane is narrow: every control
    // stays whole and the table keeps the height.
    open_button =
        make_button(QStringLiteral("Ouvrir le tableau rempli…"), QStringLiteral("Primary.TButton"),
                    QStringLiteral("Lit le classeur exporté par Notagrille, une fois "
                                   "rempli (.xlsx ou .ods). Vous pouvez aussi le "
                                   "déposer sur cet onglet."));
    pdf_button =
        make_button(QStringLiteral("Fiches élèves (PDF)…"), QStringLiteral("Secondary.TButton"),
                    QStringLiteral("Une fiche par élève corrigé, à imprimer ou à "
                                   "distribuer."));
    csv_button = make_button(QStringLiteral("Notes (CSV)…"), QStringLiteral("Secondary.TButton"),
                             QStringLiteral("Nom, prénom et note de chaque élève, pour le "
                                            "logiciel de l'établissement."));
    competences_csv_button = make_button(
        QStringLiteral("Compétences (CSV)…"), QStringLiteral("Secondary.TButton"),
        QStringLiteral("Nom, prénom et niveau de chaque élève dans chaque compétence (1 à 4), "
                       "pour le logiciel de l'établissement."));
    copy_button = make_button(QStringLiteral("Copier les notes"), QStringLiteral("Tool.TButton"),
                              QStringLiteral("Copie la colonne des notes, une par ligne dans "
                                             "l'ordre de la liste, à coller dans le logiciel de "
                                             "l'établissement."));
    two_per_page_check = new QCheckBox(QStringLiteral("Deux élèves par page"));
    two_per_page_check->setAccessibleName(QStringLiteral("Deux élèves par page"));
    absent_pages_check = new QCheckBox(QStringLiteral("Page pour les absents"));
    absent_pages_check->setAccessibleName(QStringLiteral("Page pour les absents"));
    full_width_button = make_button(
        QStringLiteral("Pleine largeur"), QStringLiteral("Tool.TButton"),
        QStringLiteral("Replie la construction du devoir tant que cet onglet est affiché."));
    full_width_button->setAccessibleName(QStringLiteral("Résultats sur toute la largeur"));
    full_width_button->setCheckable(true);
    full_width_button->setChecked(full_width_);
    auto* actions = new QWidget;
    auto* rows = new WrapLayout(actions);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    for (QWidget* control : std::initializer_list<QWidget*>{
             open_button, pdf_button, two_per_page_check, absent_pages_check, csv_button,
             competences_csv_button, copy_button, full_width_button}) {
        auto* group = new QWidget(actions);
        auto* box = new QHBoxLayout(group);
        box->setContentsMargins(0, 0, 8, 0);
        box->addWidget(control);
        rows->add_group(group);
        if (control == competences_csv_button)
            competences_csv_group_ = group;
    }
    layout->addWidget(actions);

    auto* summary_row = new QHBoxLayout;
    summary_row->setSpacing(12);
    file_label = new QLabel(DROP_HINT);
    set_style(file_label, QStringLiteral("SurfaceMuted.TLabel"));
    set_caption(file_label, QStringLiteral("Tableau rempli"));
    set_informative_text(file_label, file_label->text());
    summary_row->addWidget(file_label, 0, Qt::AlignTop);
    summary_label = new QLabel;
    set_style(summary_label, QStringLiteral("TLabel"));
    summary_label->setWordWrap(true);
    summary_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    set_caption(summary_label, QStringLiteral("Bilan de la classe"));
    summary_row->addWidget(summary_label, 1);
    layout->addLayout(summary_row);

    views = new QTabWidget;
    set_style(views, QStringLiteral("TNotebook"));
    views->setAccessibleName(QStringLiteral("Vues des résultats"));
    table_page = build_table_page();
    views->addTab(table_page, QStringLiteral("Élèves"));
    charts_page = build_charts_page();
    views->addTab(charts_page, QStringLiteral("Graphiques"));
    notes_page = build_notes_page();
    views->addTab(notes_page, QStringLiteral("Remarques"));
    // Its tab is there only while the workbook has competences (see fill_competences).
    competences_page = build_competences_page();
    competences_page->setParent(views);
    competences_page->hide();
    views->setCornerWidget(sort_bar, Qt::TopRightCorner);
    connect(views, &QTabWidget::currentChanged, this,
            [this] { sort_bar->setVisible(views->currentWidget() == table_page); });
    layout->addWidget(views, 1);

    connect(open_button, &QPushButton::clicked, this, [this] { open_workbook(); });
    connect(pdf_button, &QPushButton::clicked, this, [this] { save_feedback_pdf(); });
    connect(csv_button, &QPushButton::clicked, this, [this] { save_marks_csv(); });
    connect(competences_csv_button, &QPushButton::clicked, this,
            [this] { save_competences_csv(); });
    connect(copy_button, &QPushButton::clicked, this, [this] { copy_marks(); });
    connect(full_width_button, &QPushButton::toggled, this,
            [this](bool checked) { set_full_width(checked); });
    show_results();
}

QWidget* ResultsTab::build_table_page() {
    auto* page = new QWidget;
    set_style(page, QStringLiteral("TFrame"));
    page->setAccessibleName(QStringLiteral("Élèves"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    // « Trier par » sits beside the views' tabs, shown with the table.
    sort_bar = new QWidget;
    auto* sort_row = new QHBoxLayout(sort_bar);
    sort_row->setContentsMargins(0, 0, 4, 2);
    auto* sort_caption = new QLabel(QStringLiteral("Trier par :"));
    set_style(sort_caption, QStringLiteral("TLabel"));
    sort_row->addWidget(sort_caption);
    sort_combo = new QComboBox;
    set_style(sort_combo, QStringLiteral("TCombobox"));
    sort_combo->setAccessibleName(QStringLiteral("Trier par"));
    sort_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    sort_caption->setBuddy(sort_combo);
    sort_row->addWidget(sort_combo);

    student_table = new QTableWidget;
    student_table->setCornerButtonEnabled(false);
    for (auto* corner : student_table->findChildren<QAbstractButton*>())
        corner->setAccessibleName(QStringLiteral("Coin du tableau des élèves"));
    student_table->setAccessibleName(QStringLiteral("Résultats des élèves"));
    student_table->setSortingEnabled(true);
    student_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    student_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab and Shift+Tab go on to the next control; the arrows move in the table.
    student_table->setTabKeyNavigation(false);
    student_table->verticalHeader()->setVisible(false);
    // Rows as high as their text needs: a class's worth on a laptop screen.
    student_table->verticalHeader()->setMinimumSectionSize(0);
    student_table->verticalHeader()->setDefaultSectionSize(student_table->fontMetrics().height() +
                                                           8);
    layout->addWidget(student_table, 1);

    connect(sort_combo, &QComboBox::activated, this, [this](int index) { sort_by_choice(index); });
    // Sorting moves the rows, not their headers.
    connect(student_table->model(), &QAbstractItemModel::layoutChanged, this,
            [this] { name_student_rows(); });
    connect(student_table->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) {
                const QSignalBlocker quiet(sort_combo);
                sort_combo->setCurrentIndex(column < 0 ? 0 : sort_choice_of(column, order));
            });
    return page;
}

QScrollArea* ResultsTab::build_charts_page() {
    auto* content = new QWidget;
    set_style(content, QStringLiteral("TFrame"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(8);
    question_chart = new QuestionChart;
    question_scroll = new QScrollArea;
    question_scroll->setAccessibleName(QStringLiteral("Réussite par question"));
    question_scroll->setWidget(question_chart);
    question_scroll->setWidgetResizable(true);
    question_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    question_scroll->setFixedHeight(210);
    layout->addWidget(question_scroll);
    histogram = new MarkHistogram;
    histogram->setFixedHeight(190);
    histogram->setMaximumWidth(720);
    layout->addWidget(histogram);
    layout->addStretch(1);

    auto* page = new QScrollArea;
    page->setAccessibleName(QStringLiteral("Graphiques"));
    page->setWidget(content);
    page->setWidgetResizable(true);
    page->setFrameShape(QFrame::NoFrame);
    page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return page;
}

QWidget* ResultsTab::build_notes_page() {
    auto* page = new QWidget;
    set_style(page, QStringLiteral("TFrame"));
    page->setAccessibleName(QStringLiteral("Remarques"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    notes_list = new NotesList;
    notes_list->setAccessibleName(QStringLiteral("Remarques sur le tableau rempli"));
    notes_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    notes_list->setWordWrap(true);
    notes_list->setTextElideMode(Qt::ElideNone);
    notes_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(notes_list, 1);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(12);
    copy_notes_button =
        make_button(QStringLiteral("Copier les remarques"), QStringLiteral("Tool.TButton"),
                    QStringLiteral("Copie toutes les remarques, une par ligne. "
                                   "Ctrl+C copie celles qui sont choisies."));
    bottom->addWidget(copy_notes_button, 0, Qt::AlignTop | Qt::AlignLeft);
    notes_more_label = new QLabel;
    set_style(notes_more_label, QStringLiteral("Muted.TLabel"));
    notes_more_label->setWordWrap(true);
    bottom->addWidget(notes_more_label, 1);
    layout->addLayout(bottom);
    connect(copy_notes_button, &QPushButton::clicked, this, [this] { copy_all_notes(); });
    return page;
}

bool ResultsTab::load(const std::filesystem::path& path) {
    try {
        std::optional<ClassResults> results;
        try {
            results = read_results(document_.project(), path);
        } catch (const OtherClassError& other_class) {
            if (!dialogs_.ask_ok_cancel(window(), QStringLiteral("Tableau d'une autre classe ?"),
                                        QString::fromUtf8(other_class.what()) +
                                            QStringLiteral("\n\nLire ce classeur quand même ?")))
                return false;
            results = read_results(document_.project(), path, true);
        }
        report_ = class_report(*results);
        results_ = std::move(results);
    } catch (const std::exception& failure) {
        dialogs_.error(window(), QStringLiteral("Lecture impossible"),
                       QString::fromStdString(message_of_failure(failure)));
        return false;
    }
    source_ = path;
    read_for_ = to_dict(document_.project());
    stale_reason_.clear();
    remember_folder(path);
    show_results();
    const int count = static_cast<int>(results_->students.size());
    emit status_message(QStringLiteral("Tableau rempli lu : %1 · %2")
                            .arg(text_of(path.filename()),
                                 plural(count, QStringLiteral("élève"), QStringLiteral("élèves"))),
                        QStringLiteral("Success.TLabel"));
    emit results_loaded(count);
    return true;
}

void ResultsTab::open_workbook() {
    const QList<FileFilter> filters = {
        {QStringLiteral("Tableaux remplis"), QStringLiteral("*.xlsx *.ods")},
        {QStringLiteral("Excel"), QStringLiteral("*.xlsx")},
        {QStringLiteral("OpenDocument"), QStringLiteral("*.ods")},
        {QStringLiteral("Tous les fichiers"), QStringLiteral("*.*")},
    };
    const QString path = dialogs_.open_file(window(), QStringLiteral("Ouvrir le tableau rempli"),
                                            initial_folder(), filters);
    if (!path.isEmpty())
        load(path_of(path));
}

QString ResultsTab::default_name(const QString& suffix) const {
    QString name = qt(safe_filename(document_.project().title));
    name.chop(5);  // ".xlsx"
    return name + suffix;
}

void ResultsTab::save_feedback_pdf() {
    if (!results_)
        return;
    const QString path = dialogs_.save_file(
        window(), QStringLiteral("Enregistrer les fiches des élèves"), initial_folder(),
        default_name(QStringLiteral("_fiches.pdf")), QStringLiteral("pdf"),
        {{QStringLiteral("PDF"), QStringLiteral("*.pdf")}});
    if (path.isEmpty())
        return;
    const report::FeedbackOptions options{two_per_page_check->isChecked(),
                                          absent_pages_check->isChecked()};
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const int pages = report::write_feedback_pdf(*results_, *report_, path_of(path), options);
        QApplication::restoreOverrideCursor();
        remember_folder(path_of(path));
        emit status_message(
            QStringLiteral("Fiches enregistrées : %1 (%2)")
                .arg(text_of(path_of(path).filename()),
                     plural(pages, QStringLiteral("page"), QStringLiteral("pages"))),
            QStringLiteral("Success.TLabel"));
    } catch (const std::exception& failure) {
        QApplication::restoreOverrideCursor();
        dialogs_.error(window(), QStringLiteral("Fiches impossibles"),
                       QString::fromStdString(message_of_failure(failure)));
    }
}

void ResultsTab::save_marks_csv() {
    if (!results_)
        return;
    const QString path =
        dialogs_.save_file(window(), QStringLiteral("Enregistrer les notes"), initial_folder(),
                           default_name(QStringLiteral("_notes.csv")), QStringLiteral("csv"),
                           {{QStringLiteral("CSV"), QStringLiteral("*.csv")}});
    if (path.isEmpty())
        return;
    try {
        write_marks_csv(*results_, path_of(path));
        remember_folder(path_of(path));
        emit status_message(QStringLiteral("%1 : %2").arg(text_of(path_of(path).filename()),
                                                          qt(marks_status(*results_, true))),
                            QStringLiteral("Success.TLabel"));
    } catch (const std::exception& failure) {
        dialogs_.error(window(), QStringLiteral("Enregistrement impossible"),
                       QString::fromStdString(message_of_failure(failure)));
    }
}

void ResultsTab::save_competences_csv() {
    if (!results_ || results_->competences.empty())
        return;
    const QString path = dialogs_.save_file(
        window(), QStringLiteral("Enregistrer les compétences"), initial_folder(),
        default_name(QStringLiteral("_competences.csv")), QStringLiteral("csv"),
        {{QStringLiteral("CSV"), QStringLiteral("*.csv")}});
    if (path.isEmpty())
        return;
    try {
        write_competences_csv(*results_, path_of(path));
        remember_folder(path_of(path));
        emit status_message(QStringLiteral("Compétences enregistrées : %1 (%2)")
                                .arg(text_of(path_of(path).filename()),
                                     plural(int(results_->follows_list ? results_->listed.size()
                                                                       : results_->students.size()),
                                            QStringLiteral("élève"), QStringLiteral("élèves"))),
                            QStringLiteral("Success.TLabel"));
    } catch (const std::exception& failure) {
        dialogs_.error(window(), QStringLiteral("Enregistrement impossible"),
                       QString::fromStdString(message_of_failure(failure)));
    }
}

void ResultsTab::copy_marks() {
    if (!results_)
        return;
    QApplication::clipboard()->setText(qt(marks_column(*results_)));
    emit status_message(qt(marks_status(*results_)), QStringLiteral("Success.TLabel"));
}

void ResultsTab::show_notes() {
    views->setCurrentWidget(notes_page);
    notes_list->setFocus(Qt::OtherFocusReason);
}

void ResultsTab::copy_all_notes() {
    if (!results_ || results_->notes.empty())
        return;
    QString text;
    for (const ResultNote& note : results_->notes)
        text += cut(qt(note.message)) + QLatin1Char('\n');
    QApplication::clipboard()->setText(text);
    emit status_message(
        plural(static_cast<int>(results_->notes.size()), QStringLiteral("remarque copiée"),
               QStringLiteral("remarques copiées")) +
            QLatin1Char('.'),
        QStringLiteral("Success.TLabel"));
}

void ResultsTab::fill_notes() {
    notes_list->clear();
    const int total = results_ ? static_cast<int>(results_->notes.size()) : 0;
    const int shown = std::min(total, NOTES_SHOWN);
    for (int i = 0; i < shown; ++i)
        notes_list->addItem(cut(qt(results_->notes[static_cast<std::size_t>(i)].message)));
    const bool more = total > shown;
    notes_more_label->setVisible(more);
    set_informative_text(notes_more_label,
                         more ? QStringLiteral("Et %1 : « Copier les remarques » les copie toutes.")
                                    .arg(plural(total - shown, QStringLiteral("autre remarque"),
                                                QStringLiteral("autres remarques")))
                              : QString());
    copy_notes_button->setEnabled(total > 0);
    views->setTabText(views->indexOf(notes_page), total > 0
                                                      ? QStringLiteral("Remarques (%1)").arg(total)
                                                      : QStringLiteral("Remarques"));
}

QString ResultsTab::initial_folder() const {
    const std::filesystem::path folder = settings_.folder(RememberedFolder::results);
    return QString::fromStdString((folder.empty() ? home_ : folder).string());
}

void ResultsTab::remember_folder(const std::filesystem::path& file) {
    settings_.remember_folder(RememberedFolder::results, file.parent_path());
}

void ResultsTab::clear() {
    reread_timer_->stop();
    results_.reset();
    report_.reset();
    source_.clear();
    read_for_ = Mapping();
    stale_reason_.clear();
    show_results();
}

void ResultsTab::project_edited() {
    show_competence_commands();
    if (!source_.empty())
        reread_timer_->start();
}

// The marks, remarks and sheets must be those of the project as it is now: a refusal empties
// the tab until the project matches the workbook again, or another one is opened.
void ResultsTab::reread_if_changed() {
    if (source_.empty())
        return;
    Mapping project = to_dict(document_.project());
    if (project == read_for_)
        return;
    read_for_ = std::move(project);
    try {
        ClassResults results = read_results(document_.project(), source_);
        report_ = class_report(results);
        results_ = std::move(results);
        stale_reason_.clear();
    } catch (const std::exception& failure) {
        results_.reset();
        report_.reset();
        stale_reason_ = cut(QString::fromUtf8(failure.what()));
    }
    show_results();
}

QWidget* ResultsTab::build_competences_page() {
    auto* page = new QWidget;
    set_style(page, QStringLiteral("TFrame"));
    page->setAccessibleName(QStringLiteral("Compétences"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    thresholds_label = new QLabel;
    set_style(thresholds_label, QStringLiteral("TLabel"));
    thresholds_label->setWordWrap(true);
    set_caption(thresholds_label, QStringLiteral("Seuils des niveaux"));
    layout->addWidget(thresholds_label);
    competence_table = new QTableWidget;
    competence_table->setAccessibleName(QStringLiteral("Bilan des compétences"));
    competence_table->setCornerButtonEnabled(false);
    for (auto* corner : competence_table->findChildren<QAbstractButton*>())
        corner->setAccessibleName(QStringLiteral("Coin du tableau des compétences"));
    competence_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    competence_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    competence_table->verticalHeader()->hide();
    layout->addWidget(competence_table, 1);
    return page;
}

// One row per competence: its code and name, the class mean with its level, and how many
// students reached each level.
void ResultsTab::fill_competences() {
    competence_table->clearContents();
    const bool shown = results_ && !results_->competences.empty();
    // Taken out rather than hidden: a screen reader would still offer a hidden tab.
    const int page = views->indexOf(competences_page);
    if (shown && page < 0)
        views->addTab(competences_page, QStringLiteral("Compétences"));
    else if (!shown && page >= 0)
        views->removeTab(page);
    if (!shown) {
        competence_table->setRowCount(0);
        set_informative_text(thresholds_label, QString());
        return;
    }
    const CompetenceThresholds& t = results_->competence_thresholds;
    set_informative_text(
        thresholds_label,
        QStringLiteral("Maîtrise fragile à partir de %1, satisfaisante à partir de %2, très bonne "
                       "à partir de %3 de réussite.")
            .arg(percent(t[0]), percent(t[1]), percent(t[2])));
    QStringList headings{QStringLiteral("Compétence"), QStringLiteral("Moyenne de la classe")};
    for (int level = 1; level <= COMPETENCE_LEVEL_COUNT; ++level)
        headings << QString::fromUtf8(competence_level_name(level));
    competence_table->setColumnCount(static_cast<int>(headings.size()));
    competence_table->setHorizontalHeaderLabels(headings);
    const int rows = static_cast<int>(results_->competences.size());
    competence_table->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        const Competence& competence = results_->competences[static_cast<std::size_t>(row)];
        competence_table->setItem(
            row, 0,
            text_item(QStringLiteral("%1 — %2").arg(qt(competence.code), qt(competence.name))));
        // The row's header, hidden, is what a screen reader names when the teacher goes down a
        // column of counts: the competence rather than the row's number.
        auto* heading = new QTableWidgetItem(qt(competence.code));
        heading->setData(Qt::AccessibleTextRole, qt(competence.name));
        competence_table->setVerticalHeaderItem(row, heading);
        const CompetenceReport* report = static_cast<std::size_t>(row) < report_->competences.size()
                                             ? &report_->competences[static_cast<std::size_t>(row)]
                                             : nullptr;
        QTableWidgetItem* mean = text_item(QStringLiteral("—"));
        if (report && report->mean_rate) {
            mean->setText(QStringLiteral("%1 · %2").arg(
                percent(*report->mean_rate),
                QString::fromUtf8(competence_level_short_name(report->mean_level))));
            mean->setData(Qt::AccessibleTextRole,
                          QStringLiteral("%1, %2").arg(
                              percent(*report->mean_rate),
                              QString::fromUtf8(competence_level_name(report->mean_level))));
        } else {
            mean->setData(Qt::AccessibleTextRole, QStringLiteral("non évaluée"));
        }
        mean->setTextAlignment(Qt::AlignCenter);
        competence_table->setItem(row, 1, mean);
        for (int level = 0; level < COMPETENCE_LEVEL_COUNT; ++level) {
            const int count = report ? report->level_counts[static_cast<std::size_t>(level)] : 0;
            QTableWidgetItem* item = text_item(QString::number(count));
            item->setTextAlignment(Qt::AlignCenter);
            item->setData(Qt::AccessibleTextRole,
                          plural(count, QStringLiteral("élève"), QStringLiteral("élèves")));
            competence_table->setItem(row, 2 + level, item);
        }
    }
    competence_table->resizeColumnsToContents();
}

// The competences' file is offered while the project has competences, and can be written once
// the results hold some.
void ResultsTab::show_competence_commands() {
    const bool offered =
        !document_.project().competences.empty() || (results_ && !results_->competences.empty());
    // Hidden, its group takes no room in the row of commands.
    competences_csv_group_->setVisible(offered);
    competences_csv_button->setEnabled(results_ && !results_->competences.empty());
}

void ResultsTab::set_editing_pane(QWidget* pane) {
    editing_pane_ = pane;
    if (isVisible())
        fold_editing_pane(full_width_);
}

void ResultsTab::set_full_width(bool full_width) {
    full_width_ = full_width;
    if (full_width_button->isChecked() != full_width) {
        const QSignalBlocker quiet(full_width_button);
        full_width_button->setChecked(full_width);
    }
    settings_.set_results_full_width(full_width);
    if (isVisible())
        fold_editing_pane(full_width);
}

void ResultsTab::fold_editing_pane(bool folded) {
    if (!editing_pane_ || editing_pane_->isVisibleTo(editing_pane_->parentWidget()) == !folded)
        return;
    editing_pane_->setVisible(!folded);
    // The window's minimum height changes with the pane, and nothing tells the area that scrolls
    // the window on a small screen: it would go on squeezing the pane to the tabs' height.
    for (QWidget* around = editing_pane_->parentWidget(); around; around = around->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(around))
            QCoreApplication::postEvent(area, new QEvent(QEvent::LayoutRequest));
    }
}

// The window's own hiding and showing (minimised, restored) leaves the pane as it is.
void ResultsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        fold_editing_pane(full_width_);
}

void ResultsTab::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        fold_editing_pane(false);
}

void ResultsTab::show_results() {
    const bool loaded = results_.has_value();
    for (QWidget* widget :
         {static_cast<QWidget*>(pdf_button), static_cast<QWidget*>(csv_button),
          static_cast<QWidget*>(copy_button), static_cast<QWidget*>(two_per_page_check),
          static_cast<QWidget*>(absent_pages_check)})
        widget->setEnabled(loaded);
    fill_competences();
    show_competence_commands();
    question_chart->set_results(loaded ? &*results_ : nullptr, loaded ? &*report_ : nullptr);
    histogram->set_report(loaded ? &*results_ : nullptr, loaded ? &*report_ : nullptr);
    fill_table();
    fill_notes();
    if (!loaded) {
        set_informative_text(file_label, source_.empty() ? DROP_HINT
                                                         : text_of(source_.filename()) +
                                                               QStringLiteral(" (à rouvrir)"));
        set_informative_text(
            summary_label,
            stale_reason_.isEmpty()
                ? QStringLiteral("Ouvrez le classeur exporté par Notagrille une fois "
                                 "rempli : le bilan de la classe, "
                                 "les fiches des élèves et les notes pour le logiciel "
                                 "de l'établissement apparaîtront "
                                 "ici.")
                : QStringLiteral("Le projet a changé et le tableau rempli ne peut plus être lu "
                                 "pour lui : %1 Corrigez le projet ou rouvrez le tableau rempli.")
                      .arg(stale_reason_));
        summary_label->setAccessibleDescription(summary_label->text());
        return;
    }
    set_informative_text(file_label, text_of(source_.filename()));
    const ClassReport& report = *report_;
    QStringList parts;
    parts << plural(report.marked, QStringLiteral("élève corrigé"),
                    QStringLiteral("élèves corrigés")) +
                 QStringLiteral(", ") +
                 plural(report.absent, QStringLiteral("absent"), QStringLiteral("absents")) +
                 QStringLiteral(", ") +
                 plural(report.unmarked, QStringLiteral("non corrigé"),
                        QStringLiteral("non corrigés")) +
                 QLatin1Char('.');
    if (report.total)
        parts << statistics_text(QStringLiteral("Total"), *report.total, results_->max_total);
    if (report.mark && results_->options.mark_out_of)
        parts << statistics_text(QStringLiteral("Note"), *report.mark,
                                 *results_->options.mark_out_of);
    if (!results_->notes.empty())
        parts << plural(static_cast<int>(results_->notes.size()), QStringLiteral("remarque"),
                        QStringLiteral("remarques")) +
                     QStringLiteral(" sur le tableau : voir l'onglet « Remarques ».");
    set_informative_text(summary_label, parts.join(QLatin1Char(' ')));
    summary_label->setAccessibleDescription(summary_label->text());
}

void ResultsTab::fill_table() {
    student_table->setSortingEnabled(false);
    student_table->clear();
    student_table->setRowCount(0);
    if (!results_) {
        student_table->setColumnCount(0);
        return;
    }
    const bool with_mark = results_->options.mark_out_of.has_value();
    const bool with_bonus = results_->options.bonus_points;
    // With « NP » each student has his own maximum, shown beside his total as the sheet's « SUR ».
    const bool own_maximum = results_->options.not_set_questions;
    QStringList headings{QStringLiteral("Nom"), QStringLiteral("Prénom")};
    for (const ResultExercise& exercise : results_->exercises)
        headings << qt(exercise.name) + QStringLiteral(" (/") + number(exercise.points) +
                        QLatin1Char(')');
    if (with_bonus)
        headings << QStringLiteral("Bonus");
    if (own_maximum)
        headings << QStringLiteral("Total") << QStringLiteral("Sur");
    else
        headings << QStringLiteral("Total (/") + number(results_->max_total) + QLatin1Char(')');
    if (with_mark)
        headings << QStringLiteral("Note (/") + number(*results_->options.mark_out_of) +
                        QLatin1Char(')');
    const int first_competence = static_cast<int>(headings.size());
    for (const Competence& competence : results_->competences)
        headings << qt(competence.code);
    student_table->setColumnCount(static_cast<int>(headings.size()));
    student_table->setHorizontalHeaderLabels(headings);
    student_table->setRowCount(static_cast<int>(results_->students.size()));
    for (int row = 0; row < static_cast<int>(results_->students.size()); ++row) {
        const StudentResult& student = results_->students[static_cast<std::size_t>(row)];
        int column = 0;
        student_table->setItem(row, column++, text_item(qt(student.last_name)));
        student_table->setItem(row, column++, text_item(qt(student.first_name)));
        for (const auto& points : student.exercise_points)
            student_table->setItem(row, column++, value_item(student, points));
        if (with_bonus)
            student_table->setItem(row, column++, bonus_item(student.bonus));
        student_table->setItem(row, column++, value_item(student, student.total));
        if (own_maximum)
            student_table->setItem(row, column++, value_item(student, student.maximum));
        if (with_mark)
            student_table->setItem(row, column++, value_item(student, student.mark));
        for (std::size_t k = 0; k < results_->competences.size(); ++k) {
            const StudentCompetence* level =
                k < student.competences.size() ? &student.competences[k] : nullptr;
            student_table->setItem(row, column++, level_item(student, level));
        }
    }
    for (std::size_t k = 0; k < results_->competences.size(); ++k) {
        // The code heads the column; its name is in its tool tip and read with it.
        QTableWidgetItem* heading =
            student_table->horizontalHeaderItem(first_competence + static_cast<int>(k));
        const QString name = qt(results_->competences[k].name);
        heading->setToolTip(name);
        heading->setData(Qt::AccessibleTextRole, name);
    }
    student_table->resizeColumnsToContents();
    // Shown in the class list's order until the teacher picks a column.
    student_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    student_table->setSortingEnabled(true);
    name_student_rows();
    fill_sort_choices();
}

// The rows' headers, hidden, name the students: going down a column of marks or levels, a screen
// reader says whose they are rather than a row's number, in any order the table is sorted.
void ResultsTab::name_student_rows() {
    for (int row = 0; row < student_table->rowCount(); ++row) {
        const QTableWidgetItem* last_name = student_table->item(row, 0);
        const QTableWidgetItem* first_name = student_table->item(row, 1);
        if (!last_name || !first_name)
            continue;
        const QString name = (last_name->text() + QLatin1Char(' ') + first_name->text()).trimmed();
        QTableWidgetItem* heading = student_table->verticalHeaderItem(row);
        if (!heading)
            student_table->setVerticalHeaderItem(row, new QTableWidgetItem(name));
        else if (heading->text() != name)
            heading->setText(name);
    }
}

void ResultsTab::fill_sort_choices() {
    const QSignalBlocker quiet(sort_combo);
    sort_combo->clear();
    sort_combo->addItem(QStringLiteral("Ordre de la liste"));
    for (int column = 0; column < student_table->columnCount(); ++column) {
        const QString heading = student_table->horizontalHeaderItem(column)->text();
        if (is_name_column(column)) {
            sort_combo->addItem(heading + QStringLiteral(", de A à Z"));
            sort_combo->addItem(heading + QStringLiteral(", de Z à A"));
        } else {
            sort_combo->addItem(heading + QStringLiteral(", du plus grand au plus petit"));
            sort_combo->addItem(heading + QStringLiteral(", du plus petit au plus grand"));
        }
    }
    sort_combo->setEnabled(results_.has_value());
    sort_bar->setVisible(views->currentWidget() == table_page);
}

void ResultsTab::sort_by_choice(int index) {
    if (index <= 0) {
        fill_table();  // the list's order again
        return;
    }
    const int column = (index - 1) / 2;
    const bool natural = (index - 1) % 2 == 0;
    const Qt::SortOrder ascending = Qt::AscendingOrder, descending = Qt::DescendingOrder;
    student_table->sortByColumn(column, is_name_column(column) == natural ? ascending : descending);
}

void ResultsTab::dragEnterEvent(QDragEnterEvent* event) {
    if (first_local_file(event->mimeData()))
        event->acceptProposedAction();
}

void ResultsTab::dropEvent(QDropEvent* event) {
    const auto file = first_local_file(event->mimeData());
    if (!file)
        return;
    event->acceptProposedAction();
    load(path_of(*file));
}

}  // namespace notagrille::gui
