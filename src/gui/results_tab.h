#pragma once

// The "Résultats" tab: the filled workbook read back, the class summary, a chart of the success
// rate per question, the distribution of marks, the students' results, and the feedback sheets
// and marks to hand out. It reads the project through the window's public operations and tells
// the window what happened through its signals.

#include <QString>
#include <QWidget>
#include <filesystem>
#include <optional>

#include "core/class_report.h"
#include "core/results.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTableWidget;

namespace notagrille::gui {

class NotagrilleApp;

// Bars of the success rate per question, in grid order, each with its percentage and label
// below; a fixed width per question, so that 250 questions scroll rather than shrink.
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
    const ClassResults* results_ = nullptr;
    const ClassReport* report_ = nullptr;
};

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
    const ClassResults* results_ = nullptr;
    const ClassReport* report_ = nullptr;
};

class ResultsTab : public QWidget {
    Q_OBJECT
  public:
    explicit ResultsTab(NotagrilleApp& app, QWidget* parent = nullptr);

    // Reads the filled workbook for the current project and shows it; a refusal is shown in an
    // error box and leaves the tab as it was. True when it was read.
    bool load(const std::filesystem::path& path);
    void open_workbook();
    void save_feedback_pdf();
    void save_marks_csv();
    void copy_marks();

    const std::optional<ClassResults>& results() const { return results_; }

    QPushButton* open_button = nullptr;
    QPushButton* pdf_button = nullptr;
    QPushButton* csv_button = nullptr;
    QPushButton* copy_button = nullptr;
    QPushButton* notes_button = nullptr;
    QCheckBox* two_per_page_check = nullptr;
    QCheckBox* absent_pages_check = nullptr;
    QLabel* file_label = nullptr;
    QLabel* summary_label = nullptr;
    QuestionChart* question_chart = nullptr;
    QScrollArea* question_scroll = nullptr;
    MarkHistogram* histogram = nullptr;
    QTableWidget* student_table = nullptr;

  signals:
    // A line for the window's status bar, with its named style ("Success.TLabel", …).
    void status_message(const QString& text, const QString& style_name);
    void results_loaded(int students);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void show_results();
    void fill_table();
    void show_notes();
    QString default_name(const QString& suffix) const;

    NotagrilleApp& app_;
    std::optional<ClassResults> results_;
    std::optional<ClassReport> report_;
    std::filesystem::path source_;
};

}  // namespace notagrille::gui
