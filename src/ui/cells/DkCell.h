#pragma once
// What every skinned cell shares: its theme keys, the platform cell's state
// (enabled, highlighted, on/off/mixed, control size, title, images), the view
// it is drawn in, and the mouse tracking of a plain cell (press highlights,
// dragging out unhighlights, releasing inside clicks). A cell is a painter:
// the small control that shows it alone and the table delegate that stamps
// it into rows both call drawWithFrame with their own frame and view.
// Frames are in the painter's coordinates of a flipped (y-down) view, which
// is what every control and table view is. Main thread only.

#include "ui/image/ImageUtilCategory.h"
#include "ui/theme/DkTheme.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <string>

namespace ui {

// The kind of view a cell is drawn in; the painters place some parts by it.
enum class CellViewKind { None, Control, Button, Matrix, Table, Outline };

struct CellView {
    CellViewKind kind = CellViewKind::None;
    QRectF bounds;          // the view's bounds (for a matrix or table: the whole view)
    bool keyWindow = true;  // the view's window is the key window
    int matrixRows = 1;     // a matrix's number of rows
    qreal matrixIntercellHeight = 2;
    bool isTable() const { return kind == CellViewKind::Table || kind == CellViewKind::Outline; }
    static CellView of(CellViewKind kind, QRectF bounds = {}) {
        CellView v;
        v.kind = kind;
        v.bounds = bounds;
        return v;
    }
};

// Image positions and scalings as the platform numbers them.
enum CellImagePosition : int {
    kNoImage = 0,
    kImageOnly = 1,
    kImageLeft = 2,
    kImageRight = 3,
    kImageBelow = 4,
    kImageAbove = 5,
    kImageOverlaps = 6,
    kImageLeading = 7,
};
enum CellImageScaling : int { kScaleProportionallyDown = 0, kScaleAxesIndependently = 1, kScaleNone = 2 };
// Highlight and state masks.
enum CellMask : int { kContentsMask = 1, kPushInMask = 2, kChangeGrayMask = 4, kChangeBackgroundMask = 8 };
// Cell states.
enum CellState : int { kOffState = 0, kOnState = 1, kMixedState = -1 };
// Control sizes as the cells number them.
enum CellControlSize : int { kRegularSize = 0, kSmallSize = 1, kMiniSize = 2, kLargeSize = 3 };

class DkCell : public DkThemeKeyed {
public:
    DkCell();
    ~DkCell() override = default;

    std::string themeKey() const override { return themeKey_; }
    void setThemeKey(std::string key) { themeKey_ = std::move(key); }
    const std::string& LayerKey() const { return layerKey_; }
    void setLayerKey(std::string key) { layerKey_ = std::move(key); }
    // The archive form of the theme key: a stored "themeKey" stays, a missing
    // one is "gradientTheme".
    void initThemeKeyFromArchive(const std::string* archivedKey);

    // The theme held by the manager for the cell's key, and the default theme.
    DkTheme* keyTheme() const;
    static DkTheme* defaultTheme();

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
    int state() const { return state_; }
    void setState(int state) { state_ = state > 0 ? kOnState : state < 0 ? kMixedState : kOffState; }
    int controlSize() const { return controlSize_; }
    void setControlSize(int size) { controlSize_ = size; }
    bool isBordered() const { return bordered_; }
    void setBordered(bool bordered) { bordered_ = bordered; }
    int alignment() const { return alignment_; } // 0 left, 1 right, 2 centre
    void setAlignment(int alignment) { alignment_ = alignment; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    int focusRingType() const { return focusRingType_; }
    void setFocusRingType(int type) { focusRingType_ = type; }
    int backgroundStyle() const { return backgroundStyle_; }
    void setBackgroundStyle(int style) { backgroundStyle_ = style; }

    const QString& title() const { return title_.text; }
    virtual void setTitle(const QString& title);
    const AttributedString& attributedTitle() const { return title_; }
    void setAttributedTitle(AttributedString title) { title_ = std::move(title); }
    const QFont& font() const { return title_.font; }
    void setFont(const QFont& font) { title_.font = font; }

    const QImage& image() const { return image_; }
    virtual void setImage(const QImage& image) { image_ = image; }
    const QImage& alternateImage() const { return alternateImage_; }
    virtual void setAlternateImage(const QImage& image) { alternateImage_ = image; }
    int imagePosition() const { return imagePosition_; }
    void setImagePosition(int position) { imagePosition_ = position; }
    int imageScaling() const { return imageScaling_; }
    void setImageScaling(int scaling) { imageScaling_ = scaling; }

    // Mouse tracking of a plain cell, shared by the control and the delegate.
    // The point and the frame are in the same coordinates.
    virtual bool hitTest(const QPointF& point, const QRectF& frame) const;
    virtual bool startTracking(const QPointF& point, const QRectF& frame);
    virtual bool continueTracking(const QPointF& point, const QRectF& frame);
    // True when the mouse went up inside: the cell was clicked.
    virtual bool stopTracking(const QPointF& point, const QRectF& frame);
    bool isTracking() const { return tracking_; }

protected:
    bool tracking_ = false;

private:
    std::string themeKey_ = "gradientTheme";
    std::string layerKey_;
    bool enabled_ = true;
    bool highlighted_ = false;
    int state_ = kOffState;
    int controlSize_ = kRegularSize;
    bool bordered_ = true;
    int alignment_ = 2;
    int tag_ = 0;
    int focusRingType_ = 0;
    int backgroundStyle_ = 0;
    AttributedString title_;
    QImage image_;
    QImage alternateImage_;
    int imagePosition_ = kNoImage;
    int imageScaling_ = kScaleProportionallyDown;
};

// The rectangle moved and resized by the given amounts.
inline QRectF Adjusted(const QRectF& r, qreal dx, qreal dy, qreal dw, qreal dh) {
    return QRectF(r.x() + dx, r.y() + dy, r.width() + dw, r.height() + dh);
}

} // namespace ui
