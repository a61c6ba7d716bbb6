#pragma once
// A value tab: one page of the fixture panel's tab view holding value
// groups and editor rows in one or two columns inside its own vertically
// scrolling view. Its tab label shows the combined status (colour and a
// small status picture) and it offers a group-style menu. Main thread only.

#include "editors/values/ValueProtocol.h"
#include "ui/pseudo/PseudoView.h"

#include <QImage>
#include <QPointer>

#include <optional>
#include <vector>

class FixtureTabView;
class QMenu;
class QScrollArea;

namespace editors {

class FixtureProtocol;

// The panel's page geometry the tab lays out with.
struct ValueTabLayout {
    int valueEditorViewWidth;
    int fixControlMargin;
    int itemHeight;
};

class ValueTab : public PseudoRootView, public ValueProtocol {
public:
    explicit ValueTab(const QRect& frame, QWidget* parent = nullptr);
    ~ValueTab() override;

    static ValueTabLayout layout();
    static void setLayout(const ValueTabLayout& layout);

    void setDelegate(FixtureProtocol* delegate) { delegate_ = delegate; }
    FixtureProtocol* delegate() const { return delegate_; }
    // The scrolling view the tab is the document of (the tab item's view).
    QScrollArea* scrollView() const { return scrollView_; }
    // The panel's tab view (through the delegate) whose item shows this
    // page, and the item's index there (-1: not shown there yet).
    FixtureTabView* tabView() const;
    int tabItemIndex() const;

    void setGroupTitle(const QString& title);
    const QString& groupTitle() const { return groupTitle_; }
    std::vector<ValueProtocol*>& groupArray() { return members; }
    void addMember(ValueProtocol* member);
    bool needsGeometryEditor() const { return needsGeometryEditor_; }

    // The coloured label and the status picture the tab item draws (an
    // invalid colour: the tab view's own text colour).
    const QString& attributedLabel() const { return attrLabel_; }
    QColor labelColor() const { return labelColor_; }
    const QImage& tabImage() const { return tabImage_; }
    void updateLabel();
    void sizesChanged();
    // The row or group under a point of the page (the tab itself when the
    // point hits nothing else).
    ValueProtocol* valueAtPoint(const QPoint& point);
    QMenu* menuForEvent(const QPoint& point);
    void actionProc(QObject* sender);
    QString description() const;

    // ---- ValueProtocol ----
    bool isOnTimeline() const override { return false; }
    bool update(const DSelection& selection) override;
    DValueStatus valueStatus() const override { return valueStatus_; }
    void setEditingFadeMode(EditingFadeMode mode) override;
    QString rawTitle() const override { return groupTitle_; }
    void clear(uint32_t modifierFlags) override;
    void clearValueOnly() override;
    void sendFadeTime(double time, double delay) override;
    void findInDocumentation() override;
    void setVerticalPosition(float, float) override {}
    float height() const override;
    void valueCommand(int command) override;
    ValueProtocol* find(const QString& title) override;

protected:
    void drawRect(QPainter& painter, const QRect& rect) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void rootMouseUp(QMouseEvent* event) override;
    void rootMouseDown(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    FixtureProtocol* delegate_ = nullptr;
    QScrollArea* scrollView_ = nullptr;
    QString groupTitle_;
    bool enablePassthroughArtnet = true;
    int memberDmxCount_ = 0;
    std::vector<ValueProtocol*> members;
    QPoint startPt_;
    // The press reached no control (the tab's own), and it has since moved
    // far enough to be a drag.
    bool pressedOnTab_ = false;
    bool mouseDragged_ = false;
    DValueStatus valueStatus_;
    // As a group's: combined again only when a member's status moved.
    bool statusStale_ = true;
    bool resizeDeferred_ = false;
    bool labelMade_ = false;
    QString attrLabel_;
    QColor labelColor_;
    QImage tabImage_;
    bool needsGeometryEditor_ = false;
    bool inLayout_ = false;
};

} // namespace editors
