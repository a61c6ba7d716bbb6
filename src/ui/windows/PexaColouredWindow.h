#pragma once
// The older, simpler window pair: a window and a panel that lay their own
// title label over the title strip, in a colour that brightens while the
// window is key, and carry extra views at the strip's right end. Escape goes
// to a message panel's Cancel or Later button, else becomes Command-period
// (Ctrl+. here), the platform's cancel combination. No gradient, pin or
// throttled pass: a display pass only starts a new throttle period.

#include "ui/windows/ToolTipWindow.h"

#include <QWidget>

class QLabel;

class PexaColouredWindowBase : public QWidget {
public:
    static constexpr int kTitleBarHeight = 22;

    QWidget* contentView() const { return contentView_; }
    void setTitle(const QString& title);
    void setTitleBarColour(const QColor& colour);
    QColor titleBarColour() const { return titleBarColour_; }
    QLabel* titleView() const { return titleview_; }
    // The bool is not used: items always go to the right end.
    void addItemToTitleBar(QWidget* view, bool rhs);
    virtual void initAppearance() {}

protected:
    PexaColouredWindowBase(bool panel, QWidget* parent);
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool panel_;
    void fitTitle();
    QLabel* titleview_ = nullptr;
    QString fullTitle_;
    QColor titleBarColour_;
    QWidget* contentView_ = nullptr;
};

class PexaColouredWindow : public PexaColouredWindowBase, public ToolTipWindowProtocol {
public:
    explicit PexaColouredWindow(QWidget* parent = nullptr);
    QString toolTipInfo(QColor* color) const override { return toolTip_.toolTipInfo(color); }
    void setToolTipInfo(const QString& text, const QColor& color) override { toolTip_.set(text, color, this); }
    void setUpdateInfoBar(std::function<void(QWidget*)> callback) { toolTip_.updateInfoBar = std::move(callback); }

protected:
    void changeEvent(QEvent* event) override;

private:
    ToolTipInfoHolder toolTip_;
};

class PexaColouredPanel : public PexaColouredWindowBase {
public:
    explicit PexaColouredPanel(QWidget* parent = nullptr);
};
