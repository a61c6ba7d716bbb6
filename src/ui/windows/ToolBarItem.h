#pragma once
// Image buttons for the toolbar: ToolBarItem (a normal and a pressed image,
// the toolbar's standard item size, the action fired on mouse-down) and
// GoButtonView, the "go" button, which shows a normal or a locked image and
// pulses a glow over itself while its owner calls update(). Both read and
// write their settings under the archive keys "TBObjectType", "TBMinWidth",
// "TBNormalImage", "TBPressedImage" (and "TBGoAltImage", "TBGoPulseImage").

#include <QImage>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QToolBar;

class ToolBarItem : public QWidget {
public:
    // The toolbar's size modes; 2 is the small one (24 points, else 32).
    static constexpr int kSmallSizeMode = 2;

    explicit ToolBarItem(const QRect& frame = QRect(0, 0, 32, 32), QWidget* parent = nullptr);
    // Read back from an archive (initWithCoder:).
    static void decode(ToolBarItem& item, const QVariantMap& coder);
    virtual void encode(QVariantMap& coder) const;

    int32_t type() const { return type_; }
    void setType(int32_t type) { type_ = type; }
    int32_t intValue() const { return intValue_; }
    void setIntValue(int32_t value) { intValue_ = value; }
    int32_t state() const { return state_; }
    float minWidth() const { return minWidth_; }
    void setMinWidth(float width) { minWidth_ = width; }
    bool active() const { return active_; }
    void setActive(bool flag);
    float animationRate() const { return animationRate_; }
    void setAnimationRate(float rate) { animationRate_ = rate; }
    const QImage& image() const { return image_; }
    const QImage& pressedImage() const { return pressedImage_; }
    void setImage(const QImage& image);
    void setPressedImage(const QImage& image);
    // The action with the item as argument; empty: nothing is sent.
    void setAction(std::function<void(ToolBarItem*)> action) { action_ = std::move(action); }
    int64_t tag() const { return tag_; }
    void setTag(int64_t tag) { tag_ = tag; }
    // The toolbar's size mode (kSmallSizeMode or any other); unset: no toolbar.
    void setTheBar(std::optional<int> sizeMode) { barSizeMode_ = sizeMode; }
    QSizeF imgSize() const { return imgSize_; }
    QPointF imgOrigin() const { return imgOrigin_; }
    QString label() const { return label_; }
    void setLabel(const QString& label) { label_ = label; }

    // Keeps the standard size for the toolbar's mode (centre kept).
    void checkToolBarSize();
    void setFrame(QRect frame);
    void adjustSize(const QRect& frame);
    virtual void update();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Draws the image in the item's y-up coordinates with the operation.
    void composite(QPainter& p, const QImage& image, int operation, qreal fraction) const;

    int32_t type_ = 0;
    int32_t intValue_ = 0;
    int32_t state_ = 0;
    float minWidth_ = 0;
    bool active_ = true;
    float animationRate_ = 0;
    QImage image_;
    QImage pressedImage_;
    std::function<void(ToolBarItem*)> action_;
    int64_t tag_ = 0;
    std::optional<int> barSizeMode_;
    int32_t sizeMode_ = 0;
    QSizeF imgSize_;
    QPointF imgOrigin_;
    QString label_;
};

class GoButtonView : public ToolBarItem {
public:
    explicit GoButtonView(const QRect& frame = QRect(0, 0, 32, 32), QWidget* parent = nullptr);
    static void decode(GoButtonView& item, const QVariantMap& coder);
    void encode(QVariantMap& coder) const override;
    float angle() const { return angle_; }
    const QImage& altImage() const { return altImage_; }
    // The glow's strength at the current phase: (sin(angle) + 1) × 0.07, 0 at phase 0.
    float pulseFraction() const;
    void update() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage altImage_;
    QImage pulseImage_;
    float angle_ = 0;
};
