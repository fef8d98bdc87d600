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
    // Shows the project as it is now.
    void show_project();
    // The drawn workbook, which the window's wheel routing scrolls.
    WorkbookPreview* workbook() const { return workbook_; }

  private:
    const ProjectDocument& document_;
    QLabel* summary_ = nullptr;
    WorkbookPreview* workbook_ = nullptr;
};

// The "Structure" tab: the exercises and their questions as a tree, and a line on the options
// when they are not the usual ones.
class StructureTab : public QFrame {
    Q_OBJECT
  public:
    explicit StructureTab(const ProjectDocument& document, QWidget* parent = nullptr);
    void show_project();

  private:
    const ProjectDocument& document_;
    QTreeWidget* tree_ = nullptr;
    QLabel* options_summary_ = nullptr;
};

}  // namespace notagrille::gui
