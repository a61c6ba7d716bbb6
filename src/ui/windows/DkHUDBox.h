#pragma once
// The themed box (a titled group frame drawn as a dark rounded panel with an
// embossed shadow; the titled picture cached per size) and FlipView, the
// top-left-origin container of the fixture panel that shows the splash
// picture faded into its background while it holds no subview. The box keeps
// the edge, shadow and colour settings its archive carries, though its
// drawing uses none of them.

#include "platform/foundation/PlBase.h"

#include <QColor>
#include <QVariantMap>
#include <QWidget>

class StretchImage;

class DkHUDBox : public QWidget {
public:
    // Title positions: none, above the top, at the top, below the top.
    enum TitlePosition { kNoTitle = 0, kAboveTop = 1, kAtTop = 2, kBelowTop = 3 };

    explicit DkHUDBox(QWidget* parent = nullptr);
    ~DkHUDBox() override;
    static void decode(DkHUDBox& box, const QVariantMap& coder);
    void encode(QVariantMap& coder) const;

    QString title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; update(); }
    int titlePosition() const { return titlePosition_; }
    void setTitlePosition(int position) { titlePosition_ = position; update(); }
    bool isOpaqueBox() const { return titlePosition_ != kBelowTop; }
    // The panel inside the bounds (y-down, Qt's).
    QRectF panelRect() const;
    // The title's rectangle after it grew to its text (y-down).
    QRectF titleRect() const;
    int picturesMade() const { return picturesMade_; }

    bool flipGradient = false;
    bool drawTopBorder = false, drawBottomBorder = false, drawLeftBorder = false, drawRightBorder = false;
    QColor borderColor;
    bool drawTopShadow = false, drawBottomShadow = false, drawLeftShadow = false, drawRightShadow = false;
    QColor shadowColor;
    QColor color1, color2;
    std::string themeKey = "gradientTheme";
    bool useTheme = true;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setDefaultColours();
    QString title_;
    int titlePosition_ = kAtTop;
    platform::PlRef<StretchImage> backgroundImg_;
    int picturesMade_ = 0;
};

class FlipView : public QWidget {
public:
    explicit FlipView(QWidget* parent = nullptr);
    QString description() const;
    // A fixture panel gives its container a group title: nothing here.
    void setGroupTitle(const QString&) {}
    QString groupTitle() const { return {}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
