#pragma once
// What the operator sees of a server and its layers in small cells: text
// drawn on a baseline in the theme's font, a thumbnail boxed into its part,
// the thin progress strip under a thumbnail (in and out points, playhead),
// the opacity column, the times line (elapsed, length, remaining) with its
// warnings, and a bevelled frame. Free functions on a painter with the
// program theme as colour and font source, plus two process-wide display
// switches the fixture panel sets. Main thread only.
//
// Painters here run y down, which is what "flipped" means below; a caller
// drawing into a y-up painter passes flipped = false.

#include "servers/status/PexaObject.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>

class QPainter;
class DkThemePexa;

// 24.8 fixed-point seconds as "hh:mm:ss:ff" (frames at 30 when the rate is
// 0; hours are not wrapped).
QString i24_8toTC(int time, float fps);
// A progress time as the cells show it: a frame count "%08d" with the
// movie-file-frames switch on and a known file rate, else time code.
QString progressTimeString(uint32_t time, const PexaLayerProgress& rec);

// Times count from the start of the file instead of from the in point.
bool showRelativeToStart();
void setShowRelativeToStart(signed char on);
// Times show as frame counts instead of time code.
bool showMovieFileFrames();
void setShowMovieFileFrames(signed char on);
// When the movie-mode warning last started (microseconds, 0 for none); one
// for the whole program, so every cell in movie mode flashes together.
uint64_t progressFlashStartTime();
void setProgressFlashStartTime(uint64_t micros);

// Text on a baseline. A null text erases the rectangle with the theme's
// background; a null colour draws in the theme's text colour.
void drawStringInRect(const std::optional<QString>& text, const QRectF& rect, QPainter& painter,
                      const DkThemePexa& theme, int fontSize, bool flip, const std::optional<QColor>& color);
void drawStringLeft(const std::optional<QString>& text, const QRectF& rect, QPainter& painter,
                    const DkThemePexa& theme, int fontSize, bool flip, const std::optional<QColor>& color);
void drawStringCentered(const std::optional<QString>& text, const QRectF& rect, QPainter& painter,
                        const DkThemePexa& theme, int fontSize, bool flip, const std::optional<QColor>& color);
// Answers the drawn width rounded down plus one (0 for a null text).
double drawStringRight(const std::optional<QString>& text, const QRectF& rect, QPainter& painter,
                       const DkThemePexa& theme, int fontSize, bool flip, const std::optional<QColor>& color);

// One cached thumbnail of a cell: the server's decoded picture, shared.
struct thumbref {
    PxCGImageRef image;
    QSizeF imageSize;
    QSizeF originalSize;
    PxReqV4 imageRequest{};
    int rectIndex = 0;
};

namespace ui {
class CellRect;
}
// Asks the server for the picture of the stored request; when it is another
// picture than the one held, takes it with its sizes, marks the part dirty
// and answers true.
bool updateThumb(thumbref* thumb, PexaObject* server, ui::CellRect* part);
// A view of a decoded picture's pixels (valid while the picture lives).
QImage imageOfPicture(const PxCGImageRef& picture);

// Fills the part with the background; with a mark colour a centred square
// of 0.6 × the height; else the thumbnail letter- or pillar-boxed.
void drawThumbnailInCellRect(QPainter& painter, const thumbref& thumb, const QRectF& rect, const QColor& background,
                             const std::optional<QColor>& mark, bool unused = false);

// The 4-point strip under the thumbnail. hover: the operator is scrubbing,
// so the segment starts at the pre-scrub in point.
void drawProgressIndicator(const PexaLayerProgress& rec, const QRectF& thumbRect, const QRectF& unused,
                           QPainter& painter, const DkThemePexa& theme, signed char hover, uint32_t preScrubInPoint,
                           bool flipped = true);
// The opacity column at the right edge of the area.
void drawOpacityIndicator(float opacity, uint32_t flags, const QRectF& unused, const QRectF& area,
                          QPainter& painter, const DkThemePexa& theme, bool flipped = true);
// The times line 17 points under the thumbnail.
void drawProgressTimes(const PexaLayerProgress& rec, const QRectF& thumbRect, QPainter& painter,
                       const DkThemePexa& theme, bool flipped = true);
// A bevelled frame: flag 1 pressed (light and dark swapped), flag 2 grown by
// the width on every side first.
void drawBezelForCGRectInContext(QPainter& painter, const QRectF& rect, const DkThemePexa& theme, double width,
                                 int flags);

// The server cells' tool-tip lines.
// "\n-Idle" for a layer at opacity 0 or not visible, else its media and flags.
QString appendLayerInfo(const PexaLayerProgress& rec, const QString& text);
// Whether the server runs, how its output is shown, its profile, size,
// layers and universe.
QString appendServerInfo(PexaObject& server, const QString& text);
// The same with the running state a cell last saw.
QString appendServerInfo(PexaObject& server, const QString& text, bool running);
// A cell's width for a thumbnail height and aspect.
int widthForThumbHeight(int height, float aspect);
