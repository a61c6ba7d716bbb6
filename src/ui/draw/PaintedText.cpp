#include "ui/draw/PaintedText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPaintDevice>
#include <QTransform>

#include <atomic>

namespace ui {

namespace {

std::atomic<PaintedTextRecorder*> gRecorder{nullptr};

void Note(QPainter& painter, const QRectF& extent, const QString& text, const QRectF& room,
          const QColor& background) {
    PaintedTextRecorder* recorder = gRecorder.load(std::memory_order_acquire);
    if (!recorder || text.trimmed().isEmpty()) return;
    PaintedText note;
    // Widgets are painted through a painter opened on them (a grab only
    // redirects it), so the device names the widget; an image being filled
    // for a cache names nothing, and its text is checked where the image is
    // drawn, if at all.
    note.widget = dynamic_cast<QWidget*>(painter.device());
    const QTransform toDevice = painter.combinedTransform();
    note.text = text;
    note.rect = toDevice.mapRect(extent);
    note.room = toDevice.mapRect(room);
    note.colour = painter.pen().color();
    note.background = background;
    note.font = painter.font();
    recorder->record(note);
}

} // namespace

void InstallPaintedTextRecorder(PaintedTextRecorder* recorder) {
    gRecorder.store(recorder, std::memory_order_release);
}

bool PaintedTextRecording() {
    return gRecorder.load(std::memory_order_acquire) != nullptr;
}

void NotePaintedText(QPainter& painter, const QRectF& drawn, int flags, const QString& text, const QRectF& room,
                     const QColor& background) {
    if (!PaintedTextRecording()) return;
    const QRectF extent = painter.boundingRect(drawn, flags, text);
    Note(painter, extent, text, room, background);
}

void NotePaintedControl(QPainter& painter, QWidget* control, const QRectF& frame, const QRectF& shown) {
    PaintedTextRecorder* recorder = gRecorder.load(std::memory_order_acquire);
    if (!recorder || !control) return;
    PaintedText note;
    note.widget = dynamic_cast<QWidget*>(painter.device());
    note.control = control;
    const QTransform toDevice = painter.combinedTransform();
    note.rect = toDevice.mapRect(frame);
    note.room = toDevice.mapRect(shown);
    recorder->record(note);
}

void NotePaintedCover(QPainter& painter, const QRectF& filled) {
    PaintedTextRecorder* recorder = gRecorder.load(std::memory_order_acquire);
    if (!recorder) return;
    PaintedText note;
    note.widget = dynamic_cast<QWidget*>(painter.device());
    note.cover = true;
    note.rect = note.room = painter.combinedTransform().mapRect(filled);
    recorder->record(note);
}

void NotePaintedTextAt(QPainter& painter, const QPointF& baseline, const QString& text, const QRectF& room,
                       const QColor& background) {
    if (!PaintedTextRecording()) return;
    const QFontMetricsF fm(painter.font());
    const QRectF extent(baseline.x(), baseline.y() - fm.ascent(), fm.horizontalAdvance(text), fm.height());
    Note(painter, extent, text, room, background);
}

} // namespace ui
