#include "ui/text/DkHUDTextField.h"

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

namespace ui {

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
    const QTextLine before = ownLayout_.lineAt(0);
    if (!before.isValid()) return {};
    const qreal beforeFrom = before.cursorToX(static_cast<int>(head));
    const qreal beforeTo = before.cursorToX(static_cast<int>(drawn.size() - tail));
    const OwnDrawing& at = *ownDrawn_;
    ownText_ = next;
    layOutOwnText();
    const QTextLine line = ownLayout_.lineAt(0);
    // Another width or baseline moves the characters that stayed as well.
    if (!line.isValid() || qRound(line.naturalTextWidth()) + 1 != at.widthUsed || ownAscent_ != at.ascent) return {};
    const qreal from = std::min(beforeFrom, line.cursorToX(static_cast<int>(head)));
    const qreal to = std::max(beforeTo, line.cursorToX(static_cast<int>(next.size() - tail)));
    // A glyph's ink may reach past its advance (and a pair drawn as one
    // glyph past the first character that differs).
    const int overhang = fontMetrics().averageCharWidth() + 2;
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
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) ownLaidOut_ = false;
    QLineEdit::changeEvent(event);
}

bool DkHUDTextField::event(QEvent* event) {
    if (event->type() == kTextWantedEvent) handOverText();
    return QLineEdit::event(event);
}

void DkHUDTextField::paintEvent(QPaintEvent* event) {
    if (ownText_ && (!isReadOnly() || hasFocus() || QAccessible::isActive())) handOverText();
    if (ownText_ && drawOwnText()) return;
    handOverText();
    QLineEdit::paintEvent(event);
}

bool DkHUDTextField::drawOwnText() {
    // The line edit's own drawing of an idle line: panel, contents rectangle
    // less the text margins, the line centred (or aligned) in it with the
    // line edit's 2 px each side and 1 px above and below, its baseline where
    // the line edit puts it.
    constexpr int kHorizontalMargin = 2, kVerticalMargin = 1;
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    r = r.marginsRemoved(textMargins());
    ownDrawn_.reset();
    if (!ownLaidOut_) layOutOwnText();
    const QTextLine line = ownLayout_.lineAt(0);
    if (!line.isValid()) return false;
    const QFontMetrics fm = fontMetrics();
    const int fmHeight = std::max(qRound(line.ascent() + line.descent()), fm.height());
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
    const int widthUsed = qRound(line.naturalTextWidth()) + 1;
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
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, this);
    p.setClipRect(r);
    p.setPen(palette().text().color());
    const QPoint topLeft = lineRect.topLeft() - QPoint(hscroll, ownAscent_ - fm.ascent());
    ownLayout_.draw(&p, topLeft, {}, QRectF(r));
    ownDrawn_ = OwnDrawing{*ownText_, topLeft.x(), widthUsed, ownAscent_, r};
    return true;
}

void DkHUDTextField::layOutOwnText() {
    QString shown = *ownText_;
    // As the line edit shows them: control characters as spaces.
    for (QChar& c : shown)
        if ((c.unicode() < 0x20 && c.unicode() != 0x09) || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator || c == QChar::ObjectReplacementCharacter)
            c = QChar(0x20);
    ownLayout_.setFont(font());
    ownLayout_.setText(shown);
    QTextOption option = ownLayout_.textOption();
    option.setTextDirection(layoutDirection());
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    ownLayout_.setTextOption(option);
    ownLayout_.setCacheEnabled(true);
    ownLayout_.beginLayout();
    const QTextLine line = ownLayout_.createLine();
    ownLayout_.endLayout();
    ownAscent_ = qRound(line.ascent());
    ownLaidOut_ = true;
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
