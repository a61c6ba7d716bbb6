#pragma once

// A fake host for the palette store: fixtures that record what they were
// asked, a real undo manager, scripted alert answers and a main-thread
// queue the test drains itself.

#include "editors/palettes/PxPaletteShowData.h"
#include "platform/undo/UndoManager.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace palettetest {

struct FakeFixture : PxPaletteFixture {
    FakeFixture(std::string n, uint16_t type) : name(std::move(n)), type(type) {}
    std::string name;
    uint16_t type;
    bool parent = false;
    std::set<uint16_t> presets;
    std::vector<std::string> calls;

    platform::PlString fixtureName() override { return name; }
    uint16_t pxFixId() override { return type; }
    bool isParent() override { return parent; }
    bool hasPreset(uint16_t p) override { return presets.count(p) != 0; }
    void recallPreset(int preset, int pbmode, const DFuncFilter* filter) override {
        calls.push_back("recallPreset " + std::to_string(preset) + " mode " + std::to_string(pbmode) +
                        (filter ? " filtered" : ""));
    }
    void recallPaletteItem(const platform::PlDictionary&, const platform::PlString& cueValName, int pbmode) override {
        calls.push_back("recallPaletteItem '" + (cueValName.isNil() ? std::string() : cueValName.str()) + "' mode " +
                        std::to_string(pbmode));
    }
    void deletePreset(const platform::PlString& key) override {
        calls.push_back("deletePreset " + key.str());
        presets.erase(static_cast<uint16_t>(std::stoi(key.str())));
    }
    void copyPreset(int from, int to, bool merge) override {
        calls.push_back("copyPreset " + std::to_string(from) + " " + std::to_string(to) + (merge ? " merge" : ""));
        presets.insert(static_cast<uint16_t>(to));
    }
};

struct FakeHost : PxPaletteHost {
    // The undo manager groups by event as the document's does; the test
    // ends each operator event itself (endEvent).
    FakeHost() : undo(platform::PlMake<platform::UndoManager>()) {
        undo->setEventEndScheduler([](std::function<void()>) {});
    }
    void endEvent() { undo->processEndOfEvent(); }

    std::vector<std::shared_ptr<FakeFixture>> fixtures;
    std::vector<std::shared_ptr<FakeFixture>> selection;
    platform::PlRef<platform::UndoManager> undo;
    int edited = 0;
    platform::PlDictionary showDataPalettes;
    platform::PlDictionary library;
    std::set<int> usedScenes;
    bool guardRefuses = false;
    std::vector<std::string> log; // edits, alerts, groups, warnings
    std::deque<int> answers;      // scripted alert buttons (0 when none left)
    std::deque<std::function<void()>> mainThread;
    int oscWaiting = 0;

    std::shared_ptr<FakeFixture> add(std::string name, uint16_t type) {
        fixtures.push_back(std::make_shared<FakeFixture>(std::move(name), type));
        return fixtures.back();
    }
    std::vector<PxPaletteFixtureRef> selectedFixtures() override { return {selection.begin(), selection.end()}; }
    std::vector<PxPaletteFixtureRef> presetFixtures() override { return {fixtures.begin(), fixtures.end()}; }
    PxPaletteFixtureRef fixtureWithName(const platform::PlString& name) override {
        for (auto& f : fixtures)
            if (f->name == name.str()) return f;
        return nullptr;
    }
    void selectGroup(const std::vector<PxPaletteFixtureRef>& group, int id, bool pileOn) override {
        std::string line = "selectGroup " + std::to_string(id) + (pileOn ? " pile" : "");
        for (auto& f : group) line += " " + f->fixtureName().str();
        log.push_back(line);
    }
    platform::UndoManager* undoManager() override { return undo.get(); }
    void applyEdits(const platform::PlString& name, const std::function<void()>& block) override {
        log.push_back("edit " + name.str());
        undo->beginUndoGrouping();
        block();
        // As the edit lock does: the apply names the step.
        undo->setActionName(name.str());
        undo->endUndoGrouping();
    }
    void markDocumentEdited() override { ++edited; }
    void setPalettesShowData(const platform::PlDictionary& store) override { showDataPalettes = store; }
    platform::PlDictionary defaultLibrary() override {
        return library.isNil() ? platform::PlDictionary() : platform::PlDictionary::cast(library.deepMutableCopy());
    }
    std::set<int> scenesUsingPreset(uint16_t) override { return usedScenes; }
    bool warnIfPresetUsed(uint16_t preset, const std::vector<PxPaletteFixtureRef>* list) override {
        log.push_back("warn " + std::to_string(preset) + (list ? " selected" : " all"));
        return guardRefuses;
    }
    int runAlert(const platform::PlString& title, const platform::PlString& text,
                 const std::vector<platform::PlString>&) override {
        log.push_back("alert " + title.str() + ": " + text.str());
        if (answers.empty()) return 0;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    void performOnMainThread(std::function<void()> work) override { mainThread.push_back(std::move(work)); }
    void oscWaitIncrement() override { ++oscWaiting; }
    void oscWaitDecrement() override { --oscWaiting; }
    void drainMainThread() {
        while (!mainThread.empty()) {
            auto w = std::move(mainThread.front());
            mainThread.pop_front();
            w();
        }
    }
};

} // namespace palettetest
