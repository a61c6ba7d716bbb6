#pragma once
// The dark heads-up text field: a line edit in the theme's field colours
// that can let clicks pass through, offer a copy-only context menu and
// remember whether its value came as styled text.

#include "ui/text/VStyledText.h"

#include <QColor>
#include <QFont>
#include <QLineEdit>

#include <optional>

class QMenu;

namespace ui {

class DkHUDTextField : public QLineEdit {
public:
    explicit DkHUDTextField(QWidget* parent = nullptr);

    // Editable fields start drawing a background in the theme's text fill
    // colour when they drew none.
    virtual void setEditable(bool editable);
    bool isEditable() const { return !isReadOnly(); }
    void setDrawsBackground(bool draws);
    bool drawsBackground() const { return drawsBackground_; }
    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const { return backgroundColor_; }

    // True also disables the field; clicks go to what lies behind.
    void setIgnoreMouseEvents(bool ignore);
    bool ignoreMouseEvents() const { return ignoreMouseEvents_; }
    bool mouseDownCanMoveWindow() const { return ignoreMouseEvents_; }

    void setAttributedStringValue(const std::optional<VStyledText>& value);
    bool hasCustomAttributedStringValue() const { return hasCustomAttributedStringValue_; }

    // From now on the field only offers "Copy To Clipboard".
    void allowCopyToClipboardOnly();
    bool copyToClipboardOnly() const { return copyOnly_; }
    // The copy-only menu (made on first use, owned by the field), or null
    // when the field is not copy-only.
    QMenu* menuForEvent();
    void copyToClipboard();

    QString description() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void applyBackground();

private:
    bool ignoreMouseEvents_ = false;
    bool hasCustomAttributedStringValue_ = false;
    bool copyOnly_ = false;
    bool drawsBackground_ = false;
    QColor backgroundColor_;
    QMenu* copyMenu_ = nullptr;
};

} // namespace ui
