#pragma once

#include <QFrame>

class QLabel;
class QTreeWidget;

namespace notagrille {
class ProjectDocument;
}

namespace notagrille::gui {

class WorkbookPreview;

// A tab that shows the project: drawn at once when it is on screen, else when it comes. An Undo
// on a large project need not draw the workbook and the tree nobody sees.
class ProjectPage : public QFrame {
    Q_OBJECT
  public:
    using QFrame::QFrame;
    // Shows the project as it is now.
    void show_project();

  protected:
    void showEvent(QShowEvent* event) override;
    virtual void draw() = 0;

  private:
    void draw_now();
    bool stale_ = true;
};

// The "Aperçu du tableau" tab: a summary of the assessment and the workbook's first rows as
// the export draws them.
class PreviewTab : public ProjectPage {
    Q_OBJECT
  public:
    explicit PreviewTab(const ProjectDocument& document, QWidget* parent = nullptr);
    // The drawn workbook, which the window's wheel routing scrolls.
    WorkbookPreview* workbook() const { return workbook_; }

  protected:
    void draw() override;

  private:
    const ProjectDocument& document_;
    QLabel* summary_ = nullptr;
    WorkbookPreview* workbook_ = nullptr;
};

// The "Structure" tab: the exercises and their questions as a tree, and a line on the options
// when they are not the usual ones.
class StructureTab : public ProjectPage {
    Q_OBJECT
  public:
    explicit StructureTab(const ProjectDocument& document, QWidget* parent = nullptr);

  protected:
    void draw() override;

  private:
    const ProjectDocument& document_;
    QTreeWidget* tree_ = nullptr;
    QLabel* options_summary_ = nullptr;
};

}  // namespace notagrille::gui
