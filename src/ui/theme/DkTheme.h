#pragma once
// The base of every theme: the whole set of theme operations with their own
// defaults, the process-wide default theme with the per-object lookup, and
// the drawing routines the skinned controls, windows, panes, fields and
// editor rows paint their recurring shapes with. Main thread only.
//
// Colours, gradients and shadows are counted objects: an operation whose
// value is made once answers the same object every time, the others a new
// one per request.

#include "platform/color/PlColor.h"
#include "ui/draw/PlGradient.h"
#include "ui/draw/PlShadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class QWidget;
class StretchImage;

// An object that names the theme it draws with (the skinned cells' "themeKey").
class DkThemeKeyed {
public:
    virtual ~DkThemeKeyed() = default;
    virtual std::string themeKey() const = 0;
};

// What the control routines need of a control.
struct DkControl {
    bool enabled = true;
    int controlSize = 0; // 0 regular, 1 small, 2 mini
};

// What the title-band routines need of a view.
struct DkViewGeometry {
    QRectF bounds;
    bool flipped = false;
};

class DkTheme : public platform::PlBase {
public:
    using Color = platform::PlColorRef;
    using Gradient = ui::PlGradientRef;
    using Shadow = ui::PlShadowRef;
    // A theme value asked for by the operation's name.
    using Value = std::variant<std::monostate, Color, Gradient, Shadow, double>;

    static platform::PlRef<DkTheme> make();
    ~DkTheme() override;

    // The default theme, set whenever the theme manager stores a theme (not
    // owned here: the manager holds the registered themes).
    static void setDefaultTheme(DkTheme* theme);
    static DkTheme* defaultTheme();

    virtual Gradient defaultGradient();
    virtual Gradient controlGradient();
    virtual Gradient darkControlGradient();
    virtual Gradient blackControlGradient();
    Gradient gradientWithColor(const Color& color);
    virtual Color headerFillColor();
    virtual Color scrollerStroke();
    virtual Gradient scrollerKnobGradient();
    virtual Gradient scrollerTrackGradient();
    virtual Gradient scrollerArrowNormalGradient();
    virtual Gradient scrollerArrowPushedGradient();
    virtual double scrollerAlphaValue();
    virtual Color sliderTrackColor();
    virtual Shadow sliderTrackShadow();
    virtual Color disabledSliderTrackColor();
    virtual Gradient knobColor();
    virtual Gradient highlightKnobColor();
    virtual Gradient disabledKnobColor();
    virtual Color textFillColor();
    virtual Color selectionHighlightActiveColor();
    virtual Color selectionHighlightInActiveColor();
    virtual Color selectionTextActiveColor();
    virtual Color selectionTextInActiveColor();
    virtual Color placeholderTextColor();
    virtual Gradient progressTrackGradient();
    virtual Color grayCellHighlightColor();
    virtual Color cellHighlightColor();
    virtual std::vector<Color> cellAlternatingRowColors();
    virtual Color alternatingRowColor(bool odd);
    virtual Color emptyTableColor();
    virtual Color rowOutlineColor();
    virtual Color cellSelectedTextColor();
    virtual Color cellEditingFillColor();
    virtual Color tableBackgroundColor();
    virtual Color tableHeaderCellBorderColor();
    virtual Gradient tableHeaderCellNormalFill();
    virtual Gradient tableHeaderCellPushedFill();
    virtual Gradient tableHeaderCellSelectedFill();
    virtual Gradient normalGradient();
    virtual Gradient disabledNormalGradient();
    virtual Gradient pushedGradient();
    virtual Gradient pressureGradient();
    virtual Gradient highlightGradient();
    virtual Gradient normalComplexGradient();
    virtual Gradient disabledNormalComplexGradient();
    virtual Gradient pushedComplexGradient();
    virtual Gradient highlightComplexGradient();
    virtual Color normalSolidFill();
    virtual Color disabledNormalSolidFill();
    virtual Color pushedSolidFill();
    virtual Color highlightSolidFill();
    virtual Color strokeColor();
    virtual Color disabledStrokeColor();
    virtual Color darkStrokeColor();
    virtual Color darkerStrokeColor();
    virtual Color textColor();
    virtual Color textColour();
    virtual Color textBgColour();
    virtual Color textFieldColour();
    virtual Color bgColour();
    virtual Color redStateColour();
    virtual Color yellowStateColour();
    virtual Color greenStateColour();
    virtual Color blueStateColour();
    virtual Color disabledTextColor();
    virtual Shadow dropShadow();
    virtual Shadow miniDropShadow();
    virtual Shadow darkerShadow();
    virtual double alphaValue();
    virtual double disabledAlphaValue();
    virtual Shadow focusRing();
    virtual Shadow yellowFocusRing();
    virtual Shadow greenTimingFocusRing();
    virtual Color boxFillColor();
    virtual Color drkColour();

    // The value of the named operation. An operation the theme does not have
    // is reported once (doesNotRecognizeSelector) and answers nothing.
    Value valueForOperation(std::string_view name);
    virtual void doesNotRecognizeSelector(std::string_view name);

    // --- drawing routines -------------------------------------------------
    // Rectangles are in the painter's coordinates; `flipped` says whether
    // they run y down (a flipped view) or up.

    // A control bezel: the shadow cast by a stroke, the control gradient at
    // angle 90 inside the path, the stroke.
    static void drawControl(QPainter& p, const DkControl& control, const QPainterPath& path, DkTheme* theme);
    static void drawDarkerControl(QPainter& p, const DkControl& control, const QPainterPath& path, DkTheme* theme);
    static void drawMiniControl(QPainter& p, const DkControl& control, const QPainterPath& path, DkTheme* theme);
    static void drawInsetBoxInRect(QPainter& p, const QRectF& rect, bool flipped);
    static void drawInsetBoxInRect(QPainter& p, const QRectF& rect, bool flipped, const Color& backgroundColor,
                                   bool squareBottom, bool drawShadow);
    // The rounded field frame, drawn once per size and colours into a
    // shared stretch image and stretched into the frame; in the program
    // theme's colours unless another theme is given.
    static void drawTimelineControl(QPainter& p, const QRectF& frame, const QRectF& subRect, int32_t options,
                                    DkTheme* colours = nullptr);
    static void drawUnderline(QPainter& p, const QRectF& rect, const QRectF& dirtyRect);
    // Edges by mask: 1 left, 2 right, 4 bottom and 8 top as seen on screen.
    static void frameRect(QPainter& p, const QRectF& rect, uint32_t edges, bool flipped, double strokeWidth,
                          const Color& color);
    static void drawGradient(QPainter& p, const Gradient& gradient, const QRectF& rect, QSizeF cornerSize,
                             const DkViewGeometry* view);
    static void drawDefaultGradient(QPainter& p, const QRectF& rect, const DkViewGeometry* view);
    // The field editor's colours for a themed object; nothing for an editor
    // that is no text editor or an object without a theme key.
    static void setupFieldEditorColors(DkTheme* theme, QWidget* editor, QWidget* window, const DkThemeKeyed* object);

    // The timeline-control image drawn last, and how many have been made.
    static platform::PlRef<StretchImage> timelineControlImage();
    static int timelineControlImagesMade();

protected:
    DkTheme() = default;
    // A value made once per theme object.
    template <class T, class F>
    static const T& once(T& slot, F make) {
        if (!slot) slot = make();
        return slot;
    }

private:
    bool reportedUnknown_ = false;
    Gradient controlGradient_, darkControlGradient_, blackControlGradient_;
    Color grayCellHighlight_, emptyTable_, rowOutline_, altYes_, altNo_;
    std::vector<Color> alternatingRows_;
};

// Every object's theme: the default theme when one is set; otherwise the
// manager's theme for the object's key, or for "gradientTheme".
class DkThemeExtensions {
public:
    DkThemeExtensions() = delete;
    static DkTheme* theme(const DkThemeKeyed* object = nullptr);
};
