#include "ui/text/DkHUDTextField.h"

#include "ui/draw/Drawing.h"
#include "ui/theme/DkTheme.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>

namespace ui {

DkHUDTextField::DkHUDTextField(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    // The heads-up look: light text on the dark panel, no platform frame.
    QPalette colours = palette();
    colours.setColor(QPalette::Text, QColor(230, 230, 230));
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    applyBackground();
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
