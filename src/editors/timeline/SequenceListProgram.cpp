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
    platform::PlString startupSequence() override {
        return c_.showData.isNil() ? platform::PlString() : c_.showData.stringForKey("StartupShow");
    }
    platform::UndoManager* undoManager() override { return c_.undoManager(); }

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
    // Fixture name to the fixture's cue list of the sequence.
    platform::PlDictionary cueListsOfSequence(const platform::PlString& name) override {
        platform::PlDictionary lists = platform::PlDictionary::mutableDictionary();
        std::lock_guard lock(c_.playthreadLock);
        for (const platform::PlRef<FixtureCell>& f : c_.fixtureCells()) {
            const platform::PlDictionary own = f->fixdataDictionary();
            const platform::PlObject list = own.isNil() ? platform::PlObject() : own.dictionaryForKey("CueLists").objectForKey(name);
            if (!list.isNil()) lists.setObject(list, f->fixtureName());
        }
        return lists;
    }
    void restoreSequence(const platform::PlString& name, const platform::PlDictionary& lists) override {
        if (lists.isNil()) return;
        std::lock_guard lock(c_.playthreadLock);
        for (const platform::PlRef<FixtureCell>& f : c_.fixtureCells()) {
            const platform::PlObject list = lists.objectForKey(f->fixtureName());
            const platform::PlDictionary own = f->fixdataDictionary();
            if (list.isNil() || own.isNil()) continue;
            platform::PlDictionary all = own.dictionaryForKey("CueLists");
            if (all.isNil() || !all.isMutable()) {
                all = all.isNil() ? platform::PlDictionary::mutableDictionary()
                                  : platform::PlDictionary::mutableDictionaryWithDictionary(all);
                own.setObject(all, "CueLists");
            }
            all.setObject(list, name);
            // A fixture already on the name (an alias of it is current) plays
            // what it made in the list's place meanwhile: it reads the list again.
            if (f->currentSequence().isEqualToString(name)) f->setCurrentSequence(name, true);
        }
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
