#include "ui/text/DkHUDTextField.h"

#include "ui/text/PlainGlyphs.h"

#include "ui/cells/SkinCache.h"
#include "ui/draw/Drawing.h"
#include "ui/pseudo/PseudoView.h"
#include "ui/theme/DkTheme.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QtMath>

#include <algorithm>
#include <vector>

namespace ui {

namespace {

// Everything a panel picture is painted from.
struct PanelLook {
    FieldPanelKey panel;
    QSize pixels;
    qreal scale = 1;
    int renderHints = 0;
    bool operator==(const PanelLook&) const = default;
};

struct PanelPicture {
    PanelLook bstate;
    QImage image;
};

// The looks of a few panels' fields: enabled or not, active window or not,
// each pixel ratio.
constexpr std::size_t kPanelPicturesKept = 32;

SkinCache<PanelPicture>& PanelPictures() {
    static SkinCache<PanelPicture> pictures(kPanelPicturesKept);
    return pictures;
}

} // namespace

int DkHUDTextField::panelPicturesPainted() {
    return PanelPictures().skinsPainted();
}

DkHUDTextField::DkHUDTextField(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    // The heads-up look: light text on the dark panel, no platform frame.
    QPalette colours = palette();
    colours.setColor(QPalette::Text, QColor(230, 230, 230));
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    applyBackground();
    // A text set through the plain line edit replaces one drawn by the field.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (ownText_) {
            ownText_.reset();
            update();
        }
    });
}

void DkHUDTextField::update() {
    if (!PseudoControlNeedsDisplay(this, QRect())) QLineEdit::update();
}

void DkHUDTextField::update(const QRect& rect) {
    if (!rect.isEmpty() && !PseudoControlNeedsDisplay(this, rect)) QLineEdit::update(rect);
}

void DkHUDTextField::applyBackground() {
    QPalette colours = palette();
    colours.setColor(QPalette::Base, drawsBackground_ ? backgroundColor_ : QColor(Qt::transparent));
    setPalette(colours);
}

void DkHUDTextField::setEditable(bool editable) {
    if (editable && !drawsBackground_) {
        DkTheme* theme = DkThemeExtensions::theme();
        if (theme) backgroundColor_ = ToQColor(theme->textFillColor());
        drawsBackground_ = true;
        applyBackground();
    }
    setReadOnly(!editable);
}

void DkHUDTextField::setDrawsBackground(bool draws) {
    drawsBackground_ = draws;
    applyBackground();
}

void DkHUDTextField::setBackgroundColor(const QColor& color) {
    backgroundColor_ = color;
    applyBackground();
}

void DkHUDTextField::setIgnoreMouseEvents(bool ignore) {
    ignoreMouseEvents_ = ignore;
    setAttribute(Qt::WA_TransparentForMouseEvents, ignore);
    if (ignore) setEnabled(false);
}

void DkHUDTextField::setAttributedStringValue(const std::optional<VStyledText>& value) {
    hasCustomAttributedStringValue_ = value.has_value();
    if (!value) {
        clear();
        return;
    }
    if (value->color) {
        QPalette colours = palette();
        colours.setColor(QPalette::Text, *value->color);
        setPalette(colours);
    }
    if (value->font) setFont(*value->font);
    setText(value->text);
}

void DkHUDTextField::allowCopyToClipboardOnly() {
    copyOnly_ = true;
}

QMenu* DkHUDTextField::menuForEvent() {
    if (!copyOnly_) return nullptr;
    if (!copyMenu_) {
        copyMenu_ = new QMenu(QStringLiteral("Table Menu"), this);
        QAction* copy = copyMenu_->addAction(QStringLiteral("Copy To Clipboard"));
        connect(copy, &QAction::triggered, this, &DkHUDTextField::copyToClipboard);
    }
    return copyMenu_;
}

void DkHUDTextField::copyToClipboard() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    clipboard->clear();
    if (!text().isNull()) clipboard->setText(text());
}

void DkHUDTextField::mousePressEvent(QMouseEvent* event) {
    if (copyOnly_ && event->button() == Qt::LeftButton) {
        menuForEvent()->popup(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void DkHUDTextField::contextMenuEvent(QContextMenuEvent* event) {
    if (ignoreMouseEvents_) {
        event->ignore();
        return;
    }
    if (copyOnly_) {
        menuForEvent()->popup(event->globalPos());
        return;
    }
    QLineEdit::contextMenuEvent(event);
}

void DkHUDTextField::showText(const QString& text) {
    // Empty (the placeholder's case) and anything but an idle, plain field
    // are the line edit's.
    if (text.isEmpty() || !isReadOnly() || hasFocus() || hasSelectedText() || echoMode() != QLineEdit::Normal ||
        !inputMask().isEmpty() || QAccessible::isActive()) {
        setText(text);
        return;
    }
    if (ownText_ && *ownText_ == text) return;
    // A new text with the old one on screen repaints only the characters
    // that differ (a running clock changes its last digit or two).
    const QRect changed = ownText_ && ownLaidOut_ && ownDrawn_ && ownDrawn_->text == *ownText_
                              ? changedOwnTextRect(*ownText_, text)
                              : QRect();
    ownText_ = text;
    if (changed.isValid()) {
        update(changed);
        return;
    }
    ownLaidOut_ = false;
    update();
}

QRect DkHUDTextField::changedOwnTextRect(const QString& drawn, const QString& next) {
    const qsizetype common = std::min(drawn.size(), next.size());
    qsizetype head = 0;
    while (head < common && drawn[head] == next[head]) ++head;
    qsizetype tail = 0;
    while (tail < common - head && drawn[drawn.size() - 1 - tail] == next[next.size() - 1 - tail]) ++tail;
    if (!ownPlain_ && !ownLayout_.lineAt(0).isValid()) return {};
    const qreal beforeFrom = ownCursorX(static_cast<int>(head));
    const qreal beforeTo = ownCursorX(static_cast<int>(drawn.size() - tail));
    const OwnDrawing& at = *ownDrawn_;
    ownText_ = next;
    layOutOwnText();
    // Another width or baseline moves the characters that stayed as well.
    if ((!ownPlain_ && !ownLayout_.lineAt(0).isValid()) || qRound(ownTextWidth()) + 1 != at.widthUsed ||
        ownAscent_ != at.ascent)
        return {};
    const qreal from = std::min(beforeFrom, ownCursorX(static_cast<int>(head)));
    const qreal to = std::max(beforeTo, ownCursorX(static_cast<int>(next.size() - tail)));
    // A glyph's ink may reach past its advance (and a pair drawn as one
    // glyph past the first character that differs).
    const int overhang = ownOverhang_;
    const QRect span(QPoint(at.originX + qFloor(from) - overhang, at.clip.top()),
                     QPoint(at.originX + qCeil(to) + overhang, at.clip.bottom()));
    return span & at.clip;
}

void DkHUDTextField::setText(const QString& text) {
    // The line edit may hold this very text from before: it would not
    // repaint over the one the field drew.
    if (ownText_) {
        ownText_.reset();
        update();
    }
    QLineEdit::setText(text);
}

void DkHUDTextField::clear() {
    if (ownText_) {
        ownText_.reset();
        update();
    }
    QLineEdit::clear();
}

void DkHUDTextField::handOverText() {
    if (!ownText_) return;
    const QString text = *ownText_;
    setText(text);
}

void DkHUDTextField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) {
        ownLaidOut_ = false;
        ownGlyphsResolved_ = false;
        // A font of the same request at another resolution (the window moved
        // to another screen) has other measures.
        ownLook_.reset();
    }
    QLineEdit::changeEvent(event);
}

bool DkHUDTextField::event(QEvent* event) {
    if (event->type() == kTextWantedEvent) handOverText();
    return QLineEdit::event(event);
}

bool DkHUDTextField::ownTextDrawable() const {
    return ownText_ && isReadOnly() && !hasFocus() && !QAccessible::isActive();
}

void DkHUDTextField::paintEvent(QPaintEvent* event) {
    if (ownText_ && !ownTextDrawable()) handOverText();
    // The widget system clips the painter to the event's region.
    const QRect part = event->rect();
    if (ownText_ && drawOwnText(nullptr, &part)) return;
    handOverText();
    QLineEdit::paintEvent(event);
}

bool DkHUDTextField::drawInPainter(QPainter& p, const QRect& part) {
    if (!ownTextDrawable() || part.isEmpty()) return false;
    // The line edit's action buttons are child widgets only a render draws.
    for (const QObject* child : children())
        if (child->isWidgetType() && static_cast<const QWidget*>(child)->isVisible()) return false;
    ensurePolished();
    p.save();
    // The state a painter begun on the field would have: the root's painter
    // carries the root's pen and whatever its earlier controls left. Its font
    // is left as it is: the text is drawn from the field's glyph run or
    // layout, which carry the field's font, and setting one costs a lookup
    // of the device's resolution on every value drawn.
    const QRect clip = part & rect();
    p.setClipRect(clip, Qt::IntersectClip);
    p.setPen(QPen(palette().brush(foregroundRole()), 1));
    p.setBrush(Qt::NoBrush);
    p.setBackground(palette().brush(backgroundRole()));
    p.setBackgroundMode(Qt::TransparentMode);
    p.setBrushOrigin(0, 0);
    p.setOpacity(1);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHints(p.renderHints(), false);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool drawn = drawOwnText(&p, &clip);
    p.restore();
    return drawn;
}

bool DkHUDTextField::drawOwnText(QPainter* into, const QRect* clippedTo) {
    // The line edit's own drawing of an idle line: panel, contents rectangle
    // less the text margins, the line centred (or aligned) in it with the
    // line edit's 2 px each side and 1 px above and below, its baseline where
    // the line edit puts it.
    constexpr int kHorizontalMargin = 2, kVerticalMargin = 1;
    // One option, filled anew for each drawing: making one takes the
    // application's palette and font each time.
    QStyleOptionFrame& panel = ownPanelOption_;
    initStyleOption(&panel);
    const OwnLook& look = ownLookFor(panel);
    const QRect r = look.contents;
    ownDrawn_.reset();
    ownPanelFromPicture_ = false;
    if (!ownLaidOut_) layOutOwnText();
    if (!ownPlain_ && !ownLayout_.lineAt(0).isValid()) return false;
    const int fmHeight = std::max(ownLineHeight(), look.lineHeight);
    const Qt::Alignment va = QStyle::visualAlignment(layoutDirection(), alignment());
    int top = 0;
    switch (va & Qt::AlignVertical_Mask) {
    case Qt::AlignBottom:
        top = r.y() + r.height() - fmHeight - kVerticalMargin;
        break;
    case Qt::AlignTop:
        top = r.y() + kVerticalMargin;
        break;
    default:
        top = r.y() + (r.height() - fmHeight + 1) / 2;
        break;
    }
    const QRect lineRect(r.x() + kHorizontalMargin, top, r.width() - 2 * kHorizontalMargin, fmHeight);
    const int widthUsed = qRound(ownTextWidth()) + 1;
    if (widthUsed > lineRect.width()) return false;
    int hscroll = 0;
    switch (va & ~(Qt::AlignAbsolute | Qt::AlignVertical_Mask)) {
    case Qt::AlignRight:
        hscroll = widthUsed - lineRect.width() + 1;
        break;
    case Qt::AlignHCenter:
        hscroll = (widthUsed - lineRect.width()) / 2;
        break;
    default:
        break;
    }
    std::optional<QPainter> own;
    if (!into) own.emplace(this);
    QPainter& p = into ? *into : *own;
    if (!look.panelUnseen || p.compositionMode() != QPainter::CompositionMode_SourceOver) drawOwnPanel(p, panel);
    // Within what the painter was given to draw (another painter's clip).
    if (!clippedTo || !r.contains(*clippedTo)) p.setClipRect(r, Qt::IntersectClip);
    p.setPen(panel.palette.text().color());
    const QPoint topLeft = lineRect.topLeft() - QPoint(hscroll, ownAscent_ - look.ascent);
    if (ownPlain_) {
        // As the layout's drawing: nothing of a line wholly above or below
        // the clip.
        const qreal clipTop = r.y() - topLeft.y();
        if (!(clipTop + r.height() < 0 || ownGlyphs_->ascent() + ownGlyphs_->descent() < clipTop)) {
            const QGlyphRun* run = clippedTo ? ownRunWithin(*clippedTo, topLeft.x()) : &ownRun_;
            if (run) p.drawGlyphRun(QPointF(topLeft), *run);
        }
    } else {
        ownLayout_.draw(&p, topLeft, {}, QRectF(r));
    }
    ownDrawn_ = OwnDrawing{*ownText_, topLeft.x(), widthUsed, ownAscent_, r};
    return true;
}

const QGlyphRun* DkHUDTextField::ownRunWithin(const QRect& part, int originX) {
    const qsizetype n = ownRunGlyphs_.size();
    if (n < 2 || ownRunPositions_.size() != n || ownCarets_.empty()) return &ownRun_;
    // A glyph's ink lies between its own position and the next one's, give
    // or take the face's overhang (the reach a changed value's repaint is
    // widened by).
    const qreal left = part.left() - originX - ownOverhang_;
    const qreal right = part.right() + 1 - originX + ownOverhang_;
    const QPointF* at = ownRunPositions_.constData();
    const auto end = [&](qsizetype i) { return i + 1 < n ? at[i + 1].x() : ownCarets_.back(); };
    qsizetype first = 0;
    while (first < n && end(first) <= left) ++first;
    qsizetype last = n;
    while (last > first && at[last - 1].x() >= right) --last;
    if (first == 0 && last == n) return &ownRun_;
    if (first == last) return nullptr;
    ownPartRun_.setRawFont(ownRun_.rawFont());
    ownPartRun_.setRawData(ownRunGlyphs_.constData() + first, at + first, int(last - first));
    return &ownPartRun_;
}

const DkHUDTextField::OwnLook& DkHUDTextField::ownLookFor(const QStyleOptionFrame& panel) {
    const QWidget* parent = parentWidget();
    OwnLookKey key{{style(), parent ? parent->metaObject() : nullptr, panel.rect, panel.state, panel.direction,
                    panel.lineWidth, panel.midLineWidth, int(panel.features), int(panel.frameShape), panel.palette},
                   size(),
                   font(),
                   textMargins()};
    if (ownLook_ && ownLook_->key == key) return *ownLook_;
    OwnLook look;
    look.contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(key.textMargins);
    const QFontMetrics fm = fontMetrics();
    look.lineHeight = fm.height();
    look.ascent = fm.ascent();
    // The default style's panel of a frameless line edit is its base colour
    // in a rounded rectangle; a base no one sees needs no path filled.
    const QBrush& base = panel.palette.brush(QPalette::Base);
    look.panelUnseen = panel.lineWidth == 0 && base.style() == Qt::SolidPattern && base.color().alpha() == 0 &&
                       style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
    look.key = std::move(key);
    ownLook_ = std::move(look);
    return *ownLook_;
}

void DkHUDTextField::drawOwnPanel(QPainter& p, const QStyleOptionFrame& panel) {
    // A frame's smoothed lines drawn over the fill would blend otherwise
    // from a picture than straight onto what lies under the field: only a
    // frameless panel is kept.
    if (panel.lineWidth != 0 || !PictureBlitsPixelForPixel(p, QRectF(rect()))) {
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, this);
        return;
    }
    const qreal scale = p.deviceTransform().m11();
    OwnLook& look = *ownLook_;
    const int hints = int(p.renderHints());
    if (look.panel.isNull() || look.panelScale != scale || look.panelHints != hints) {
        const PanelLook key{look.key.panel, QSize(qRound(width() * scale), qRound(height() * scale)), scale, hints};
        SkinCache<PanelPicture>& pictures = PanelPictures();
        PanelPicture& picture = pictures.entryFor(key);
        if (picture.image.isNull()) {
            picture.image = PaintPicture(key.pixels, scale, p.renderHints(), [&](QPainter& q) {
                style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &q, this);
            });
            pictures.notePainted();
        }
        look.panel = picture.image;
        look.panelScale = scale;
        look.panelHints = hints;
    }
    // The painter's clip keeps the blit to the part being drawn.
    p.drawImage(QPointF(0, 0), look.panel);
    ownPanelFromPicture_ = true;
}

void DkHUDTextField::layOutOwnText() {
    QString shown = *ownText_;
    // As the line edit shows them: control characters as spaces.
    for (QChar& c : shown)
        if ((c.unicode() < 0x20 && c.unicode() != 0x09) || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator || c == QChar::ObjectReplacementCharacter)
            c = QChar(0x20);
    ownLaidOut_ = true;
    if (!ownGlyphsResolved_) {
        ownGlyphs_ = &PlainGlyphs::forFont(font());
        ownOverhang_ = fontMetrics().averageCharWidth() + 2;
        ownGlyphsResolved_ = true;
    }
    ownPlain_ = false;
    if (ownGlyphs_ && layoutDirection() == Qt::LeftToRight && !shown.isEmpty()) {
        PlainGlyphs& g = *ownGlyphs_;
        if (g.putTogether(shown, ownRunGlyphs_, ownRunPositions_, &ownCarets_)) {
            // The run points into the lists rather than sharing them: the
            // next value is put together in place, not into copies the
            // shared lists would be detached into.
            ownRun_.setRawFont(g.rawFont());
            ownRun_.setRawData(ownRunGlyphs_.constData(), ownRunPositions_.constData(), int(ownRunGlyphs_.size()));
            ownAscent_ = qRound(g.ascent());
            ownPlain_ = true;
            return;
        }
    }
    LayOutLine(ownLayout_, font(), shown, layoutDirection());
    ownAscent_ = qRound(ownLayout_.lineAt(0).ascent());
}

qreal DkHUDTextField::ownCursorX(int i) const {
    if (ownPlain_) return ownCarets_[size_t(std::clamp(i, 0, int(ownCarets_.size()) - 1))];
    return ownLayout_.lineAt(0).cursorToX(i);
}

qreal DkHUDTextField::ownTextWidth() const {
    return ownPlain_ ? ownCarets_.back() : ownLayout_.lineAt(0).naturalTextWidth();
}

int DkHUDTextField::ownLineHeight() const {
    if (ownPlain_) return qRound(ownGlyphs_->ascent() + ownGlyphs_->descent());
    const QTextLine line = ownLayout_.lineAt(0);
    return qRound(line.ascent() + line.descent());
}

QString DkHUDTextField::description() const {
    const QRect f = geometry();
    return QStringLiteral("%1 {{%2, %3}, {%4, %5}}")
        .arg(QString::fromLatin1(metaObject()->className()))
        .arg(f.x())
        .arg(f.y())
        .arg(f.width())
        .arg(f.height());
}

} // namespace ui
