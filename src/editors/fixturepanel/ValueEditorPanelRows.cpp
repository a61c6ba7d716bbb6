#include "editors/fixturepanel/ValueEditorPanelRows.h"

#include "editors/values/ValueEditor.h"
#include "editors/values/ValueGroup.h"
#include "editors/values/ValueTab.h"
#include "editors/values/ValueTextField.h"
#include "fixtures/CueValueController.h"
#include "fixtures/FixtureCell.h"
#include "views/fixtures/FixtureController.h"
#include "views/media/MediaPickerProgram.h"

#include <QMouseEvent>
#include <QObject>
#include <QScrollArea>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// What every member of the panel answers as the rows' owner: the panel's
// fixture, not on the timeline, and the panel's own layout and key loop.
class PanelOwner : public editors::FixtureProtocol {
public:
    PanelOwner(FixtureCell* fixture, FixtureController* panel) : fixture_(fixture), panel_(panel) {}

    FixtureCell* getFixtureCell() override { return fixture_; }
    bool isOnTimeline() override { return false; }
    void refreshLayerProgress() override {
        if (panel_) panel_->refreshLayerProgress();
    }
    void sizesChanged() override {
        if (panel_ && panel_->initDone()) panel_->sizesChanged();
    }
    std::vector<editors::ValueEditor*> calculateKeyViewLoopForView(editors::ValueEditor* row) override {
        std::vector<editors::ValueEditor*> rows;
        if (!panel_) return rows;
        for (FixturePanelMember* m : panel_->calculateKeyViewLoop(row))
            if (auto* row = dynamic_cast<editors::ValueEditor*>(m->view())) rows.push_back(row);
        return rows;
    }
    bool shouldDrawKeyModActions() override { return FixtureController::shouldDrawKeyModActions(); }
    void setValuePresetTextViewIsKey(bool isKey) override {
        if (panel_) panel_->setValuePresetTextViewIsKey(isKey);
    }
    QRect getFrameForFloatingWindow(QWidget* window) override {
        return panel_ ? panel_->getFrameForFloatingWindow(window) : QRect();
    }
    // A row's media picker button: the picker shows the row's parameter of
    // the panel's fixture, placed the first time where the panel proposes.
    void showMediaLibraryWindow(editors::ValueEditor* row) override {
        if (!row || !fixture_) return;
        FixtureController* panel = panel_;
        pxmedia::ShowMediaLibraryWindowForRow(fixture_, row->rawTitle().toStdString(), [panel](QWidget* window) {
            return panel ? panel->getFrameForFloatingWindow(window) : QRect();
        });
    }

protected:
    FixtureCell* fixture_;
    FixtureController* panel_;
};

// The value-tree node a member's view is (rows, groups and tabs all are).
editors::ValueProtocol* NodeOf(FixturePanelMember* member) {
    return member ? dynamic_cast<editors::ValueProtocol*>(member->view()) : nullptr;
}

// One row as the panel sees it; lives as long as the row's widget.
class PanelRow final : public QObject, public FixturePanelMember, public PanelOwner {
public:
    PanelRow(editors::ValueEditor* row, FixtureCell* fixture, FixtureController* panel)
        : QObject(row), PanelOwner(fixture, panel), row_(row) {}

    Kind kind() const override { return Kind::Row; }
    QWidget* view() override { return row_; }
    QString rawTitle() const override { return row_->rawTitle(); }
    float memberHeight() const override { return row_->height(); }
    void setVerticalPosition(float y, float x) override { row_->setVerticalPosition(y, x); }
    bool update(const DSelection& selection) override { return row_->update(selection); }
    DValueStatus valueStatus() const override { return row_->valueStatus(); }
    void setEditingFadeMode(PanelEditingFadeMode mode) override { row_->setEditingFadeMode({mode.type, mode.mod}); }
    void clear(uint32_t flags) override { row_->clear(flags); }
    void clearValueOnly() override { row_->clearValueOnly(); }
    void sendFadeTime(double time, double delay) override { row_->sendFadeTime(time, delay); }
    void valueCommand(int command) override { row_->valueCommand(command); }
    void setMemberHidden(bool hidden) override { row_->setHidden(hidden); }
    CueValueController* cueValueController() const override { return row_->cueValueController(); }
    bool hasDmxChannel() const override {
        CueValueController* model = row_->cueValueController();
        return model && model->hasDmxAddress;
    }
    std::optional<QString> getSummaryDetail(bool shortForm) override { return row_->getSummaryDetail(shortForm); }
    void setNewValue(const QString& value, bool send, int pbmode) override { row_->setNewValue(value, send, pbmode); }
    bool processCommandClick(QWidget* deepest) override { return row_->processCommandClick(deepest); }
    void setCustomTitleOnly(const QString& text) override { row_->setCustomTitleOnly(text); }
    void setInOrOutFrame(const PexaLayerProgress& progress, bool valid, FixturePanelMember* out,
                         FixturePanelMember* in) override {
        auto* outRow = out ? dynamic_cast<editors::ValueEditor*>(out->view()) : nullptr;
        auto* inRow = in ? dynamic_cast<editors::ValueEditor*>(in->view()) : nullptr;
        row_->setInOrOutFrame(progress, valid, outRow, inRow);
    }
    QWidget* labelView() override { return row_->getLabelView(); }

private:
    editors::ValueEditor* row_;
};

// A value group of the panel: always expanded, its rows stacked under its
// header line by the group itself.
class PanelGroup final : public QObject, public FixturePanelMember, public PanelOwner {
public:
    PanelGroup(editors::ValueGroup* group, FixtureCell* fixture, FixtureController* panel)
        : QObject(group), PanelOwner(fixture, panel), group_(group) {
        group_->setFixtureController(this);
    }

    Kind kind() const override { return Kind::Group; }
    QWidget* view() override { return group_; }
    QString rawTitle() const override { return group_->rawTitle(); }
    float memberHeight() const override { return group_->height(); }
    void setVerticalPosition(float y, float x) override { group_->setVerticalPosition(y, x); }
    bool update(const DSelection& selection) override { return group_->update(selection); }
    DValueStatus valueStatus() const override { return group_->valueStatus(); }
    void setEditingFadeMode(PanelEditingFadeMode mode) override { group_->setEditingFadeMode({mode.type, mode.mod}); }
    void clear(uint32_t flags) override { group_->clear(flags); }
    void clearValueOnly() override { group_->clearValueOnly(); }
    void sendFadeTime(double time, double delay) override { group_->sendFadeTime(time, delay); }
    void valueCommand(int command) override { group_->valueCommand(command); }
    void setMemberHidden(bool hidden) override { group_->setHidden(hidden); }
    std::vector<FixturePanelMember*> members() override { return members_; }
    void addMember(FixturePanelMember* member) override {
        if (!member) return;
        members_.push_back(member);
        group_->addMember(NodeOf(member));
    }
    void setGroupTitle(const QString& title) override { group_->setGroupTitle(title); }
    void setSummary(const QString& summary) override { group_->setSummary(summary); }
    void setExpanded(bool expanded) override { group_->setExpanded(expanded); }
    void sizesChanged() override { group_->setVerticalPosition(group_->y(), group_->x()); }
    QMenu* menuForEvent(QMouseEvent*) override { return group_->menuForEvent(); }
    QWidget* labelView() override { return group_->getLabelView(); }

private:
    editors::ValueGroup* group_;
    std::vector<FixturePanelMember*> members_;
};

// A value tab of the panel's tab view: a page in its own scrolling view that
// lays its rows and groups out in one or two columns.
class PanelTab final : public QObject, public FixturePanelMember, public PanelOwner, public editors::DragFromProtocol {
public:
    PanelTab(editors::ValueTab* tab, FixtureCell* fixture, FixtureController* panel)
        : QObject(tab), PanelOwner(fixture, panel), tab_(tab) {
        tab_->setDelegate(this);
    }

    // A press on the page that reached no control and moved far enough:
    // the panel drags out the values under it.
    void dragFromView(QWidget* view, QPoint fromPoint, QMouseEvent&) override {
        if (panel_) panel_->dragFromView(view, QPointF(fromPoint));
    }

    Kind kind() const override { return Kind::Tab; }
    QWidget* view() override { return tab_; }
    QScrollArea* scrollView() override { return tab_->scrollView(); }
    QString rawTitle() const override { return tab_->rawTitle(); }
    float memberHeight() const override { return tab_->height(); }
    void setVerticalPosition(float y, float x) override { tab_->setVerticalPosition(y, x); }
    bool update(const DSelection& selection) override {
        const DValueStatus before = tab_->valueStatus();
        const bool changed = tab_->update(selection);
        // The label shows the page's status marks, not its values.
        if (!(tab_->valueStatus() == before)) repaintLabel();
        return changed;
    }
    DValueStatus valueStatus() const override { return tab_->valueStatus(); }
    void setEditingFadeMode(PanelEditingFadeMode mode) override { tab_->setEditingFadeMode({mode.type, mode.mod}); }
    void clear(uint32_t flags) override { tab_->clear(flags); }
    void clearValueOnly() override { tab_->clearValueOnly(); }
    void sendFadeTime(double time, double delay) override { tab_->sendFadeTime(time, delay); }
    void valueCommand(int command) override { tab_->valueCommand(command); }
    void setMemberHidden(bool hidden) override { tab_->scrollView()->setHidden(hidden); }
    std::vector<FixturePanelMember*> members() override { return members_; }
    void addMember(FixturePanelMember* member) override {
        if (!member) return;
        members_.push_back(member);
        tab_->addMember(NodeOf(member));
    }
    void setGroupTitle(const QString& title) override { tab_->setGroupTitle(title); }
    void sizesChanged() override { tab_->sizesChanged(); }
    FixturePanelMember* memberAtPoint(QPointF point) override {
        editors::ValueProtocol* under = tab_->valueAtPoint(point.toPoint());
        if (!under || under == tab_) return this;
        const std::function<FixturePanelMember*(FixturePanelMember*)> find = [&](FixturePanelMember* m) -> FixturePanelMember* {
            for (FixturePanelMember* inner : m->members()) {
                if (NodeOf(inner) == under) return inner;
                if (FixturePanelMember* deeper = find(inner)) return deeper;
            }
            return nullptr;
        };
        FixturePanelMember* found = find(this);
        return found ? found : this;
    }
    // Outside every member: the page's own menu.
    QMenu* menuForEvent(QMouseEvent*) override { return tab_->menuForEvent(QPoint(-1, -1)); }
    // The page keeps its label's colour and picture; the tab view draws them.
    QColor tabLabelColor() const override { return tab_->labelColor(); }
    QImage tabImage() const override { return tab_->tabImage(); }
    FixtureTabView* tabView() override { return panel_ ? panel_->tabView() : nullptr; }

private:
    void repaintLabel() {
        if (QWidget* strip = tab_->scrollView()->parentWidget()) strip->update(0, 0, strip->width(), 24);
    }

    editors::ValueTab* tab_;
    std::vector<FixturePanelMember*> members_;
};

} // namespace

FixturePanelMember* ValueEditorPanelRows::makeRow(QWidget* parentView, const QRectF& frame,
                                                  const platform::PlDictionary& parameter, FixtureCell* fixture,
                                                  FixtureController* panel) {
    auto* row = new editors::ValueEditor(frame);
    auto* member = new PanelRow(row, fixture, panel);
    // Connected before it is placed: controls made inside a widget already
    // on show (a group in a tab page's tree) would stay hidden.
    row->connectToValue(parameter, fixture, member);
    AddPanelSubview(parentView, row);
    return member;
}

FixturePanelMember* ValueEditorPanelRows::makeGroup(QWidget* parentView, const QRectF& frame,
                                                    FixtureController* panel) {
    auto* group = new editors::ValueGroup(frame);
    auto* member = new PanelGroup(group, panel ? panel->getFixtureCell() : nullptr, panel);
    AddPanelSubview(parentView, group);
    return member;
}

FixturePanelMember* ValueEditorPanelRows::makeTab(QWidget* /*parentView*/, const QRectF& frame,
                                                  FixtureController* panel) {
    // The page lays its columns out with the panel's current shape.
    editors::ValueTab::setLayout({gValueEditorViewWidth, gFixControlMargin, gValueTabItemHeight});
    auto* tab = new editors::ValueTab(frame.toRect());
    return new PanelTab(tab, panel ? panel->getFixtureCell() : nullptr, panel);
}
