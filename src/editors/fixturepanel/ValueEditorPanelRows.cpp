#include "editors/fixturepanel/ValueEditorPanelRows.h"

#include "editors/values/ValueEditor.h"
#include "editors/values/ValueTextField.h"
#include "fixtures/CueValueController.h"
#include "fixtures/FixtureCell.h"
#include "editors/values/ValueTextField.h"
#include "views/fixtures/FixtureController.h"

#include <QObject>

namespace {

// One row as the panel sees it; lives as long as the row's widget.
class PanelRow final : public QObject, public FixturePanelMember, public editors::FixtureProtocol {
public:
    PanelRow(editors::ValueEditor* row, FixtureCell* fixture, FixtureController* panel)
        : QObject(row), row_(row), fixture_(fixture), panel_(panel) {}

    // FixtureProtocol: the row's owner is the panel.
    FixtureCell* getFixtureCell() override { return fixture_; }
    bool isOnTimeline() override { return false; }
    void refreshLayerProgress() override {
        if (panel_) panel_->refreshLayerProgress();
    }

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
    FixtureCell* fixture_;
    FixtureController* panel_;
};

} // namespace

FixturePanelMember* ValueEditorPanelRows::makeRow(QWidget* parentView, const QRectF& frame,
                                                  const platform::PlDictionary& parameter, FixtureCell* fixture,
                                                  FixtureController* panel) {
    auto* row = new editors::ValueEditor(frame);
    auto* member = new PanelRow(row, fixture, panel);
    AddPanelSubview(parentView, row);
    row->connectToValue(parameter, fixture, member);
    return member;
}
