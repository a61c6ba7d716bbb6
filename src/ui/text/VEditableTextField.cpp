#include "ui/text/VEditableTextField.h"
#include "ui/windows/DrawThrottle.h"

#include "platform/foundation/PlNumberText.h"
#include "ui/text/TypedArithmetic.h"
#include "ui/text/VEditableTextDelegate.h"
#include "ui/theme/DkTheme.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace ui {
namespace {

std::function<void(const QString&)>& ArithmeticStatus() {
    static std::function<void(const QString&)> show;
    return show;
}

} // namespace

bool VEditableTextFieldDelegate::doCommandBySelector(QWidget* control, VEditableTextField* editor,
                                                     const QString& command) {
    return VEditableTextDelegate::controlTextViewDoCommandBySelector(control, editor, command);
}

bool VEditableTextFieldDelegate::isValidObject(QWidget* control) {
    return VEditableTextDelegate::controlIsValidObject(control);
}

QString EditingCommandForKey(int key, Qt::KeyboardModifiers modifiers) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("insertNewline:");
    case Qt::Key_Tab:
        return (modifiers & Qt::ShiftModifier) ? QStringLiteral("insertBacktab:") : QStringLiteral("insertTab:");
    case Qt::Key_Backtab:
        return QStringLiteral("insertBacktab:");
    case Qt::Key_Escape:
        return QStringLiteral("cancelOperation:");
    case Qt::Key_Up:
        return QStringLiteral("moveUp:");
    case Qt::Key_Down:
        return QStringLiteral("moveDown:");
    default:
        return QString();
    }
}

VEditableTextField::VEditableTextField(QWidget* parent) : DkHUDTextField(parent) {
    editingAlignmentRect_ = QRectF(rect());
    setReadOnly(true);
    // An idle field is passed over by keyboard focus.
    setFocusPolicy(Qt::NoFocus);
}

void VEditableTextField::InstallArithmeticStatus(std::function<void(const QString& line)> show) {
    ArithmeticStatus() = std::move(show);
}

QString VEditableTextField::applyArithmetic(const QString& text) {
    const TypedArithmeticResult r = EvaluateTypedArithmetic(text);
    if (!r.computed) return text;
    const QString line = QStringLiteral("textViewArithmetic: %1 = %2").arg(text, r.text);
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
    if (ArithmeticStatus()) ArithmeticStatus()(line);
    return r.text;
}

void VEditableTextField::resizeEvent(QResizeEvent* event) {
    DkHUDTextField::resizeEvent(event);
    if (alignmentFollowsBounds_) editingAlignmentRect_ = QRectF(rect());
}

void VEditableTextField::setIsSettingUpFieldEditor(bool on) {
    if (on) isEditing_ = true;
    if (!on) selectAll();
    isSettingUpFieldEditor_ = on;
}

void VEditableTextField::openFieldEditor() {
    if (!fieldEditorOpen_) {
        validatedText_ = text();
        // A fresh text clears the line edit's undo history: one per edit.
        setText(validatedText_);
        fieldEditorOpen_ = true;
    }
    setReadOnly(false);
    setFocusPolicy(Qt::StrongFocus);
    setFocus(Qt::MouseFocusReason);
    update();
}

void VEditableTextField::beginEditing() {
    setIsSettingUpFieldEditor(true);
    openFieldEditor();
    setIsSettingUpFieldEditor(false);
}

void VEditableTextField::mousePressEvent(QMouseEvent* event) {
    if (copyToClipboardOnly() || isEditing_) {
        DkHUDTextField::mousePressEvent(event);
        return;
    }
    isSettingUpFieldEditor_ = true;
    isEditing_ = true;
    openFieldEditor();
    DkHUDTextField::mousePressEvent(event);
    setIsSettingUpFieldEditor(false);
}

void VEditableTextField::mouseDoubleClickEvent(QMouseEvent* event) {
    // A click soon after the one that ended the last edit comes as a double
    // click in place of its press; on an idle field it opens the editor as
    // the press would.
    if (!copyToClipboardOnly() && !isEditing_) {
        mousePressEvent(event);
        return;
    }
    DkHUDTextField::mouseDoubleClickEvent(event);
}

void VEditableTextField::focusInEvent(QFocusEvent* event) {
    if (!isEditing_) {
        // Focus that reaches an idle field (a window's first focus) is not kept.
        clearFocus();
        return;
    }
    DkHUDTextField::focusInEvent(event);
    if (delegate_) delegate_->rememberKeyFocus(this);
}

void VEditableTextField::focusOutEvent(QFocusEvent* event) {
    DkHUDTextField::focusOutEvent(event);
    // A menu or another window taking the keyboard for a moment is no
    // click elsewhere.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
    if (!fieldEditorOpen_ || isSettingUpFieldEditor_) return;
    if (delegate_) {
        delegate_->isValidObject(this);
    } else {
        VEditableTextDelegate::controlIsValidObject(this);
    }
    if (fieldEditorOpen_) textDidEndEditing();
}

bool VEditableTextField::event(QEvent* e) {
    // Tab and Shift-Tab are editing commands here, not focus moves.
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && fieldEditorOpen_) {
            if (!handleCommandKey(key)) key->ignore();
            return true;
        }
    }
    return DkHUDTextField::event(e);
}

void VEditableTextField::keyPressEvent(QKeyEvent* event) {
    if (fieldEditorOpen_ && handleCommandKey(event)) return;
    DkHUDTextField::keyPressEvent(event);
}

bool VEditableTextField::handleCommandKey(QKeyEvent* event) {
    const QString command = EditingCommandForKey(event->key(), event->modifiers());
    if (command.isEmpty()) return false;
    const bool handled = delegate_ ? delegate_->doCommandBySelector(this, this, command)
                                   : VEditableTextDelegate::controlTextViewDoCommandBySelector(this, this, command);
    if (handled) {
        event->accept();
        return true;
    }
    switch (VEditableTextDelegate::cmdTypeForSelector(command)) {
    case kEditCommandReturn:
        validateEditing();
        sendAction();
        textDidEndEditing();
        event->accept();
        return true;
    case kEditCommandEscape:
        abortEditing();
        event->accept();
        return true;
    default:
        return false;
    }
}

void VEditableTextField::validateEditing() {
    validatedText_ = text();
}

void VEditableTextField::textDidEndEditing() {
    fieldEditorOpen_ = false;
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);
    deselect();
    if (!isSettingUpFieldEditor_) isEditing_ = false;
    if (hasFocus()) clearFocus();
    update();
}

bool VEditableTextField::abortEditing() {
    const bool wasOpen = fieldEditorOpen_;
    if (wasOpen) {
        fieldEditorOpen_ = false;
        setText(validatedText_);
    }
    isEditing_ = false;
    if (!isSettingUpFieldEditor_ && delegate_) delegate_->keyFocusEnding(this);
    textDidEndEditing();
    return wasOpen;
}

void VEditableTextField::textViewArithmetic(VEditableTextField& sender) {
    const QString given = sender.text();
    const QString computed = applyArithmetic(given);
    if (computed != given) sender.setText(computed);
}

void VEditableTextField::sendAction() {
    if (usesArithmetic_ && action_) textViewArithmetic(*this);
    if (usesOnDemandFormatter_ && !formatter_) {
        VNumberFormatter decimal;
        QVariant number;
        if (decimal.getObjectValue(&number, text(), nullptr)) {
            const QString shown = QString::fromStdString(platform::detail::ShortestDouble(number.toDouble()));
            if (shown != text()) setText(shown);
        }
    }
    validatedText_ = text();
    if (action_) action_(*this);
}

void VEditableTextField::drawBorder(QPainter& p, bool editing) {
    const QRectF bounds(rect());
    QRectF band(bounds.x(), editingAlignmentRect_.y(), bounds.width(), editingAlignmentRect_.height());
    if (editing) {
        band.adjust(0, -2, 0, 2);
        p.save();
        p.setClipRect(band.adjusted(-1, -2, 1, 2).intersected(QRectF(visibleRegion().boundingRect())));
        if (drawsBackground()) p.fillRect(band, backgroundColor());
        QColor yellow(Qt::yellow);
        yellow.setAlphaF(0.6);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(yellow, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(band.x() + 0.5, band.y() + 0.5, band.width() - 1, band.height() - 1), 3, 3);
        p.restore();
    } else {
        DkTheme::drawTimelineControl(p, bounds, editingAlignmentRect_, 0);
    }
}

void VEditableTextField::setStyledObjectValue(const VStyledText& value) {
    if (!formatter_) {
        setAttributedStringValue(value);
        return;
    }
    const VStyledText defaults{QString(), palette().color(QPalette::Text), font()};
    setAttributedStringValue(formatter_->attributedStringForObjectValue(QVariant::fromValue(value), defaults));
}

void VEditableTextField::paintEvent(QPaintEvent* event) {
    if (!drawsBorder_) {
        DkHUDTextField::paintEvent(event);
        return;
    }
    if (isEditing_ && !fieldEditorOpen_ && !isSettingUpFieldEditor_) isEditing_ = false;
    {
        QPainter p(this);
        if (!isEditing_) waitIfNeeded();
        if (!isEditing_ && drawsBackground()) p.fillRect(event->rect(), backgroundColor());
        drawBorder(p, isEditing_ && fieldEditorOpen_);
    }
    DkHUDTextField::paintEvent(event);
}

} // namespace ui
