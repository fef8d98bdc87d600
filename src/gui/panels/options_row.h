#pragma once

#include <QFrame>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace notagrille {
class ProjectDocument;
}

namespace notagrille::gui {

class FreeSpinBox;

// The options row of the editing pane: a mark out of N and its rounding, the students left
// out of the averages, the statistics sheet, the questions not set and the bonus. Each change is an
// edit of the document; the row shows the mark's field error as the document sets and clears it.
class OptionsRow : public QFrame {
    Q_OBJECT
  public:
    explicit OptionsRow(ProjectDocument& document, QWidget* parent = nullptr);

    // Shows the project's options; the change handlers record nothing meanwhile.
    void show_options();
    // The row's controls in screen order, for the window's Tab chain.
    std::vector<QWidget*> controls() const;
    // « Compétences… »: the window binds it to the editor's command.
    QPushButton* competences_button() const { return competences_button_; }

  private:
    void build();
    void listen_to_document();
    void mark_toggled(bool checked);
    void mark_out_of_changed(const QString& text);
    void mark_step_changed(int index);
    void show_mark_error();

    ProjectDocument& document_;
    bool refreshing_ = false;
    QCheckBox* mark_check_ = nullptr;
    FreeSpinBox* mark_out_of_spin_ = nullptr;
    QComboBox* mark_step_combo_ = nullptr;
    QCheckBox* skip_unmarked_check_ = nullptr;
    QCheckBox* statistics_check_ = nullptr;
    QCheckBox* not_set_check_ = nullptr;
    QCheckBox* bonus_check_ = nullptr;
    QPushButton* competences_button_ = nullptr;
};

}  // namespace notagrille::gui
