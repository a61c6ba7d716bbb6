#pragma once
// A value group: the editor rows (and nested groups) of one group of a
// fixture's parameters under a 25-point header with the title, a clear
// button and a menu. In the fixture panel it is always expanded and draws a
// rounded box behind its rows; a group titled "Color" carries a colour well
// that edits its "Red", "Green" and "Blue" rows together. Beside the
// timeline it has a disclosure triangle and collapses to its header.
// Main thread only.

#include "editors/values/ValueProtocol.h"
#include "ui/pseudo/PseudoView.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRectF>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class CueValueGroup;
class FixtureCell;
class QAction;
class QMenu;

namespace ui {
class DkHUDButton;
class DkHUDTextField;
} // namespace ui

namespace editors {

class FixtureProtocol;
class ValueEditor;

// A small swatch that edits a colour: a click opens the colour chooser,
// and every colour picked there comes back through `onColorChanged`.
class ValueColorWell : public QWidget {
public:
    explicit ValueColorWell(QWidget* parent = nullptr);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    std::function<void(const QColor&)> onColorChanged;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor color_ = Qt::white;
};

// A group's or a tab's menu commands over its members (clear, clear timing,
// clear value only, pass-through toggle and capture), as one undo step
// named for its title.
void RunMembersMenuCommand(ValueProtocol& target, int tag);

class ValueGroup : public PseudoView, public ValueProtocol {
public:
    explicit ValueGroup(const QRectF& frame, QWidget* parent = nullptr);
    ~ValueGroup() override;

    void setFixtureController(FixtureProtocol* owner);
    FixtureProtocol* fixtureController() const { return toFixtureController; }
    std::vector<ValueProtocol*>& groupArray() { return members; }
    // Appends a member and files its view under the group.
    void addMember(ValueProtocol* member);

    void setGroupTitle(const QString& title);
    const QString& groupTitle() const { return groupTitle_; }
    void setSummary(const QString& summary);
    const QString& summary() const { return summary_; }
    const std::array<uint16_t, 16>& summaryList() const { return summarylist; }
    void setCueValueGroup(CueValueGroup* node);
    CueValueGroup* cueValueGroup() const { return toCueValueGroup; }
    void setAlternatingRowColor(const QColor& color);
    void setExpanded(bool expanded);
    bool isExpanded() const { return isExpanded_; }
    void setSummaryWarning(const std::optional<QString>& warning);
    const std::optional<QString>& summaryWarning() const { return summaryWarning_; }
    QRectF summaryRect() const { return summaryRect_; }
    ui::DkHUDTextField* getLabelView() const { return toLabel; }
    QString getSummaryString() const { return QString(); }
    bool passthroughEnabled() const { return enablePassthroughArtnet; }
    int memberDmxCount() const { return memberDmxCount_; }

    // ---- ValueProtocol ----
    bool isOnTimeline() const override { return isOnTimeline_; }
    bool update(const DSelection& selection) override;
    bool updateStatus(const DSelection& selection) override;
    // The members' combined status taken as the group's; true when it changed.
    bool takeStatus(const DValueStatus& status);
    DValueStatus valueStatus() const override { return valueStatus_; }
    void setEditingFadeMode(EditingFadeMode mode) override;
    QString rawTitle() const override { return groupTitle_; }
    void clear(uint32_t modifierFlags) override;
    void clearValueOnly() override;
    void sendFadeTime(double time, double delay) override;
    void findInDocumentation() override;
    void setVerticalPosition(float position, float x) override;
    float height() const override;
    void valueCommand(int command) override;
    ValueProtocol* find(const QString& title) override;

    // The group menu with the pass-through item brought up to date.
    QMenu* menuForEvent();
    void actionProc(QObject* sender);
    void colorChanged(const QColor& color);
    void hoverView(QWidget* currentHoverView, const QPoint& point, QInputEvent* event) override;
    QString description() const;
    void cleanup() override;
    void drawRect(QPainter& painter, const QRect& rect) override;
    // Showing and hiding, and every frame change, first tell the pseudo root
    // that the group's controls move, then bring the colour well home.
    void setVisible(bool visible) override;
    void setFrame(const QRect& frame);

    ui::DkHUDTextField* toLabel = nullptr;
    ui::DkHUDButton* toClearButton = nullptr;
    ui::DkHUDButton* disclosure = nullptr;
    QMenu* toRightClickMenu = nullptr;
    // Tracked: while lent to the screen the well is the root's child.
    QPointer<ValueColorWell> toColorWell;
    QRectF toColorWellFrame;
    // The colour the well last showed.
    int prevRed = 0, prevGreen = 0, prevBlue = 0;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QAction* menuItem(int tag) const;
    // The root lends the well to the screen while the colour is picked; once
    // the group moves, the well belongs back in it.
    void offscreenLayoutWillChange();
    void refreshPassthroughItems();
    FixtureCell* fixture() const;

    FixtureProtocol* toFixtureController = nullptr;
    bool isOnTimeline_ = false;
    bool enablePassthroughArtnet = true;
    int memberDmxCount_ = 0;
    QColor backgroundColor_;
    QColor alternatingRowColor_;
    QString groupTitle_;
    QString summary_;
    std::optional<QString> summaryWarning_;
    QRectF summaryRect_;
    QImage backgroundImg_;
    std::array<uint16_t, 16> summarylist{};
    std::vector<ValueProtocol*> members;
    DValueStatus valueStatus_;
    // The members' statuses are combined again only when one of them moved
    // (or the pass-through counting did): an out-of-sight page's tick over
    // standing statuses costs a compare per row.
    bool statusStale_ = true;
    bool isExpanded_ = true;
    CueValueGroup* toCueValueGroup = nullptr;
};

// The pass-through item's title for a fixture (sACN when only sACN is
// passed through to it).
QString PassthroughTitleFor(FixtureCell* fixture);

} // namespace editors
