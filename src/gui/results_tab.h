#pragma once

// The "Résultats" tab: the filled workbook read back, the class summary, a chart of the success
// rate per question, the distribution of marks, the students' results, and the feedback sheets
// and marks to hand out. It reads the project through the window's public operations and tells
// the window what happened through its signals.

#include <QListWidget>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/model/palettes.h"
#include "core/results/class_report.h"
#include "core/results/results.h"
#include "core/storage/settings.h"
#include "core/storage/storage.h"
#include "gui/theme.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace notagrille {
class ProjectDocument;
}

namespace notagrille::gui {

class Dialogs;

// Bars of the success rate per question, in grid order, each with its percentage and label
// below; at least BAR_PITCH per question and as wide as its label, so that 250 questions scroll
// rather than shrink and every label is whole.
class QuestionChart : public QWidget {
    Q_OBJECT
  public:
    explicit QuestionChart(QWidget* parent = nullptr);
    void set_results(const ClassResults* results, const ClassReport* report);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The chart as text, for screen readers: "Q1 (EXERCICE 1) : 75 %; …".
    QString text_equivalent() const;

    static constexpr int BAR_PITCH = 44;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont chart_font() const;
    // The width of each question's column, in grid order: its label and percentage whole, and
    // its exercise's band as wide as the exercise's name.
    std::vector<int> column_widths() const;

    const ClassResults* results_ = nullptr;
    const ClassReport* report_ = nullptr;
};

// The colours of the charts: the project's palette on white in the light look; in the dark look
// the interface's dark surfaces and text, with the palette's lighter colour for the bars.
struct ChartColors {
    QColor background;
    QColor stripe;   // every other exercise's band
    QColor heading;  // the exercises' names
    QColor text;
    QColor line;      // the scale's lines and the bars' baselines
    QColor bar;       // a question's success
    QColor mark_bar;  // a bin of the marks
};
ChartColors chart_colors(const ExportPalette& palette, ColorScheme scheme);

// Ten bins of the marks (or totals), with the count above each bar.
class MarkHistogram : public QWidget {
    Q_OBJECT
  public:
    explicit MarkHistogram(QWidget* parent = nullptr);
    void set_report(const ClassResults* results, const ClassReport* report);
    QSize sizeHint() const override;
    QString text_equivalent() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString bound_text(double value, int decimals) const;

    const ClassResults* results_ = nullptr;
    const ClassReport* report_ = nullptr;
};

// The remarks of the reading, one per line: the selected lines are copied with the usual key.
class NotesList : public QListWidget {
    Q_OBJECT
  public:
    using QListWidget::QListWidget;
    QString selected_text() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class ResultsTab : public QWidget {
    Q_OBJECT
  public:
    // Reads workbooks filled for the document's project and follows its edits; its dialogs
    // open in `dialogs`, its folders and width are remembered in `settings`.
    ResultsTab(ProjectDocument& document, Dialogs& dialogs, Settings& settings,
               std::filesystem::path home, QWidget* parent = nullptr);

    // Reads the filled workbook for the current project and shows it; a refusal is shown in an
    // error box and leaves the tab as it was. True when it was read.
    bool load(const std::filesystem::path& path);
    void open_workbook();
    void save_feedback_pdf();
    void save_marks_csv();
    // The levels of each student in each competence, for the school software.
    void save_competences_csv();
    void copy_marks();
    // Shows the remarks' page, the focus in its list.
    void show_notes();
    // Another project: nothing of the former workbook stays, to be shown or copied.
    void clear();
    // The project was edited: the open workbook is read again once the edits pause, when the
    // project differs from the one it was read for.
    void project_edited();
    // The window's editing pane, folded away while this tab is shown when the teacher wants the
    // results on the whole width (remembered in the settings).
    void set_editing_pane(QWidget* pane);
    void set_full_width(bool full_width);

    const std::optional<ClassResults>& results() const { return results_; }

    // The remarks listed; a copy of them all holds the others.
    static constexpr int NOTES_SHOWN = 300;
    static constexpr int REREAD_DELAY_MS = 500;

    QPushButton* open_button = nullptr;
    QPushButton* pdf_button = nullptr;
    QPushButton* csv_button = nullptr;
    QPushButton* competences_csv_button = nullptr;  // shown while the project has competences
    QPushButton* copy_button = nullptr;
    QPushButton* full_width_button = nullptr;
    QCheckBox* two_per_page_check = nullptr;
    QCheckBox* absent_pages_check = nullptr;
    QLabel* file_label = nullptr;
    QLabel* summary_label = nullptr;
    QuestionChart* question_chart = nullptr;
    QScrollArea* question_scroll = nullptr;
    MarkHistogram* histogram = nullptr;
    QTableWidget* student_table = nullptr;
    QWidget* sort_bar = nullptr;
    QComboBox* sort_combo = nullptr;
    // The students' table, the charts and the remarks, one page each.
    QTabWidget* views = nullptr;
    QWidget* table_page = nullptr;
    QScrollArea* charts_page = nullptr;
    QWidget* notes_page = nullptr;
    // One row per competence: the class mean and the students at each level; shown when the
    // results have competences.
    QWidget* competences_page = nullptr;
    QLabel* thresholds_label = nullptr;
    QTableWidget* competence_table = nullptr;
    NotesList* notes_list = nullptr;
    QLabel* notes_more_label = nullptr;
    QPushButton* copy_notes_button = nullptr;

  signals:
    // A line for the window's status bar, with its named style ("Success.TLabel", …).
    void status_message(const QString& text, const QString& style_name);
    void results_loaded(int students);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QWidget* build_table_page();
    QScrollArea* build_charts_page();
    QWidget* build_notes_page();
    QWidget* build_competences_page();
    void fill_competences();
    void show_competence_commands();
    void show_results();
    void fill_table();
    void name_student_rows();
    void fill_notes();
    void fill_sort_choices();
    void sort_by_choice(int index);
    void copy_all_notes();
    void reread_if_changed();
    void fold_editing_pane(bool folded);
    QString default_name(const QString& suffix) const;

    // The folder last used for a filled workbook or what it gives, or the home folder.
    QString initial_folder() const;
    void remember_folder(const std::filesystem::path& file);

    const ProjectDocument& document_;
    Dialogs& dialogs_;
    Settings& settings_;
    std::filesystem::path home_;
    std::optional<ClassResults> results_;
    std::optional<ClassReport> report_;
    std::filesystem::path source_;
    // The project the open workbook was read for; a project that differs reads it again.
    Mapping read_for_;
    // Why the workbook could not be read again, while the project differs from it.
    QString stale_reason_;
    QTimer* reread_timer_ = nullptr;
    QPointer<QWidget> editing_pane_;
    QWidget* competences_csv_group_ = nullptr;
    bool full_width_ = true;
};

}  // namespace notagrille::gui
