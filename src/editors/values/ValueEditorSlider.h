#pragma once
// The slider of an editor row: rough control of a parameter value (the
// numeric field gives fine control). Its cell marks the parameter's home
// value with a single tick, snaps the middle of a sixteen-bit range, and
// can draw a title of its own over the slider or instead of it (the media
// name over a library/file row, a formula's reading over the track).
//
// A playing show moves many sliders on every tick, each by a pixel or two:
// a move repaints only where the knob was and where it is, and the track
// under it is blitted from a picture kept per look (size, pixel ratio,
// state, theme, marks) that every slider of that look shares.

#include "ui/cells/CellControls.h"
#include "ui/cells/DkHUDSliderCell.h"
#include "ui/text/KeptTextDrawing.h"

#include <QFont>
#include <QRect>
#include <QRegion>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ui {
class PlainGlyphs;
} // namespace ui

namespace editors {

// A title drawn over the slider area, already styled.
struct SliderTitle {
    QString text;
    QColor color = Qt::white;
    QFont font;
    Qt::Alignment alignment = Qt::AlignRight;
    bool elideMiddle = true;
    bool wrapsCharacters = false;
    // Condensed text of long titles (spacing below 100 %).
    qreal letterSpacingPercent = 100;
};

class ValueEditorSliderCell : public ui::DkHUDSliderCell {
public:
    ValueEditorSliderCell() = default;

    int64_t homeVal() const { return homeVal_; }
    // Any home value but -1 asks for three tick marks, of which only the
    // middle one is drawn, at the home value.
    void setHomeVal(int64_t home);
    const std::optional<SliderTitle>& customTitle() const { return customTitle_; }
    void setCustomTitle(std::optional<SliderTitle> title) {
        customTitle_ = std::move(title);
        titleLayout_ = {};
    }
    // Another text in the title's style (there must be a title): a reading
    // that follows the value keeps its font and colour.
    void setCustomTitleText(const QString& text) {
        customTitle_->text = text;
        titleLayout_ = {};
    }
    int64_t customTitleXoffset() const { return customTitleX_; }
    void setCustomTitleXoffset(int64_t x) { customTitleX_ = x; }
    int64_t customTitleYoffset() const { return customTitleY_; }
    void setCustomTitleYoffset(int64_t y) { customTitleY_ = y; }
    bool showsCustomTitleOnly() const { return titleOnly_; }
    void setShowsCustomTitleOnly(bool on) { titleOnly_ = on; }

    // The tick rectangle of the plain cell: short marks across the track at
    // its ends and between them, in the bounds.
    QRectF baseTickMarkRect(int index, const QRectF& bounds) const;
    // Where a tick is drawn: only the middle of three, at the home value.
    QRectF rectOfTickMarkAtIndex(int index, const QRectF& bounds) const;
    // The value a dragged knob settles on.
    double closestTickMarkValueToValue(double value) const;
    // The rectangle the custom title is drawn into; empty without a title.
    QRectF customTitleRect(const QRectF& bounds, const QSizeF& titleSize, const QRectF& cellFrame) const;
    QSizeF customTitleSize() const;

    // The whole drawing: track, marks, knob and title, each painted anew.
    void drawWithFrame(QPainter& p, const QRectF& bounds, const ui::CellView& view);
    // The same pixels where the drawing reaches into `dirty` (in the
    // painter's coordinates, whole points), at a fraction of the cost: the track and its
    // marks come from the shared picture of their look, the knob and the
    // title are drawn only when they reach into the dirty part. A painter
    // the picture cannot be blitted to pixel for pixel (turned, scaled
    // other than by its pixel ratio, off the pixel grid, translucent) gets
    // the whole drawing.
    void drawDirtyPart(QPainter& p, const QRectF& bounds, const QRegion& dirty);
    // What the knob's drawing can touch at the current value, rounded out
    // to whole points with one to spare for a smoothed edge.
    QRect knobDrawingRect(const QRectF& bounds) const;
    // What the title's drawing can touch in the bounds, rounded out to whole
    // points (empty without a title).
    QRect titleDrawingRect(const QRectF& bounds) const;
    // Where the drawing of the title differs from that of the same title
    // with the text `before`: the characters between the two texts' common
    // start and end, with room for their ink. Only where both are put
    // together from their face's kept glyphs at one width, so that every
    // other glyph stays where it was drawn; invalid otherwise (the title's
    // whole drawing is to be repainted). A reading that follows a value
    // most often changes its last digit or two.
    // `beforeWidth` is the width customTitleSize() gave for `before`, taken
    // while titleFromKeptGlyphs() said so (else negative).
    QRect changedTitleRect(const QRectF& bounds, const QString& before, qreal beforeWidth) const;
    // Whether the title's size was measured from its face's kept glyphs.
    bool titleFromKeptGlyphs() const { return customTitle_ && titleLayout().glyphs; }
    // How many track pictures were painted since start (the repaint checks).
    static int trackPicturesPainted();

private:
    void drawTrack(QPainter& p, const QRectF& bounds);
    void drawTitle(QPainter& p, const QRectF& bounds);
    // The title's font, size and elided text, measured once per title (and
    // per width for the elision): a slider that moves under a standing
    // title measures nothing.
    struct TitleLayout {
        bool measured = false;
        QFont font;
        QSizeF size;
        qreal elidedWidth = -1;
        QString elided;
        // The face's kept measures the size was taken from (null: the font's
        // own metrics measured it).
        ui::PlainGlyphs* glyphs = nullptr;
    };
    const TitleLayout& titleLayout() const;
    const QString& elidedTitle(qreal width) const;
    // Where the title's drawing can reach around its rectangle.
    QRectF titleReach(const QRectF& bounds) const;
    mutable TitleLayout titleLayout_;
    // The marks' colour in the theme it was read from.
    const DkTheme* markTheme_ = nullptr;
    QRgb markColor_ = 0;
    int64_t homeVal_ = -1;
    std::optional<SliderTitle> customTitle_;
    int64_t customTitleX_ = 0;
    int64_t customTitleY_ = 0;
    bool titleOnly_ = false;
    // The title's glyphs as last drawn, drawn again while nothing they were
    // laid out from changed; made at the first title drawn (most sliders
    // have none, and a panel's rows are walked on every tick).
    std::unique_ptr<ui::KeptTextDrawing> titleDrawing_;
};

class ValueEditorSlider : public ui::DkCellControl {
public:
    explicit ValueEditorSlider(QWidget* parent = nullptr);
    ValueEditorSliderCell& cell() { return cell_; }
    ui::DkCell& baseCell() override { return cell_; }

    double doubleValue() const { return cell_.doubleValue(); }
    // Repaints only when the knob moves on screen: a 16-bit value moves it
    // by a pixel only every few hundred steps.
    void setDoubleValue(double v);
    // Disables the cell only: a disabled slider still hears a press, so that
    // it can explain why it does not move.
    void setSliderEnabled(bool enabled);
    bool isSliderEnabled() const { return cell_.isEnabled(); }
    // Each value the operator drags to.
    std::function<void(double)> onValueChanged;
    // Asked when a disabled slider is pressed (the row tells the operator).
    std::function<void()> onDisabledPress;

protected:
    void drawCell(QPainter& p, const QRectF& frame) override;
    QSizeF naturalSize() const override;
    void cellActivated(const QPointF&) override {}
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void track(double before);
    void paintEvent(QPaintEvent* event) override;
    // The knob's place in device pixels within the frame, at the pixel
    // ratio it was last drawn with.
    QRect knobPixels(const QRectF& frame) const;
    ValueEditorSliderCell cell_;
    // Where the knob was last drawn (none before the first drawing), in
    // device pixels and as the part of the control its drawing touched.
    std::optional<QRect> drawnKnob_;
    QRect drawnKnobArea_;
    qreal drawnScale_ = 1;
    bool tracking_ = false;
};

} // namespace editors
