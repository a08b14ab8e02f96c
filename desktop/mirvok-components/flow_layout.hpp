// A layout that places its items in a row and moves what does not fit onto further rows, each row
// packed to the start or to the end. Blocks that wrap use it.
#pragma once

#include <QLayout>
#include <QList>

namespace mirvok::components {

class FlowLayout : public QLayout {
  public:
    explicit FlowLayout(bool pack_end, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

  private:
    // Lays the items out in `rect`; moves them unless `measure_only`. Returns the height used.
    int place(const QRect& rect, bool measure_only) const;

    bool pack_end_;
    QList<QLayoutItem*> items_;
};

}  // namespace mirvok::components
