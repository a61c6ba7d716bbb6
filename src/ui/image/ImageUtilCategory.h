#pragma once
// Image functions the views draw with: tinting, hue rotation, backgrounds
// and colour-cube recolouring, darkening by the contrast setting, copies,
// text and badge images, cropping and rotating, and the action-menu gear.
//
// Pictures are QImages (premultiplied ARGB). A picture made "flipped" is
// meant for a flipped (y-down) view: its rows are stored the other way up,
// so that it stands upright when a view draws it (see DrawCGImage).

#include "platform/color/PlColor.h"
#include "ui/theme/StretchImage.h"

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace ui {

// A run of text in one font and colour, as the drawing code builds it.
struct AttributedString {
    QString text;
    QFont font;
    platform::PlColorRef color;

    QSizeF size() const;
};
// The text in the regular system font and the colour.
AttributedString attrStringWithColor(const QString& text, const platform::PlColorRef& color);
// Draws the text twice, a dark shade offset slightly and then the text, for an
// embossed look; `rect` is in the painter's coordinates.
void drawInRectEmbossed(QPainter& painter, const AttributedString& text, const QRectF& rect);

// The colour cube's edge and its size in floats (red fastest, then green, blue).
inline constexpr int kColorCubeDimension = 32;
inline constexpr std::size_t kColorCubeFloats = 32u * 32u * 32u * 4u;

class ImageUtilCategory {
public:
    ImageUtilCategory() = delete;

    // The picture's shape in the colour (its alpha kept).
    static QImage tintedImageWithColor(const QImage& image, const platform::PlColorRef& color, bool flipped);
    // Hue turned by the angle (radians); the picture itself for 0.
    static QImage adjustImage(const QImage& image, float hue);
    static QImage imageWithBackgroundColor(const QImage& image, const platform::PlColorRef& color, float alpha,
                                           bool flipped);
    // Recoloured through a cube of floats (its edge from its size); null
    // without data or with data too short for the edge they imply.
    static QImage imageWithColorLookup(const QImage& image, const std::vector<float>& cube, bool flipped);
    static std::vector<float> colorLookupForAlpha(float alpha, float minBrightness, float maxBrightness,
                                                  float minSaturation, float maxSaturation);
    // Opaque parts darkened (positive) or lightened (negative) by min(|x|, 1).
    static QImage darkenedImageWithContrast(const QImage& image, float contrast);
    // The bundle's picture darkened by the contrast setting (as dark greys are).
    static QImage contrastedImageNamed(const std::string& name);
    // The bundle's picture "name" (PNG), null when missing.
    static QImage imageNamed(const std::string& name);
    static QImage cgImageCopy(const QImage& image);
    static QImage cgImageCopyFlipped(const QImage& image);
    static QByteArray dataAsJpeg(const QImage& image);
    // The part of the widget's drawing inside the rectangle (widget coordinates).
    static QImage initWithFocusedViewRect(QWidget& view, const QRectF& rect);
    // The top-left part of the picture as seen.
    static QImage imageCroppedToSize(const QImage& image, QSizeF size);
    static QImage imageCroppedToHeight(const QImage& image, int height);
    // Turned about its centre; width and height are exchanged.
    static QImage rotatedImage(const QImage& image, int degrees);
    static QImage imageWithCGImage(const QImage& image, float alpha);

    static QImage imageWithString(const QString& text, const platform::PlColorRef& color);
    static QImage imageWithString(const QString& text, const platform::PlColorRef& color, int fontSize, bool embossed);
    // Null for a text without width or height.
    static QImage imageWithAttrString(const AttributedString& text, bool embossed);
    static void setSuppressFlipImageWithCircledString(bool suppress);
    // A badge: the text in a circle (one character) or a rounded box.
    static QImage imageWithCircledString(const QString& text, int fontSize, const platform::PlColorRef& fill);
    static QImage imageWithCircledString(const AttributedString& text, int fontSize, const platform::PlColorRef& fill);
    // Inverted colours, luminance-sharpened.
    static QImage imageWithColorInverted(const QImage& image, bool flipped = false);

    // The gear with its down arrow, made on the first call at that call's
    // width and kept; later calls answer it whatever their rectangle.
    static platform::PlRef<StretchImage> gearWithDownArrow(const QRectF& rect);
    // The small gear with arrow, 15 x 18.
    static QImage gearWithDownArrow();
};

} // namespace ui
