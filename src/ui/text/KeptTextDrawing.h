#pragma once
// A text drawn into a rectangle as QPainter::drawText(rect, text, option)
// draws it, with its layout kept between drawings. A slider's reading is
// drawn on every paint of its row while a show plays, and the painter lays
// the text out anew each time, most often the same text in the same place.
// Kept here: the glyph runs and where they go, for the text, the painter's
// font and device, the rectangle and the option they were laid out for; a
// drawing with any of them changed lays the text out again, and a reading
// that changes with every value is put together from its face's kept glyphs
// (PlainGlyphs) rather than shaped. The colour is the painter's pen at each
// drawing.
//
// Only what the painter lays out on one line in its own straightforward way
// is kept (left to right, no wrapping, no line breaks or tabs, no
// decorations); anything else is drawn by the painter itself each time.

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTextOption>

class QPainter;

namespace ui {

class PlainGlyphs;

class KeptTextDrawing {
public:
    // Draws with the painter's font and pen, as drawText(rect, text, option) would.
    void draw(QPainter& p, const QRectF& rect, const QString& text, const QTextOption& option);
    // Whether the last drawing came from kept glyph runs rather than the painter's own.
    bool drewKeptRuns() const { return laidOut_ && kept_; }
    // Whether those runs were put together from the font's kept glyphs.
    bool drewPlainGlyphs() const { return drewKeptRuns() && plain_; }

private:
    bool sameAsLaidOut(const QPainter& p, const QRectF& rect, const QString& text,
                       const QTextOption& option) const;
    void layOut(const QPainter& p, const QRectF& rect, const QString& text, const QTextOption& option);
    // A reading made of the characters numbers are written with is put
    // together from its font's kept glyphs, not shaped anew for each value.
    bool plainRun(const QString& text);
    // The painter's own layout of the line: its height, width and advance.
    bool layOutLine(const QString& text, const QTextOption& option, qreal& height, qreal& width,
                    qreal& advance);

    bool laidOut_ = false;
    // What the layout depends on (a text with tabs is never kept); the
    // device's measures only where the line was shaped for it.
    QString text_;
    QFont font_;
    bool shapedForDevice_ = false;
    int dpiX_ = 0;
    int dpiY_ = 0;
    qreal pixelRatio_ = 0;
    QRectF rect_;
    Qt::Alignment alignment_;
    QTextOption::WrapMode wrap_ = QTextOption::NoWrap;
    QTextOption::Flags flags_;
    Qt::LayoutDirection direction_ = Qt::LeftToRight;
    // What the layout gave: false when the painter draws the text itself.
    bool kept_ = false;
    QList<QGlyphRun> runs_;
    QPointF origin_;
    PlainGlyphs* plain_ = nullptr;
    qreal plainWidth_ = 0;
    QList<quint32> plainGlyphs_;
    QList<QPointF> plainPositions_;
    // Drawn in place of the runs when plain_ is set.
    QGlyphRun plainRun_;
    // The painter clips a text that does not fit its rectangle to it.
    bool clips_ = false;
};

} // namespace ui
