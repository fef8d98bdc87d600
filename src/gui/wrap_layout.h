#pragma once

#include <QLayout>
#include <optional>
#include <vector>

namespace notagrille::gui {

// Lays groups of controls out left to right in rows, each group whole: a group that does not fit
// in the rest of its row goes to the start of the next one, and a group may be made to start a
// row. A fixed group takes its preferred width; a stretching group (one holding an entry) fits
// down to its minimum width and shares the rest of its row. Groups are centred vertically in
// their row; rows are `spacing()` apart.
class WrapLayout : public QLayout {
  public:
    explicit WrapLayout(QWidget* parent = nullptr);
    ~WrapLayout() override;

    void add_group(QWidget* group, bool starts_row = false, bool stretches = false);
    // A group of controls held by a layout of their own, with no widget around them.
    void add_group(QLayout* group, bool starts_row = false, bool stretches = false);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

  private:
    // Places the groups in `rect` (only measures unless `apply`); returns the height used.
    int arrange(const QRect& rect, bool apply) const;

    struct Group {
        QLayoutItem* item;
        bool starts_row;
        bool stretches;
        // The width that must be free in a row for the group to go there.
        int fit_width() const;
    };
    std::vector<Group> groups_;
    // What was measured since the last invalidation: a layout pass asks for each several times.
    struct Measures {
        int width = -1;  // of the last height asked for
        int height = 0;
        std::optional<QSize> minimum;
        std::optional<QSize> hint;
    };
    mutable Measures measured_;
};

}  // namespace notagrille::gui
