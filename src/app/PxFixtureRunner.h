#pragma once

// How the play thread and the sequence and scene operations reach a fixture
// that show loading built: the controller's FixtureCellService over a
// FixtureCell. Calls the fixture model does not answer yet are empty.

#include "app/PxOServices.h"
#include "fixtures/FixtureCell.h"

class PxFixtureRunner final : public FixtureCellService {
public:
    explicit PxFixtureRunner(FixtureCell* cell) : cell_(cell) {}
    FixtureCell* cell() const { return cell_; }

    void executeCueAtPlayhead(TCVal time, int pbmode) override;
    void runFixture(TCVal time, int pbmode) override { cell_->runFixture(time, pbmode); }
    std::span<FixtureCellService* const> backupServerCells() override { return {}; }
    void copyArtnetFromPrimary(FixtureCellService& primary) override;
    void forceDmxOutput() override;
    void prepareForApplyEdits(bool, DScene*, bool) override {}
    void keyframeApplyEditsDataChanged() override {}
    void goToStartOfCueList() override { cell_->goToStartOfCueList(); }
    void goToDefaultState() override { cell_->goToDefaultState(); }
    void recallScene(const platform::PlString& key, int pbmode) override { cell_->recallScene(key, pbmode); }

private:
    FixtureCell* cell_;
};

// The fixture model's view of the main controller.
class PxOController;
class PxFixtureHost final : public PxOControllerInterface {
public:
    explicit PxFixtureHost(PxOController& controller) : controller_(controller) {}
    FixtureCell* fixtureWithName(const platform::PlString& name) override;
    bool isInSceneMode() override;
    TCVal editAtPlaythreadTime() override;
    void showStatusText(const platform::PlString& text, FixtureStatusColor color) override;
    float grandMasterLevel() override { return 1.0f; }
    void removeAllUndoActionsWithTarget(FixtureCell*) override {}

private:
    PxOController& controller_;
};
