// The base theme's drawing routines.

#include "ui/theme/DkTheme.h"

#include "foundation/VSystemLog.h"
#include "foundation/colors/VNSColorCategory.h"
#include "ui/draw/Drawing.h"
#include "ui/theme/DkThemeManager.h"
#include "ui/theme/DkThemePexa.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "ui/theme/StretchImage.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <exception>
#include <vector>

using ui::PlGradient;

namespace {

DkTheme::Color Contrast(double level) {
    return VNSColorCategory::colorWithContrastWhite(level / 255.0, 1);
}

void StrokeAndFill(QPainter& p, const QPainterPath& path, const DkTheme::Gradient& fill, const DkTheme::Color& stroke) {
    if (fill) fill->drawInBezierPath(p, path, 90);
    ui::StrokePath(p, path, stroke, 1);
}

} // namespace

void DkTheme::drawControl(QPainter& p, const DkControl& control, const QPainterPath& path, DkTheme* theme) {
    if (!theme) return;
    const Shadow shadow = control.controlSize == 2 ? theme->miniDropShadow() : theme->dropShadow();
    const Color dark = theme->darkStrokeColor();
    ui::DrawWithShadow(p, shadow.get(), path.boundingRect().adjusted(-1, -1, 1, 1),
                       [&](QPainter& q) { ui::StrokePath(q, path, dark, 1); });
    StrokeAndFill(p, path, control.enabled ? theme->controlGradient() : theme->disabledNormalGradient(),
                  control.enabled ? dark : theme->disabledStrokeColor());
}

void DkTheme::drawDarkerControl(QPainter& p, const DkControl& control, const QPainterPath& path, DkTheme* theme) {
    if (!theme) return;
    StrokeAndFill(p, path, control.enabled ? theme->blackControlGradient() : theme->disabledNormalGradient(),
                  control.enabled ? theme->darkerStrokeColor() : theme->disabledStrokeColor());
}

void DkTheme::drawMiniControl(QPainter& p, const DkControl& control, const QPainterPath& path, DkTheme* theme) {
    if (!theme) return;
    StrokeAndFill(p, path, control.enabled ? theme->controlGradient() : theme->disabledNormalGradient(),
                  control.enabled ? theme->darkStrokeColor() : theme->disabledStrokeColor());
}

void DkTheme::drawInsetBoxInRect(QPainter& p, const QRectF& rect, bool flipped) {
    drawInsetBoxInRect(p, rect, flipped, {}, false, true);
}

void DkTheme::drawInsetBoxInRect(QPainter& p, const QRectF& R, bool flipped, const Color& background,
                                 bool squareBottom, bool drawShadow) {
    static const Color grey62 = Contrast(62), grey100 = Contrast(100), grey50 = Contrast(50);
    const Color fill = background ? background : PexaHelmarColorCategory::normalSolidFill();
    const qreal dx = drawShadow ? 1.5 : 0.5;
    const QRectF box = R.adjusted(dx, 0.5, -dx, -0.5);
    QPainterPath path;
    if (squareBottom) {
        // Square corners at the bottom as seen, radius 4 at the top.
        QPainterPath rounded = ui::RoundedRectPath(box, 4, 4);
        const qreal half = box.height() / 2;
        const QRectF bottomHalf = flipped ? QRectF(box.x(), box.y() + half, box.width(), half)
                                          : QRectF(box.x(), box.y(), box.width(), half);
        QPainterPath square;
        square.addRect(bottomHalf);
        path = rounded.united(square);
    } else {
        path = ui::RoundedRectPath(box, 4, 4);
    }
    if (drawShadow) {
        const ui::PlShadowRef shadow =
            ui::PlShadow::make(background ? grey62 : grey100, 0, QSizeF(2, flipped ? 2 : -2));
        ui::DrawWithShadow(p, shadow.get(), box, [&](QPainter& q) { ui::FillPath(q, path, fill); });
    } else {
        ui::FillPath(p, path, fill);
    }
    ui::StrokePath(p, path, PexaHelmarColorCategory::darkStrokeColor(), 1);
    if (drawShadow) {
        // Two thin lines along the inside of the sides.
        const Color side = background ? grey50 : grey62;
        ui::FrameRect(p, QRectF(R.x(), R.y() + 4, 0.1, R.height() - 10), side, 1);
        ui::FrameRect(p, QRectF(R.x() + R.width() - 1, R.y() + 4, 1, R.height() - 12), side, 1);
    }
}

namespace {

// The frame at (0.5, y) with width w and height h.
void DrawTimelineFrame(QPainter& p, qreal y, qreal w, qreal h, DkTheme* theme) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath outer = ui::RoundedRectPath(QRectF(0.5, y, w, h), 2, 2);
    ui::StrokePath(p, outer, theme->selectionHighlightActiveColor(), 0.5);
    ui::FillPath(p, outer, PexaHelmarColorCategory::textFillColor());
    const QRectF innerRect = QRectF(0.5, y + 0.5, w, 0.5).adjusted(2.5, 0, -2.5, 0);
    if (innerRect.width() > 0)
        ui::StrokePath(p, ui::RoundedRectPath(innerRect, 2, 2), theme->darkerStrokeColor(), 0.3);
    ui::StrokePath(p, outer, theme->rowOutlineColor(), 0.5);
    p.restore();
}

// One shared image per size and colours: a frame made once is stretched
// into every rectangle of its height, and made again when the colours it
// was drawn with or the size asked for change.
struct TimelineFrame {
    int width = 0;
    int height = 0;
    std::array<QRgb, 4> colours{};
    platform::PlRef<StretchImage> image;
};
constexpr std::size_t kTimelineFramesKept = 16;
std::vector<TimelineFrame>& TimelineFrames() {
    static std::vector<TimelineFrame> frames;
    return frames;
}
platform::PlRef<StretchImage>& LastTimelineFrame() {
    static platform::PlRef<StretchImage> last;
    return last;
}
int sTimelineFramesMade = 0;

std::array<QRgb, 4> TimelineColours(DkTheme* theme) {
    return {ui::ToQColor(theme->selectionHighlightActiveColor()).rgba(),
            ui::ToQColor(PexaHelmarColorCategory::textFillColor()).rgba(),
            ui::ToQColor(theme->darkerStrokeColor()).rgba(), ui::ToQColor(theme->rowOutlineColor()).rgba()};
}

platform::PlRef<StretchImage> TimelineFrameImage(const QRectF& S, DkTheme* theme) {
    const int w = static_cast<int>(S.width() + 2), h = static_cast<int>(S.height() + 4);
    const std::array<QRgb, 4> colours = TimelineColours(theme);
    std::vector<TimelineFrame>& frames = TimelineFrames();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].width == w && frames[i].height == h && frames[i].colours == colours) {
            std::rotate(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(i),
                        frames.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return frames.front().image;
        }
    }
    platform::PlRef<StretchImage> image = StretchImage::initWithLeftWidth(8, 8, w, h);
    DkThemePexa::setFlipShadow(true);
    if (QPainter* p = image->lockFocusAndClear()) DrawTimelineFrame(*p, 2, S.width() + 1, S.height(), theme);
    image->unlockFocusAndDraw(false);
    DkThemePexa::setFlipShadow(false);
    ++sTimelineFramesMade;
    frames.insert(frames.begin(), TimelineFrame{w, h, colours, image});
    if (frames.size() > kTimelineFramesKept) frames.pop_back();
    return image;
}

} // namespace

void DkTheme::drawTimelineControl(QPainter& p, const QRectF& F, const QRectF& S, int32_t options, DkTheme* colours) {
    DkTheme* theme = colours ? colours : DkThemePexa::instance();
    const bool small = S.width() < 18 || S.height() < 10;
    platform::PlRef<StretchImage>& last = LastTimelineFrame();
    if (small) {
        if (options == 0 || !last) {
            DrawTimelineFrame(p, S.y(), S.width() - 1, S.height(), theme);
            if (options == 0) return;
        }
    } else {
        last = TimelineFrameImage(S, theme);
    }
    if (last) last->drawCGImageInFrame(p, QRectF(F.x(), S.y() - 2, F.width(), S.height() + 4), options);
}

platform::PlRef<StretchImage> DkTheme::timelineControlImage() {
    return LastTimelineFrame();
}

int DkTheme::timelineControlImagesMade() {
    return sTimelineFramesMade;
}

void DkTheme::drawUnderline(QPainter& p, const QRectF& R, const QRectF& dirty) {
    // The rectangle's own y origin is not added: rows draw in their own bounds.
    const QRectF line = QRectF(R.x(), R.height() - 0.3, R.width(), 0.3).intersected(dirty);
    if (!(line.width() > 0)) return;
    ui::FrameRect(p, line, DkThemePexa::instance()->rowOutlineColor(), 0.3, ui::kCompositeCopy);
}

void DkTheme::frameRect(QPainter& p, const QRectF& r, uint32_t edges, bool flipped, double s, const Color& color) {
    if (r.width() == 0) return;
    const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
    if (edges & 1) ui::FrameRect(p, QRectF(x, y, s, h), color, s);
    if (edges & 2) ui::FrameRect(p, QRectF(x + w - s, y, s, h), color, s);
    if (edges & 4) ui::FrameRect(p, flipped ? QRectF(x, y + h - s, w, s) : QRectF(x, y, w, s), color, s);
    if (edges & 8) ui::FrameRect(p, flipped ? QRectF(x, y, w, s) : QRectF(x, y + h - s, w, s), color, s);
}

void DkTheme::drawGradient(QPainter& p, const Gradient& gradient, const QRectF& R, QSizeF corner,
                           const DkViewGeometry* view) {
    if (!gradient) return;
    const QRectF B = view ? view->bounds : R;
    const bool flipped = view && view->flipped;
    const qreal cx = corner.width(), cy = corner.height();
    QRectF band = B;
    if (cy < B.height()) {
        band = flipped ? QRectF(B.x(), B.y(), B.width(), 20) : QRectF(B.x(), B.y() + B.height() - 20, B.width(), 20);
        const QRectF rest = flipped ? QRectF(B.x(), B.y() + 20 - cy, B.width(), B.height() - 20 + cy)
                                    : QRectF(B.x(), B.y(), B.width(), B.height() - 20 + cy);
        const QRectF area = rest.intersected(R);
        if (!area.isEmpty()) p.fillRect(area, gradient->interpolatedColorAtLocation(1));
    }
    if (band.intersects(R)) gradient->drawInBezierPath(p, ui::RoundedRectPath(band, cx, cy), flipped ? 90 : 270);
}

void DkTheme::drawDefaultGradient(QPainter& p, const QRectF& R, const DkViewGeometry* view) {
    DkTheme* theme = DkThemeManager::sharedManager().themeForKey("gradientTheme");
    const QRectF B = view ? view->bounds : R;
    const bool flipped = view && view->flipped;
    const QRectF band = flipped ? QRectF(B.x(), B.y(), B.width(), 20) : QRectF(B.x(), B.y() + B.height() - 20, B.width(), 20);
    if (B.height() > 20) {
        const QRectF rest = flipped ? QRectF(B.x(), B.y() + 20, B.width(), B.height() - 20)
                                    : QRectF(B.x(), B.y(), B.width(), B.height() - 20);
        const QRectF area = rest.intersected(R);
        if (!area.isEmpty() && theme->headerFillColor()) p.fillRect(area, ui::ToQColor(theme->headerFillColor()));
    }
    if (band.intersects(R))
        if (const Gradient g = theme->defaultGradient()) g->drawInRect(p, band, flipped ? 90 : 270);
    ui::FrameRect(p, B, theme->darkStrokeColor(), 1);
}

namespace {

template <class Editor>
void ApplyEditorColours(Editor* editor, DkTheme* theme, QWidget* window) {
    QPalette palette = editor->palette();
    const QColor caret = ui::ToQColor(theme->textColor());
    const QColor fill = ui::ToQColor(theme->cellEditingFillColor());
    bool changed = false;
    // The insertion point is drawn in the text colour here.
    if (palette.color(QPalette::Text) != caret) {
        palette.setColor(QPalette::Text, caret);
        changed = true;
    }
    if (palette.color(QPalette::Base) != fill) {
        palette.setColor(QPalette::Base, fill);
        changed = true;
    }
    const bool key = window && window->isActiveWindow();
    const QColor highlight =
        ui::ToQColor(key ? theme->selectionHighlightActiveColor() : theme->selectionHighlightInActiveColor());
    const QColor selectedText = ui::ToQColor(key ? theme->selectionTextActiveColor() : theme->selectionTextInActiveColor());
    if (palette.color(QPalette::Highlight) != highlight) {
        palette.setColor(QPalette::Highlight, highlight);
        palette.setColor(QPalette::HighlightedText, selectedText);
        changed = true;
    }
    if (changed) editor->setPalette(palette);
    editor->setAutoFillBackground(true);
}

std::string SelectedRange(QWidget* editor) {
    int location = 0, length = 0;
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        location = line->selectionStart() < 0 ? line->cursorPosition() : line->selectionStart();
        length = line->selectedText().size();
    } else if (auto* text = qobject_cast<QTextEdit*>(editor)) {
        location = text->textCursor().selectionStart();
        length = text->textCursor().selectionEnd() - location;
    }
    return "{" + std::to_string(location) + ", " + std::to_string(length) + "}";
}

} // namespace

void DkTheme::setupFieldEditorColors(DkTheme* theme, QWidget* editor, QWidget* window, const DkThemeKeyed* object) {
    auto* line = qobject_cast<QLineEdit*>(editor);
    auto* text = qobject_cast<QTextEdit*>(editor);
    auto* plain = qobject_cast<QPlainTextEdit*>(editor);
    if (!editor || (!line && !text && !plain) || !theme) return;
    try {
        if (line) line->setTextMargins(2, 0, 2, 0);
        if (text && text->document()->documentMargin() != 2) text->document()->setDocumentMargin(2);
        if (plain && plain->document()->documentMargin() != 2) plain->document()->setDocumentMargin(2);
        if (!object) return;
        if (line) ApplyEditorColours(line, theme, window);
        if (text) ApplyEditorColours(text, theme, window);
        if (plain) ApplyEditorColours(plain, theme, window);
    } catch (const std::exception&) {
        VSystemLog("caught exception in setupFieldEditorColors %s", SelectedRange(editor).c_str());
    }
}
