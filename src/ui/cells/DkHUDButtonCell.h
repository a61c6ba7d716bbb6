#pragma once
// The cell of every push button, check box, radio button, gear button,
// keyframe symbol button and image button in the dark look. It paints its
// bezel, title and image itself in the colours of its theme, adds its own
// button-type flags (symbols, tinted images, titles baked into images, hover
// redraw, push-on/push-off), and keeps the expensive bezels as skins shared
// by every cell in the same visual state.

#include "ui/cells/DkCell.h"
#include "ui/cells/SkinCache.h"

#include <QFont>
#include <QSizeF>
#include <QString>

#include <cstdint>

namespace ui {

class DkHUDButtonCell;

// One visual state of a button; two states share a skin when every field is
// equal (the background colour by identity).
struct ButtonState {
    uint32_t bgButtonType = 0;
    bool cache = false;
    bool isBordered = false;
    bool showsBorderOnlyWhileMouseInside = false;
    bool isEnabled = false;
    bool isHighlighted = false;
    bool mouseInside = false;
    bool hasImage = false;
    bool isMatrix = false;
    uint8_t state = 0; // the low two bits of the cell's state: 0 off, 1 on, 3 mixed
    uint16_t symbolChar = 0;
    int64_t bezelStyle = 0;
    int64_t highlightsBy = 0;
    int64_t showsStateBy = 0;
    const platform::PlColor* customBackgroundColor = nullptr;
    uint64_t controlSize = 0;
    bool operator==(const ButtonState&) const = default;
};

// One cached skin of the button cells.
struct ButtonImage {
    ButtonState bstate;
    platform::PlRef<StretchImage> img;

    // Completes the partly filled state from the cell and answers its entry;
    // nothing when the frame is too small to cache (under 16 x 10).
    static ButtonImage* imageForCell(const DkHUDButtonCell& cell, ButtonState* bstate, const QRectF& frame);
    static SkinCache<ButtonImage>& cache();
};

class DkHUDButtonCell : public DkCell {
public:
    // The custom button-type flags.
    enum : int32_t {
        kCheckBox = 0x2,
        kRadioButton = 0x4,
        kTintDefault = 0x8,
        kTintRed = 0x10,
        kTitleImage = 0x20,
        kSymbol = 0x40,
        kSymbolSquare = 0x80,
        kSymbolDiamond = 0x100,
        kSymbolCircle = 0x200,
        kTintDark = 0x400,
        kTinted = 0x800,
        kHover = 0x1000,
        kPushOnPushOff = 0x2000,
        kSymbolFlags = kSymbol | kSymbolSquare | kSymbolDiamond | kSymbolCircle,
        kTintFlags = kTintDefault | kTintRed | kTintDark,
    };
    // The platform's button types.
    enum ButtonType : int {
        kMomentaryLightButton = 0,
        kPushOnPushOffButton = 1,
        kToggleButton = 2,
        kSwitchButton = 3,
        kRadioButtonType = 4,
        kMomentaryChangeButton = 5,
        kOnOffButton = 6,
        kMomentaryPushInButton = 7,
    };
    // The platform's bezel styles.
    enum BezelStyle : int {
        kBezelRounded = 1,
        kBezelRegularSquare = 2,
        kBezelDisclosure = 5,
        kBezelShadowlessSquare = 6,
        kBezelCircular = 7,
        kBezelTexturedSquare = 8,
        kBezelSmallSquare = 10,
        kBezelTexturedRounded = 11,
        kBezelRoundRect = 12,
    };

    DkHUDButtonCell();
    // From an archive: the stored theme key, and the type taken from the
    // archived normal image's name ("NSSwitch" a check box, "NSRadioButton" a
    // radio button, a description with "checkbox" a check box).
    void initWithCoder(const std::string* themeKey, const std::string& normalImageName);

    int32_t bgButtonType() const { return bgButtonType_; }
    // True when the control should redraw.
    bool setBGButtonType(int32_t flags);
    void setButtonType(int type);
    int buttonType() const { return buttonType_; }
    void setPushOnPushOffButton();
    int bezelStyle() const { return bezelStyle_; }
    void setBezelStyle(int style) { bezelStyle_ = style; }
    int highlightsBy() const { return highlightsBy_; }
    void setHighlightsBy(int mask) { highlightsBy_ = mask; }
    int showsStateBy() const { return showsStateBy_; }
    void setShowsStateBy(int mask) { showsStateBy_ = mask; }
    const platform::PlColorRef& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(platform::PlColorRef color) { backgroundColor_ = std::move(color); }
    const AttributedString& attributedAlternateTitle() const { return alternateTitle_; }
    void setAttributedAlternateTitle(AttributedString title) { alternateTitle_ = std::move(title); }

    bool showsBorderOnlyWhileMouseInside() const { return borderOnHover_; }
    void setShowsBorderOnlyWhileMouseInside(bool on);
    bool mouseInside() const { return mouseInside_; }
    void setMouseInside(bool inside) { mouseInside_ = inside; }
    // Hover: both answer whether the control must redraw.
    bool mouseEntered();
    bool mouseExited();

    void setImage(const QImage& image) override;
    void setAlternateImage(const QImage& image) override;
    // The title in the colour, with the cell's font.
    void setAttributedColor(const platform::PlColorRef& color);
    // Bakes the title (as a badge over the bezel) into the cell's image; the
    // text title is gone for good.
    void initImages(const QRectF& frame, const CellView& view);

    // The image to draw now and its compositing operation.
    QImage imageToDraw(int* operation);
    static bool needDefaultTextColor(const AttributedString& title);
    // Whether the alternate title or image shows in the current state.
    bool showsAlternate() const;

    // The natural size of the cell for its control size, title and image.
    QSizeF cellSize() const;
    QRectF titleRectForBounds(const QRectF& bounds) const;
    QRectF imageRectForBounds(const QRectF& bounds) const;

    void drawWithFrame(QPainter& p, const QRectF& frame, const CellView& view);
    QRectF drawTitle(QPainter& p, const AttributedString& title, const QRectF& frame, const CellView& view);
    void drawImage(QPainter& p, const QImage& image, const QRectF& frame, const CellView& view);
    void drawImage(QPainter& p, const QImage& image, const QRectF& frame, const CellView& view, int operation);
    void drawImageHighlighted(QPainter& p, const QImage& image, const QRectF& frame, const CellView& view);
    void drawSymbolInFrame(QPainter& p, const QRectF& frame, const CellView& view);
    QImage drawStringAsImage(const AttributedString& title, const QRectF& frame);
    void drawTexturedRoundedButtonInFrame(QPainter& p, const QRectF& frame, bool cache, bool isMatrix,
                                          const CellView& view);
    void drawRoundedButtonInFrame(QPainter& p, const QRectF& frame, const CellView& view);
    void drawRoundRectButtonInFrame(QPainter& p, const QRectF& frame, const CellView& view);
    void drawSmallSquareButtonInFrame(QPainter& p, const QRectF& frame, const CellView& view);
    void drawCheckInFrame(QPainter& p, const QRectF& frame, bool isRadio, const CellView& view);
    // The check box or radio button's box in the frame (algorithm of the
    // check painter), for hit tests and pictures.
    QRectF checkBoxRect(const QRectF& frame, bool isRadio, const CellView& view) const;

    // A click advances the state by the button type: toggles turn on and
    // off, a radio button turns on, momentary buttons keep theirs.
    bool stopTracking(const QPointF& point, const QRectF& frame) override;
    void performClick();

private:
    void paintTexturedBezel(QPainter& p, const QRectF& frame, bool hoverOutline);
    bool isCheckOrRadio() const { return (bgButtonType_ & (kCheckBox | kRadioButton)) != 0; }
    // The title's measure, kept for the text and font it was taken of: a
    // panel's buttons are drawn again with every value that moves over them,
    // and shaping the same title each time cost more than drawing it.
    QSizeF titleSize(const AttributedString& title) const;

    int32_t bgButtonType_ = 0;
    bool mouseInside_ = false;
    bool borderOnHover_ = false;
    int buttonType_ = kMomentaryPushInButton;
    int bezelStyle_ = kBezelRounded;
    int highlightsBy_ = kPushInMask | kChangeGrayMask | kChangeBackgroundMask;
    int showsStateBy_ = 0;
    platform::PlColorRef backgroundColor_;
    AttributedString alternateTitle_;
    mutable bool darkTitle_ = false; // the title is drawn on a light fill
    mutable QString measuredText_;
    mutable QFont measuredFont_;
    mutable QSizeF measuredSize_;
};

} // namespace ui
