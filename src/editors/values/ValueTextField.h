#pragma once
// The title label of an editor row (and the "File" label of library rows).
// A parameter selected for update in a scene shows its title circled.

#include "ui/text/DkHUDTextField.h"

#include <QImage>

namespace editors {

class ValueTextField : public ui::DkHUDTextField {
public:
    explicit ValueTextField(QWidget* parent = nullptr);

    void setPreEditFlags(int flags);
    int preEditFlags() const { return preEditFlags_; }
    bool snaps() const { return snaps_; }
    void setSnaps(bool snaps) { snaps_ = snaps; }
    // Whether the title draws circled (flags beyond a snapping row's own bit).
    bool drawsCircled() const;
    // The circled title as drawn (made on first need; empty when plain).
    const QImage& circledImage();
    // The font size the circled title was made at.
    int circledFontSize() const { return circledFontSize_; }

    void setText(const QString& text);
    void setTextColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int preEditFlags_ = 0;
    bool snaps_ = false;
    QImage circledString_;
    int circledFontSize_ = 0;
};

} // namespace editors
