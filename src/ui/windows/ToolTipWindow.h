#pragma once
// The info-bar tooltip a window carries: views that follow the mouse set and
// clear it; the window's delegate (the main controller) shows the main
// window's text in its status line.

#include <QColor>
#include <QString>

#include <functional>

class QWidget;

class ToolTipWindowProtocol {
public:
    virtual ~ToolTipWindowProtocol() = default;
    // The text (empty for none); the colour goes to `color` when given.
    virtual QString toolTipInfo(QColor* color) const = 0;
    virtual void setToolTipInfo(const QString& text, const QColor& color) = 0;
};

// The shared part of both window kinds: stores the pair and tells the delegate.
class ToolTipInfoHolder {
public:
    QString toolTipInfo(QColor* color) const {
        if (color) *color = color_;
        return text_;
    }
    void set(const QString& text, const QColor& color, QWidget* window) {
        text_ = text;
        color_ = color;
        if (updateInfoBar) updateInfoBar(window);
    }
    // The window delegate's `updateInfoBar:`; empty when the delegate has none.
    std::function<void(QWidget* window)> updateInfoBar;

private:
    QString text_;
    QColor color_;
};

// The window's tooltip holder when it adopts the protocol, else null.
ToolTipWindowProtocol* ToolTipWindowOf(QWidget* widget);
