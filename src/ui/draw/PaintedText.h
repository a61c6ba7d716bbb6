#pragma once
// Text that our own cells and pseudo views paint, as a layout check sees it.
// Qt's widgets tell a checker their text, font and colours; text a painter
// draws leaves nothing but pixels. The drawing code that paints a text the
// operator reads names it here: where it was drawn, the room it was given,
// its colour and the colour it was drawn on. Nothing is kept unless a
// recorder is installed, and the program installs none, so a normal run pays
// one pointer test per text.

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace ui {

struct PaintedText {
    QPointer<QWidget> widget; // the widget painted on (none when painted into an image)
    QString text;
    QRectF rect;        // the text's own extent, in the widget's coordinates
    QRectF room;        // the room the layout gave it, in the widget's coordinates
    QColor colour;      // the pen the text was drawn with
    QColor background;  // what lies under it
    QFont font;
    // A control of a hidden tree drawn into the painter (a pseudo view's
    // control): no text of its own here; `rect` is its frame and `room` the
    // part of it its container let be drawn. Texts the control paints come
    // after it, in painting order.
    QPointer<QWidget> control;
    // An opaque fill over `rect`: the texts painted there before it are
    // gone from the picture.
    bool cover = false;
};

class PaintedTextRecorder {
public:
    virtual ~PaintedTextRecorder() = default;
    virtual void record(const PaintedText& text) = 0;
};

// Idle in the program, on purpose: the tests' layout check installs a
// recorder (tests only); nullptr takes it away again.
void InstallPaintedTextRecorder(PaintedTextRecorder* recorder);

// Whether a recorder listens (lets drawing code skip work only a check needs).
bool PaintedTextRecording();

// Notes a text just drawn with the painter's font and pen. `drawn` and
// `flags` are what went to QPainter::drawText (its extent is measured from
// them); `room` is the space the layout meant for it, `background` the
// colour under it. Both rectangles are in the painter's coordinates.
void NotePaintedText(QPainter& painter, const QRectF& drawn, int flags, const QString& text, const QRectF& room,
                     const QColor& background);
// Notes a control about to be drawn into the painter at `frame`, of which
// `shown` may be drawn (both in the painter's coordinates).
void NotePaintedControl(QPainter& painter, QWidget* control, const QRectF& frame, const QRectF& shown);
// Notes an opaque fill that paints over texts drawn before it.
void NotePaintedCover(QPainter& painter, const QRectF& filled);
// The same for a text drawn at a baseline point.
void NotePaintedTextAt(QPainter& painter, const QPointF& baseline, const QString& text, const QRectF& room,
                       const QColor& background);

} // namespace ui
