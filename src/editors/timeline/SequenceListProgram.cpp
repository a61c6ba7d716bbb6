#include "editors/timeline/SequenceListProgram.h"

#include "app/PxOController.h"
#include "app/document/PxDocument.h"
#include "fixtures/FixtureCell.h"

#include <mutex>

class SequenceListProgram::Target final : public SequenceListTarget {
public:
    explicit Target(PxOController& c) : c_(c) {}
    void setCurrentSequenceAndScenes(const platform::PlString& name) override { c_.setCurrentSequenceAndScenes(name); }
    platform::PlString currentSequence() override { return c_.currentSequence(); }
    void renameSequence(const platform::PlString& oldName, const platform::PlString& newName) override {
        c_.renameSequence(oldName, newName);
    }
    void calculateTimingRange(bool maximize) override { c_.calculateTimingRange(maximize); }
    bool isInSceneMode() override { return c_.isInSceneMode.load(); }
    void sequencesEdited() override {
        if (c_.toDocument) c_.toDocument->updateChangeCount(NSChangeDone);
    }
    void setStartupSequence(const platform::PlString& name) override {
        if (c_.showData.isNil()) return;
        c_.showData.setObject(name, "StartupShow");
        sequencesEdited();
    }

private:
    PxOController& c_;
};

// Every fixture of the running show, whichever show is loaded; their cue
// lists are what the play thread reads, so they change under its lock.
class SequenceListProgram::Fixtures final : public SequenceListFixture {
public:
    explicit Fixtures(PxOController& c) : c_(c) {}
    void renameSequence(const platform::PlString& oldName, const platform::PlString& newName) override {
        std::lock_guard lock(c_.playthreadLock);
        for (const platform::PlRef<FixtureCell>& f : c_.fixtureCells()) f->renameSequence(oldName, newName);
    }
    void deleteSequence(const platform::PlString& name) override {
        std::lock_guard lock(c_.playthreadLock);
        for (const platform::PlRef<FixtureCell>& f : c_.fixtureCells()) f->deleteSequence(name);
    }

private:
    PxOController& c_;
};

SequenceListProgram::SequenceListProgram(PxOController& controller)
    : target_(std::make_unique<Target>(controller)), fixtures_(std::make_unique<Fixtures>(controller)) {
    list_.setTarget(target_.get());
    list_.setFixtures({fixtures_.get()});
}

SequenceListProgram::~SequenceListProgram() = default;
