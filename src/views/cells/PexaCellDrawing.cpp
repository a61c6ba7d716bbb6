/*
 * Turns a server's or layer's state into small painted marks and tool-tip lines. Text drawing runs
 * through one baseline helper: the placing functions work out a start point, and the helper sets
 * font, pen and orientation. The layer marks read the same progress record and test the same flag
 * bits, so strip, opacity column and times line agree on when to stay empty or turn to an error.
 * Time strings depend on two display switches, and the movie-mode notice on a start time shared by
 * the whole process. Thumbnails are refreshed first by updateThumb and painted later from the
 * picture it stored.
 */
#include "views/cells/PexaCellDrawing.h"

#include "foundation/OvLog.h"
#include "foundation/colors/FPColors.h"
#include "servers/status/PexaImage.h"
#include "ui/cells/PexaImageCell.h"
#include "ui/draw/Drawing.h"
#include "ui/theme/DkThemePexa.h"
#include "ui/theme/FontSubstitution.h"
#include "ui/theme/PexaHelmarColorCategory.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Both switches start off, so times count from the in point and read as time code.
bool gRelativeToStart = false;
bool gMovieFileFrames = false;
// Microseconds on the getMicroS clock; 0 means that no notice period is running.
uint64_t gFlashStart = 0;

// Bits of PexaLayerProgress::flags. kNoProgress empties the strip and the times line, kHadError
// turns both to red, and kVisible is read for the tool tip only.
constexpr uint32_t kMovieMode = 0x01;
constexpr uint32_t kPlayingAudio = 0x04;
constexpr uint32_t kHadError = 0x40;
constexpr uint32_t kNoProgress = 0x80;
constexpr uint32_t kVisible = 0x100;

const QColor& hoverTrackGrey() {
    static const QColor c = QColor::fromRgbF(0.4f, 0.4f, 0.4f, 1.f);
    return c;
}

const QColor& hoverSegmentGreen() {
    static const QColor c = QColor::fromRgbF(0.1f, 0.8f, 0.3f, 1.f);
    return c;
}

QFont themeFont(const DkThemePexa& theme, int fontSize) {
    return ui::FontNamed(theme.fontName(), fontSize);
}

// Measures with the same font that drawOnBaseline sets; centred and right-aligned text would sit
// off its place if the two differed.
double textWidth(const QString& text, const DkThemePexa& theme, int fontSize) {
    return QFontMetricsF(themeFont(theme, fontSize)).horizontalAdvance(text);
}

// Draws the text with its baseline at the point. Our painters run y down,
// so text stands upright as drawn; a caller drawing into a y-up painter
// (flip off) gets it turned back upright about the baseline.
void drawOnBaseline(const std::optional<QString>& text, const QRectF& rect, QPointF baseline, QPainter& painter,
                    const DkThemePexa& theme, int fontSize, bool flip, const std::optional<QColor>& color) {
    painter.save();
    // Null and empty differ: a null text wipes the rectangle, while an empty one leaves what is
    // already painted there.
    if (!text) {
        painter.fillRect(rect, ui::ToQColor(theme.bgCol()));
        painter.restore();
        return;
    }
    painter.setFont(themeFont(theme, fontSize));
    painter.setPen(color ? *color : ui::ToQColor(theme.textCol()));
    // The origin moves to the baseline before the mirroring, so the text turns about its own
    // baseline and not about the painter's origin. The point must then become 0,0, or the offset
    // would count twice. The surrounding save and restore keep the mirroring from the caller's
    // later drawing.
    if (!flip) {
        painter.translate(baseline);
        painter.scale(1, -1);
        baseline = {0, 0};
    }
    painter.drawText(baseline, *text);
    painter.restore();
}

} // namespace

// Adds 4/256 of a second before splitting, which makes up for a frame time that was cut down to a
// whole 1/256. At 30 frames a second, frame 1 is 8.53 and is stored as 8: 8 + 4 = 12 gives 12 * 30
// / 256 = 1.4, so frame 1, where 8 alone would give 0.94 and show frame 0. The upper bits are
// whole seconds: 3661 * 256 + 128 reads 01:01:01:15.
QString i24_8toTC(int time, float fps) {
    if (fps == 0) fps = 30;
    const int t = time + 4;
    const int s = t >> 8;
    const int frames = static_cast<int>(static_cast<float>(t % 256) * fps / 256);
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", s / 3600, (s % 3600) / 60, (s % 3600) % 60, frames);
    return QString::fromLatin1(text);
}

// A frame count needs a known rate, so a record with rate 0 falls back to time code even with the
// switch on, and i24_8toTC then counts 30 frames a second.
QString progressTimeString(uint32_t time, const PexaLayerProgress& rec) {
    if (gMovieFileFrames && rec.fileFPS_float != 0) {
        char text[24];
        std::snprintf(text, sizeof text, "%08d", static_cast<int>(i24_8toFrameCount(time, rec.fileFPS_float)));
        return QString::fromLatin1(text);
    }
    return i24_8toTC(static_cast<int>(time), rec.fileFPS_float);
}

// The setters only store the value; they ask for no repaint, so a change shows when a cell is next
// drawn.
bool showRelativeToStart() { return gRelativeToStart; }
void setShowRelativeToStart(signed char on) { gRelativeToStart = on != 0; }
bool showMovieFileFrames() { return gMovieFileFrames; }
void setShowMovieFileFrames(signed char on) { gMovieFileFrames = on != 0; }
uint64_t progressFlashStartTime() { return gFlashStart; }
void setProgressFlashStartTime(uint64_t micros) { gFlashStart = micros; }

// The rectangle's top left is the baseline itself, so in a y-down painter the letters stand above
// the rectangle, not inside it. Unlike the left, centred and right variants, this one keeps
// fractions of a point.
void drawStringInRect(const std::optional<QString>& text, const QRectF& rect, QPainter& painter,
                      const DkThemePexa& theme, int fontSize, bool flip, const std::optional<QColor>& color) {
    drawOnBaseline(text, rect, rect.topLeft(), painter, theme, fontSize, flip, color);
}

void drawStringLeft(const std::optional<QString>& text, const QRectF& rect, QPainter& painter,
                    const DkThemePexa& theme, int fontSize, bool flip, const std::optional<QColor>& color) {
    drawOnBaseline(text, rect, QPointF(int(rect.x()), int(rect.y())), painter, theme, fontSize, flip, color);
}

// The start is cut to a whole point: a text 31 wide in a rectangle at x 10 and 100 wide starts at
// 10 + 50 - 15.5 = 44.5, drawn at 44. Nothing clips or shortens, so a text wider than the
// rectangle runs out on both sides.
void drawStringCentered(const std::optional<QString>& text, const QRectF& rect, QPainter& painter,
                        const DkThemePexa& theme, int fontSize, bool flip, const std::optional<QColor>& color) {
    const double w = text ? textWidth(*text, theme, fontSize) : 0;
    drawOnBaseline(text, rect, QPointF(int(rect.x() + rect.width() / 2 - w / 2), int(rect.y())), painter, theme,
                   fontSize, flip, color);
}

double drawStringRight(const std::optional<QString>& text, const QRectF& rect, QPainter& painter,
                       const DkThemePexa& theme, int fontSize, bool flip, const std::optional<QColor>& color) {
    if (!text) {
        drawOnBaseline(text, rect, rect.topLeft(), painter, theme, fontSize, flip, color);
        return 0;
    }
    const double w = textWidth(*text, theme, fontSize);
    drawOnBaseline(text, rect, QPointF(int(rect.x() + rect.width() - w), int(rect.y())), painter, theme, fontSize,
                   flip, color);
    // Rounded up past the fraction so a caller can reserve the room: a width of 31.4 answers 32.
    return int(w) + 1;
}

// The background goes first because a boxed picture leaves bars uncovered. A mark replaces the
// picture altogether, and a missing picture leaves just the background.
void drawThumbnailInCellRect(QPainter& painter, const thumbref& thumb, const QRectF& rect, const QColor& background,
                             const std::optional<QColor>& mark, bool) {
    painter.fillRect(rect, background);
    if (mark) {
        const double side = 0.6 * rect.height();
        painter.fillRect(QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side), *mark);
        return;
    }
    const QImage image = imageOfPicture(thumb.image);
    if (image.isNull()) return;
    QRectF r = rect;
    if (thumb.originalSize.height() > 0 && rect.width() > 0) {
        // The picture's aspect over the rectangle's. A 400 x 300 picture in 160 x 90 gives 0.75,
        // so 20 points go from each side and it is drawn 120 x 90; a 1600 x 600 one gives 1.5,
        // loses 15 at top and bottom and is drawn 160 x 60. Within 5 percent of 1 it is stretched
        // to fill, which avoids hairline bars.
        const double ratio = (thumb.originalSize.width() * rect.height()) / (thumb.originalSize.height() * rect.width());
        if (ratio < 0.95) {
            const double inset = rect.width() * (1 - ratio) / 2;
            r = rect.adjusted(inset, 0, -inset, 0);
        } else if (ratio > 1.05) {
            const double inset = (1 - 1 / ratio) * rect.height() / 2;
            r = rect.adjusted(0, inset, 0, -inset);
        }
    }
    painter.drawImage(r, image);
}

QImage imageOfPicture(const PxCGImageRef& picture) {
    if (!picture || !picture->bitmap || picture->width() <= 0 || picture->height() <= 0) return QImage();
    const platform::Image& bitmap = *picture->bitmap;
    // Too few pixels for the stated size counts as no picture, since QImage would otherwise read
    // beyond the buffer.
    if (bitmap.pixels.size() < std::size_t(bitmap.width) * bitmap.height) return QImage();
    // This QImage constructor copies nothing: the result points into the bitmap, whose rows lie 4
    // bytes a pixel without padding. Keep the picture referenced until the drawing is done.
    return QImage(reinterpret_cast<const uchar*>(bitmap.pixels.data()), bitmap.width, bitmap.height, bitmap.width * 4,
                  QImage::Format_ARGB32);
}

// Compares picture references, not pixels, so an unchanged picture costs no repaint. A picture
// that has gone counts as a change too: the reference becomes null, both sizes are emptied and the
// answer is true. The part may be null when there is nothing to mark.
bool updateThumb(thumbref* thumb, PexaObject* server, ui::CellRect* part) {
    if (!thumb || !server) return false;
    const platform::PlObject object = server->imageWithRequest(thumb->imageRequest);
    PexaImage* holder = object.isNil() ? nullptr : dynamic_cast<PexaImage*>(object.get());
    PxCGImageRef image = holder ? holder->cg_image() : PxCGImageRef();
    if (image == thumb->image) return false;
    thumb->image = std::move(image);
    if (holder) {
        thumb->imageSize = QSizeF(holder->imageSize().width, holder->imageSize().height);
        thumb->originalSize = QSizeF(holder->originalSize().width, holder->originalSize().height);
    } else {
        thumb->imageSize = thumb->originalSize = QSizeF();
    }
    if (part) part->dirty = true;
    return true;
}

void drawProgressIndicator(const PexaLayerProgress& rec, const QRectF& thumbRect, const QRectF&, QPainter& painter,
                           const DkThemePexa& theme, signed char hover, uint32_t preScrubInPoint, bool flipped) {
    if (rec.opacity == 0 || (rec.flags & kNoProgress)) return;
    const QRectF strip(thumbRect.x(), flipped ? thumbRect.y() + thumbRect.height() : thumbRect.y() - 4,
                       thumbRect.width(), 4);
    // Tested before validProgTimes, so an error shows red even when the record carries no usable
    // times.
    if ((rec.flags & kHadError) || rec.playHead > rec.length) {
        painter.fillRect(strip, ui::ToQColor(kFPColorRed));
        return;
    }
    painter.fillRect(strip, ui::ToQColor(theme.bgCol()));
    // A clip of no length has no scale to place the points on: the strip
    // stays empty rather than dividing by zero.
    if (!rec.validProgTimes || rec.length == 0) return;
    // Points per time unit. With a width of 100 and a length of 1000 it is 0.1, so in 200 and out
    // 700 give a segment 50 wide starting 20 from the left.
    const double s = thumbRect.width() / rec.length;
    const uint32_t in = hover ? preScrubInPoint : rec.inPoint;
    if (hover) painter.fillRect(strip, hoverTrackGrey());
    painter.save();
    // An out point beyond the length would carry the segment past the thumbnail's right edge; the
    // clip cuts it there.
    painter.setClipRect(strip);
    // An out point before the in point marks no segment (its unsigned
    // difference would otherwise span the strip many times over).
    if (rec.outPoint > in) {
        const QRectF segment(strip.x() + in * s, strip.y() + 1, double(rec.outPoint - in) * s, 2);
        painter.fillRect(segment, hover ? hoverSegmentGreen() : ui::ToQColor(theme.progCol()));
    }
    // The playhead is 3 points wide and is pushed back at the end to stay whole: at 990 of 1000 on
    // a width of 100 it would start at 99 and is drawn at 97. It comes after the segment so that
    // it lies on top.
    double x = strip.x() + s * rec.playHead;
    if (x + 3 > thumbRect.x() + thumbRect.width()) x = thumbRect.x() + thumbRect.width() - 3;
    painter.fillRect(QRectF(x, strip.y(), 3, strip.height()), ui::ToQColor(theme.playheadCol()));
    painter.restore();
}

void drawOpacityIndicator(float opacity, uint32_t flags, const QRectF&, const QRectF& area, QPainter& painter,
                          const DkThemePexa& theme, bool flipped) {
    // A showing layer with progress gets a column 2 points wide that stops 4 points above the
    // area's bottom. Otherwise the entire area is used: dark at opacity 0, and filled with the
    // text colour when kNoProgress is set on a layer that shows.
    const bool column = opacity != 0 && !(flags & kNoProgress);
    const QRectF bar = column ? QRectF(area.x() + area.width() - 2, flipped ? area.y() : area.y() + 4, 2,
                                       area.height() - 4)
                              : area;
    painter.fillRect(bar, ui::ToQColor(theme.drkCol()));
    if (opacity == 0) return;
    if (flags & kNoProgress) {
        painter.fillRect(area, ui::ToQColor(theme.textCol()));
        return;
    }
    // Opacity is taken as a share from 0 to 1. In a bar 50 high, 0.3 lights 15 points, which y
    // down start 35 below the bar's top.
    const double lit = opacity * bar.height();
    // Standing on the bar's bottom edge: the greatest y in a y-down painter.
    const QRectF part = flipped ? QRectF(bar.x(), bar.y() + (1 - opacity) * bar.height(), bar.width(), lit)
                                : QRectF(bar.x(), bar.y(), bar.width(), lit);
    painter.fillRect(part, ui::ToQColor(theme.textCol()));
}

void drawProgressTimes(const PexaLayerProgress& rec, const QRectF& thumbRect, QPainter& painter,
                       const DkThemePexa& theme, bool flipped) {
    const uint32_t flags = static_cast<uint32_t>(rec.flags);
    if (!(flags & kMovieMode)) gFlashStart = 0;
    const double baseline = flipped ? thumbRect.y() + thumbRect.height() + 17 : thumbRect.y() - 17;
    // The rectangle's y is the text's baseline, as the drawString functions take it. Its width
    // stops 24 points short of the thumbnail's right edge, so the remaining time ends there.
    QRectF line(thumbRect.x(), baseline, thumbRect.width() - 24, 17);
    constexpr int kSize = 12;
    if (rec.opacity == 0 || (flags & kNoProgress)) return;

    if (flags & kPlayingAudio) {
        const QString note = QString(QChar(0x266B));
        const QRectF noteRect(thumbRect.x(), flipped ? thumbRect.y() + thumbRect.height() + 3 : thumbRect.y() - 14,
                              thumbRect.width(), 17);
        drawStringInRect(note, noteRect, painter, theme, kSize, flipped, QColor(Qt::white));
        const double w = textWidth(note, theme, kSize);
        // QRectF::setX moves the left edge and keeps the right one, so the line gets narrower by
        // the note's width and the remaining time stays where it was.
        line.setX(line.x() + w);
    }
    if (flags & kHadError) {
        drawStringCentered(QStringLiteral("Pexa status: 'Media Has Error!'"), line, painter, theme, kSize, flipped,
                           ui::ToQColor(kFPColorRed));
        return;
    }
    if (!rec.validProgTimes) {
        // The name may fill its array without a closing zero, so the length is bounded by the
        // array's size.
        const QString name = QString::fromUtf8(rec.texname, int(strnlen(rec.texname, sizeof rec.texname)));
        drawStringCentered(name, line, painter, theme, kSize, flipped, ui::ToQColor(theme.textCol()));
        return;
    }
    QColor colour = ui::ToQColor(theme.textCol());
    if (flags & kMovieMode) {
        const QColor warning = ui::ToQColor(kFPColorWarningText);
        colour = warning;
        const uint64_t now = getMicroS();
        // The drawing that starts the period still shows the times. Drawings in the next 2 seconds
        // show the notice instead, later ones show the times in the warning colour, and the first
        // drawing more than 10 seconds after the start begins a new period.
        if (gFlashStart == 0) {
            gFlashStart = now;
        } else if (now - gFlashStart <= 2'000'000) {
            if (flags & kPlayingAudio)
                drawStringCentered(QStringLiteral("playing audio.  limited feature set."), line, painter, theme,
                                   kSize, flipped, ui::ToQColor(theme.textCol()));
            else
                drawStringCentered(QStringLiteral("limited feature set (non-preferred codec)"), line, painter, theme,
                                   kSize, flipped, warning);
            return;
        } else if (now - gFlashStart > 10'000'000) {
            gFlashStart = now;
        }
    } else {
        gFlashStart = 0;
    }
    // A playhead past the end has no meaningful times; drawProgressIndicator paints the strip red
    // for the same record.
    if (rec.playHead > rec.length) return;

    // The times are unsigned, so each difference is taken only where it cannot wrap. With the
    // points reversed or the playhead before the in point, the full length stands in the centre
    // and the colour is dimmed.
    const bool dim = rec.outPoint < rec.inPoint || rec.playHead < rec.inPoint;
    if (dim) colour = ui::ToQColor(PexaHelmarColorCategory::dimTextColor());
    const uint32_t centre = (dim || gRelativeToStart) ? rec.length : rec.outPoint - rec.inPoint;
    drawStringCentered(progressTimeString(centre, rec), line, painter, theme, kSize, flipped, colour);
    // With in 10 s, out 30 s, playhead 20 s and length 60 s the line reads 10, 20 and -10 seconds.
    // Counting from the file's start it reads 20, 60 and -10, as the remaining time runs to the
    // out point either way.
    const uint32_t left =
        (!gRelativeToStart && rec.playHead >= rec.inPoint) ? rec.playHead - rec.inPoint : rec.playHead;
    drawStringLeft(progressTimeString(left, rec), line, painter, theme, kSize, flipped, colour);
    if (rec.playHead <= rec.outPoint && rec.outPoint <= rec.length)
        drawStringRight(QStringLiteral("-") + progressTimeString(rec.outPoint - rec.playHead, rec), line, painter,
                        theme, kSize, flipped, colour);
}

void drawBezelForCGRectInContext(QPainter& painter, const QRectF& rect, const DkThemePexa& theme, double w,
                                 int flags) {
    QRectF r = rect;
    // Growing outward leaves the given rectangle as the opening: 0,0 to 100,50 with width 2 is
    // framed from -2,-2 to 102,52. Without the flag the frame eats into it and the opening is 2,2
    // to 98,48.
    if (flags & 2) r.adjust(-w, -w, w, w);
    const double x0 = r.x(), y0 = r.y(), x1 = r.x() + r.width(), y1 = r.y() + r.height();
    const bool pressed = flags & 1;
    auto quad = [&painter](std::initializer_list<QPointF> points, const platform::CGColorRef& colour) {
        QPainterPath path;
        auto it = points.begin();
        path.moveTo(*it);
        for (++it; it != points.end(); ++it) path.lineTo(*it);
        path.closeSubpath();
        painter.fillPath(path, ui::ToQColor(colour));
    };
    // Four trapezoids share their slanted ends from outer to inner corner, which mitres the
    // corners. The inside is not painted, and the two upright sides keep one colour whether
    // pressed or not.
    quad({{x1, y1}, {x1 - w, y1 - w}, {x0 + w, y1 - w}, {x0, y1}}, pressed ? theme.drkCol() : theme.litCol());
    quad({{x1, y0}, {x1 - w, y0 + w}, {x0 + w, y0 + w}, {x0, y0}}, pressed ? theme.litCol() : theme.drkCol());
    quad({{x0, y0}, {x0 + w, y0 + w}, {x0 + w, y1 - w}, {x0, y1}}, theme.angCol());
    quad({{x1, y0}, {x1 - w, y0 + w}, {x1 - w, y1 - w}, {x1, y1}}, theme.angCol());
}

QString appendLayerInfo(const PexaLayerProgress& rec, const QString& text) {
    if (rec.opacity == 0 || !(rec.flags & kVisible)) return text + QStringLiteral("\n-Idle");
    QString out = text;
    const QString name = QString::fromUtf8(rec.texname, int(strnlen(rec.texname, sizeof rec.texname)));
    if (!name.isEmpty())
        out += QString::asprintf("\n-Media: %03d.%03d\n  ", rec.media / 256, rec.media % 256) + name;
    // The mask leaves out kNoProgress and kVisible, so a layer that is merely visible gets no
    // flags heading.
    if (rec.flags & 0x7F) {
        out += QStringLiteral("\n-Flags:");
        if (rec.flags & kMovieMode) out += QString::fromUtf8("\n \u2022 Movie Mode");
        if (rec.flags & kPlayingAudio) out += QString::fromUtf8("\n \u2022 Playing Audio");
        if (rec.flags & kHadError) out += QString::fromUtf8("\n \u2022 Had Error");
    }
    return out;
}

// Reads the running state at the time of the call; a cell that must match what it last drew passes
// its own state to the other overload.
QString appendServerInfo(PexaObject& server, const QString& text) {
    return appendServerInfo(server, text, server.isRunning());
}

QString appendServerInfo(PexaObject& server, const QString& text, bool running) {
    QString out = text;
    // A server that is not running ends the text here, so its profile, size and layers are not
    // asked for. The address decides the wording: with 0 there is none to reach it at.
    if (!running) {
        out += server.address() != 0 ? QString::fromUtf8("\n\u2022 Not Running")
                                     : QString::fromUtf8("\n\u2022 Not Found on Network");
        return out;
    }
    if (server.isInWindow()) out += QString::fromUtf8("\n\u2022 Window Mode");
    out += QStringLiteral("\n- ") + QString::fromStdString(server.profileName().str());
    const platform::PlSize size = server.sizeOfScreen(0);
    out += QString::asprintf("\n- Size: %d x %d", int(size.width), int(size.height));
    out += QString::asprintf("\n- Layers: %d", server.layerCount());
    out += QString::asprintf("\n- Universe %d", server.valueFor(3).intValue());
    return out;
}

int widthForThumbHeight(int height, float aspect) {
    // One thumbnail width is cut to whole points before doubling: height 35 at aspect 1.5 is 52.5,
    // cut to 52, and gives 52 * 2 + 60 = 164, not 165.
    return static_cast<int>(height * aspect) * 2 + 60;
}
