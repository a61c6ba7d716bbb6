#pragma once
// The cell of the pop-up and pull-down menus in the dark look: its own bezel,
// arrows and embossed title in its theme's colours, the bezel kept as a skin
// shared by every pop-up of the same state and height, and a caller's title
// colour that wins over every state (a value missing from a list shows
// yellow).

#include "ui/cells/DkCell.h"
#include "ui/cells/SkinCache.h"

#include <QColor>
#include <QPolygonF>

#include <vector>

#include <cstdint>

namespace ui {

class DkHUDPopUpButtonCell;

struct PopUpState {
    bool isBordered = false;
    uint32_t controlSize = 0;
    bool isEnabled = false;
    int64_t backgroundStyle = 0;
    int32_t height = 0; // the frame's height, truncated
    bool operator==(const PopUpState&) const = default;
};

struct PopUpImage {
    PopUpState bstate;
    platform::PlRef<StretchImage> backgroundImg;

    static PopUpImage& imageForCell(const DkHUDPopUpButtonCell& cell, int32_t height);
    static SkinCache<PopUpImage>& cache();
};

class DkHUDPopUpButtonCell : public DkCell {
public:
    static constexpr int kBackgroundStyleLowered = 3;

    DkHUDPopUpButtonCell();

    // The menu: its items' titles, which are enabled, and the selected one.
    void addItemWithTitle(const QString& title, bool enabled = true);
    void removeAllItems();
    int numberOfItems() const { return static_cast<int>(items_.size()); }
    QString itemTitleAtIndex(int index) const;
    int indexOfSelectedItem() const { return selected_; }
    void selectItemAtIndex(int index);
    bool pullsDown() const { return pullsDown_; }
    void setPullsDown(bool pulls) { pullsDown_ = pulls; }

    const platform::PlColorRef& attributedColor() const { return attributedColor_; }
    // True when the colour changed (the control should redraw); the same
    // colour object again changes nothing.
    bool setAttributedColor(const platform::PlColorRef& color);

    // The natural size; its height is the bezel's height for the control size.
    QSizeF cellSize() const;
    // The bezel rectangle in the frame, as the painter lays it out.
    QRectF bezelRect(const QRectF& frame, const CellView& view) const;
    // Where the title goes: its x, y, width and height.
    QRectF titleRect(const QRectF& frame, const CellView& view) const;

    void drawWithFrame(QPainter& p, const QRectF& frame, const CellView& view);
    void drawImage(QPainter& p, const QImage& image, const QRectF& frame, const CellView& view);
    void drawArrowsInRect(QPainter& p, const QRectF& rect, const CellView& view);
    // The arrow triangles for the bezel rectangle.
    std::vector<QPolygonF> arrowTriangles(const QRectF& rect) const;

private:
    PopUpImage& imageForCell(const QRectF& frame) const;
    // The bezel's colour under the title, invalid when unknown.
    QColor titleBackground() const;

private:
    struct Item {
        QString title;
        bool enabled = true;
    };
    std::vector<Item> items_;
    int selected_ = -1;
    bool pullsDown_ = false;
    platform::PlColorRef attributedColor_;
};

} // namespace ui
