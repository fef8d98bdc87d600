#pragma once

#include <QFrame>

class QLabel;
class QTreeWidget;

namespace notagrille {
class ProjectDocument;
}

namespace notagrille::gui {

class WorkbookPreview;

// The "Aperçu du tableau" tab: a summary of the assessment and the workbook's first rows as
// the export draws them.
class PreviewTab : public QFrame {
    Q_OBJECT
  public:
    explicit PreviewTab(const ProjectDocument& document, QWidget* parent = nullptr);
    // Shows the project as it is now: at once when the tab is on screen, else when it comes.
    void show_project();
    // The drawn workbook, which the window's wheel routing scrolls.
    WorkbookPreview* workbook() const { return workbook_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void render();

    const ProjectDocument& document_;
    bool stale_ = true;
    QLabel* summary_ = nullptr;
    WorkbookPreview* workbook_ = nullptr;
};

// The "Structure" tab: the exercises and their questions as a tree, and a line on the options
// when they are not the usual ones.
class StructureTab : public QFrame {
    Q_OBJECT
  public:
    explicit StructureTab(const ProjectDocument& document, QWidget* parent = nullptr);
    // Shows the project as it is now: at once when the tab is on screen, else when it comes.
    void show_project();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void fill();

    const ProjectDocument& document_;
    bool stale_ = true;
    QTreeWidget* tree_ = nullptr;
    QLabel* options_summary_ = nullptr;
};

}  // namespace notagrille::gui
