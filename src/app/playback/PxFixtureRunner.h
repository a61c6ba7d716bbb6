#pragma once

// How the play thread, the edit lock and the sequence and scene operations
// reach a fixture that show loading built: the controller's
// FixtureCellService over a FixtureCell.

#include "app/PxOServices.h"
#include "fixtures/FixtureCell.h"

#include <atomic>
#include <memory>
#include <vector>

static_assert(FixtureCell::kCueStepPrepares == FixtureCellService::kCueStepPrepares);

class PxFixtureRunner final : public FixtureCellService {
public:
    using Runners = std::vector<std::unique_ptr<PxFixtureRunner>>;
    // `runners` is every fixture's runner (the backups are found among them);
    // without it the fixture has no backups. `services` are the controller's
    // (the scene editor names a scene's identifier).
    explicit PxFixtureRunner(FixtureCell* cell, const Runners* runners = nullptr, const PxOServices* services = nullptr)
        : cell_(cell), runners_(runners), services_(services) {}
    FixtureCell* cell() const { return cell_; }
    // Main thread, once the fixture's backups are named: makes room for all of
    // them, so the per-frame answer never allocates.
    void reserveBackups();

    void executeCueAtPlayhead(TCVal time, int pbmode) override;
    void runFixture(TCVal time, int pbmode) override { cell_->runFixture(time, pbmode); }
    bool finishSplitCrossing(TCVal time, int pbmode) override {
        return cell_->finishSplitCrossing(time, pbmode);
    }
    std::int32_t nextCueTicks() override { return cell_->nextCueTime().tcInt; }
    std::int32_t cueStepDueTicks() override { return cell_->cueStepDueTicks(); }
    bool standing() override { return cell_->standing(); }
    void prefetchRun(int stage) override { cell_->prefetchRun(stage); }
    void prefetchCueStep() override { cell_->prefetchCueStep(); }
    void prefetchCrossing(int stage, TCVal head) override { cell_->prefetchCrossing(stage, head); }
    std::span<FixtureCellService* const> backupServerCells() override;
    bool namesBackups() override { return namesBackups_; }
    void copyArtnetFromPrimary(FixtureCellService& primary) override;
    void forceDmxOutput() override;
    FixtureFrameLinks frameLinks() override;
    void prepareForApplyEdits(bool flag, DScene* scene, bool sceneMode) override;
    void keyframeApplyEditsDataChanged() override { cell_->keyframeApplyEditsDataChanged(); }
    void goToStartOfCueList() override { cell_->goToStartOfCueList(); }
    void goToDefaultState() override { cell_->goToDefaultState(); }
    void recallScene(const platform::PlString& key, int pbmode) override { cell_->recallScene(key, pbmode); }

private:
    FixtureCell* cell_;
    const Runners* runners_;
    const PxOServices* services_;
    std::vector<FixtureCellService*> backups_;
    bool namesBackups_ = false;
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
    float grandMasterLevel() override;
    void removeAllUndoActionsWithTarget(FixtureCell* fixture) override;
    platform::PlObject pexaObjectForAddress(uint32_t address, bool local) override;
    void showAlert(const platform::PlString& title, const platform::PlString& text,
                   const platform::PlString& button) override;
    bool confirmAlert(const platform::PlString& title, const platform::PlString& text,
                      const platform::PlString& confirm, const platform::PlString& cancel) override;
    void recordNSChangeDoneAndDiscardUndoBuffer() override;
    // The edit lock of the OSC and MIDI edits (main thread).
    void prepareForApplyEdits() override;
    void applyEdits(FixtureCell* fixture) override;
    void updateGroupsWithOldNames(const platform::PlArray& oldNames, const platform::PlArray& newNames) override;

private:
    PxOController& controller_;
    // Where the last name asked for was found: a server's children ask for
    // it again and again, and a show has thousands of them. Names are the
    // show's keys, each held by one fixture, so a fixture found there (or
    // anywhere) is the answer.
    std::atomic<std::size_t> lastFound_{0};
};
