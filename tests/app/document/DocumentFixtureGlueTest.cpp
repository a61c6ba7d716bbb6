// The fixtures inside the running program: their cue edits are undone and
// redone by the document's undo manager, and a backup server's universe
// mirrors its primary's after each frame.

#include "app/PlaythreadTestSupport.h"
#include "app/StartupTestSupport.h"

#include "app/netdmx/NetworkController.h"
#include "app/patchops/PxServerConnections.h"
#include "app/document/PxDocument.h"
#include "app/playback/PxFixtureUndo.h"
#include "fixtures/FixtureEditTestSupport.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using fixturetest::CueOfRecords;
using platform::PlData;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlRef;
using platform::PlString;

// ---- Undo through the document's manager ------------------------------------

class DocumentUndoTest : public fixturetest::FixtureTest {
protected:
    // The rig is built after the base set-up, and only the undo entry of the installed services is
    // replaced, on a copy that is installed again. The other services stay as they were.
    void SetUp() override {
        FixtureTest::SetUp();
        rig = std::make_unique<fixturetest::EditRig>();
        FixtureEditServices edit = InstalledFixtureEditServices();
        edit.undo = &adapter;
        InstallFixtureEditServices(edit);
    }
    // The rig goes before the base is torn down, while the adapter, a member of the fixture, still
    // exists.
    void TearDown() override {
        rig.reset();
        FixtureTest::TearDown();
    }
    // The end of the operator's event: the group the edits opened closes.
    void EndOfEvent() { manager->processEndOfEvent(); }
    // Reads the cue bytes the layer's current list holds under a key. The result is nil when no
    // cue is stored there, which is how the tests tell a missing cue from a changed one.
    PlData Stored(const PlString& key) { return rig->layer()->currentCueList().dataForKey(key); }

    PlRef<PxUndoManager> manager = platform::PlMake<PxUndoManager>();
    // The lambda captures the fixture rather than the manager, so it returns whatever the manager
    // member holds at the time of the call. A derived fixture can therefore put in another manager
    // after the adapter is installed.
    PxFixtureUndo adapter{[this] { return manager.get(); }};
    std::unique_ptr<fixturetest::EditRig> rig;
};

TEST_F(DocumentUndoTest, AStoreAndAnEditAreUndoneAndRedoneByTheManager) {
    manager->enableUndoTaskCoalescing();
    FixtureCell* layer = rig->layer();
    const PlString key = TCvalToKey(TCValWithDouble(3));
    // The two cues must differ in their bytes, or the comparisons after undo and redo could not
    // tell the store from the edit.
    const PlRef<PxCueData> a = CueOfRecords(kPxFixIdLayer, {{1, 0, 10}, {5, 0, 50}});
    const PlRef<PxCueData> b = CueOfRecords(kPxFixIdLayer, {{1, 0, 99}});

    layer->setCueData(a.get(), *PxCueType::time(key), false);
    EndOfEvent();
    EXPECT_EQ(manager->undoMenuItemTitle(), "Undo Store Cue");
    layer->setCueData(b.get(), *PxCueType::time(key), true);
    EndOfEvent();
    // Keeps the bytes as the edit left them. The last redo and the undone deletion are both
    // compared with them.
    const PlData edited = PlData::dataWithData(Stored(key));
    ASSERT_FALSE(edited.isEqualToData(a->data()));
    // Each end of event closed one group, so the store and the edit are two steps, and each undo
    // below takes back exactly one.
    ASSERT_EQ(manager->undoCount(), 2u);

    ASSERT_TRUE(manager->undo());
    EXPECT_TRUE(Stored(key).isEqualToData(a->data()));
    ASSERT_TRUE(manager->undo());
    // Nothing lay under this key before the store, so undoing it must remove the cue altogether
    // and not leave an empty or older one.
    EXPECT_TRUE(Stored(key).isNil());
    EXPECT_EQ(layer->numCues(), 0);
    EXPECT_FALSE(manager->canUndo());

    ASSERT_TRUE(manager->redo());
    EXPECT_TRUE(Stored(key).isEqualToData(a->data()));
    ASSERT_TRUE(manager->redo());
    EXPECT_TRUE(Stored(key).isEqualToData(edited));
    EXPECT_FALSE(manager->canRedo());

    // A deletion is one more step, undone to the same bytes.
    layer->deleteCue(key, TimelineParam{});
    EndOfEvent();
    EXPECT_TRUE(Stored(key).isNil());
    // The deletion was made after both redos, so its undo has to bring back the edited bytes and
    // not those of the first store.
    ASSERT_TRUE(manager->undo());
    EXPECT_TRUE(Stored(key).isEqualToData(edited));
}

TEST_F(DocumentUndoTest, OneOperationOverSeveralCuesIsUndoneWhole) {
    // The document's manager coalesces: repeated steps of one cue in a group
    // collapse into the first, but the steps of other cues must all stay.
    manager->enableUndoTaskCoalescing();
    FixtureCell* layer = rig->layer();
    const PlString first = TCvalToKey(TCValWithDouble(2));
    const PlString second = TCvalToKey(TCValWithDouble(4));
    const PlRef<PxCueData> original = CueOfRecords(kPxFixIdLayer, {{1, 0, 1}});
    // This store gets a group of its own, closed by the end of the event. The undo further down
    // must stop at this value and not remove the cue.
    layer->setCueData(original.get(), *PxCueType::time(first), false);
    EndOfEvent();

    manager->beginUndoGrouping();
    // The cue is a temporary whose reference ends with the statement, so the bare pointer passed
    // here is good only during the call unless the callee takes a reference of its own.
    layer->setCueData(CueOfRecords(kPxFixIdLayer, {{1, 0, 2}}).get(), *PxCueType::time(first), false);
    // The same cue is stored twice in one group. Coalescing keeps the first step, the one that
    // leads back to the original value 1. If the later step won, an undo would stop at 2.
    layer->setCueData(CueOfRecords(kPxFixIdLayer, {{1, 0, 3}}).get(), *PxCueType::time(first), false);
    layer->setCueData(CueOfRecords(kPxFixIdLayer, {{5, 0, 7}}).get(), *PxCueType::time(second), false);
    manager->endUndoGrouping();
    ASSERT_FALSE(Stored(second).isNil());

    ASSERT_TRUE(manager->undo());
    EXPECT_TRUE(Stored(first).isEqualToData(original->data()));
    EXPECT_TRUE(Stored(second).isNil()) << "the second cue's store was dropped with the first cue's edits";
    ASSERT_TRUE(manager->redo());
    // Redo has to end at the last of the two stores, not the first. The record {1, 0, 3} reads
    // back as {1, 3}.
    EXPECT_EQ(fixturetest::RecordsOf(Stored(first)), (fixturetest::Records{{1, 3}}));
    EXPECT_FALSE(Stored(second).isNil());
}

TEST_F(DocumentUndoTest, WithoutADocumentEditsApplyAndNothingIsRecorded) {
    // Stands for a program with no document open: the adapter asks for a manager and gets null. An
    // edit must still reach the cue list, and the queries must answer false and an empty name.
    PxFixtureUndo none{[] { return static_cast<PxUndoManager*>(nullptr); }};
    FixtureEditServices edit = InstalledFixtureEditServices();
    edit.undo = &none;
    InstallFixtureEditServices(edit);
    const PlString key = TCvalToKey(TCValWithDouble(3));
    rig->layer()->setCueData(CueOfRecords(kPxFixIdLayer, {{1, 0, 10}}).get(), *PxCueType::time(key), false);
    EXPECT_FALSE(Stored(key).isNil());
    EXPECT_FALSE(none.isUndoing());
    EXPECT_EQ(none.undoActionName().length(), 0u);
    // The fixture's own manager is no longer reached through the services, so the store must leave
    // it without a step.
    EXPECT_EQ(manager->undoCount(), 0u);
}

// ---- The edited state follows the document's own undo manager --------------

class DocumentEditedTest : public DocumentUndoTest {
protected:
    void SetUp() override {
        DocumentUndoTest::SetUp();
        // The fixtures record on the document's manager, as in the program.
        manager = PlRef<PxUndoManager>(&doc.undoManager());
    }
    void TearDown() override {
        // The document belongs to the derived class and is destroyed before the base's members, so
        // the reference to its manager is dropped here first. During the rest of the tear-down the
        // adapter's lambda returns null.
        manager = nullptr;
        DocumentUndoTest::TearDown();
    }
    // As a save leaves it.
    void Saved() { doc.updateChangeCount(NSChangeCleared); }

    PxDocument doc;
};

TEST_F(DocumentEditedTest, EveryEditUndoAndRedoMarksTheShowEditedWithoutTheEditorCountingIt) {
    FixtureCell* layer = rig->layer();
    const PlString key = TCvalToKey(TCValWithDouble(3));
    const PlString later = TCvalToKey(TCValWithDouble(5));
    // The name goes into the failure trace, since every step runs through the same two checks.
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    // The order matters, as each step works on what the one before left: the cue stored at 3 is
    // edited, moved to 5 and deleted there, and the undo, redo and undo then act on that deletion.
    // A failed assertion inside a lambda leaves only the lambda, so the loop goes on.
    const std::vector<Step> steps = {
        {"a keyframe stored",
         [&] { layer->setCueData(CueOfRecords(kPxFixIdLayer, {{1, 0, 37}}).get(), *PxCueType::time(key), false); }},
        {"a value typed into it",
         [&] { layer->setCueData(CueOfRecords(kPxFixIdLayer, {{1, 0, 120}}).get(), *PxCueType::time(key), true); }},
        {"a keyframe moved", [&] { ASSERT_TRUE(layer->moveCue(key, TimelineParam{}, later)); }},
        {"a keyframe deleted", [&] { layer->deleteCue(later, TimelineParam{}); }},
        {"an undo", [&] { ASSERT_TRUE(manager->undo()); }},
        {"a redo", [&] { ASSERT_TRUE(manager->redo()); }},
        {"an undo with the redone step", [&] { ASSERT_TRUE(manager->undo()); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Clearing the count before each step makes the expected value 1 every time, for an undo
        // as well as for an edit. Without it the counts would add up and a step counted twice
        // could be hidden.
        Saved();
        step.run();
        // The change is counted when the outermost group closes, so the checks have to come after
        // the end of the event.
        EndOfEvent();
        EXPECT_TRUE(doc.isDocumentEdited());
        EXPECT_EQ(doc.changeCount(), 1) << "one step, one change";
    }
}

TEST_F(DocumentEditedTest, OnlyAnOutermostGroupThatHoldsAChangeCounts) {
    FixtureCell* layer = rig->layer();
    const PlString key = TCvalToKey(TCValWithDouble(2));
    Saved();
    // Nested groups and several cues: one change when the outermost closes.
    manager->beginUndoGrouping();
    manager->beginUndoGrouping();
    layer->setCueData(CueOfRecords(kPxFixIdLayer, {{1, 0, 2}}).get(), *PxCueType::time(key), false);
    manager->endUndoGrouping();
    // Only the inner group has closed here. The store is already recorded, but the outer group is
    // still open and may take more edits.
    EXPECT_FALSE(doc.isDocumentEdited()) << "counted before the edit was whole";
    layer->setCueData(CueOfRecords(kPxFixIdLayer, {{5, 0, 7}}).get(), *PxCueType::time(key), false);
    manager->endUndoGrouping();
    // Two stores of the same cue, one in the inner group and one directly in the outer, still make
    // a single change.
    EXPECT_EQ(doc.changeCount(), 1);

    // Groups that record nothing, and registrations while registration is
    // off, change nothing of the show's.
    Saved();
    manager->beginUndoGrouping();
    manager->beginUndoGrouping();
    manager->endUndoGrouping();
    manager->endUndoGrouping();
    manager->disableUndoRegistration();
    layer->setCueData(CueOfRecords(kPxFixIdLayer, {{1, 0, 9}}).get(), *PxCueType::time(key), false);
    // Registration comes back on before the event ends, so the end of the event runs with the
    // manager in its normal state and must still find nothing to count.
    manager->enableUndoRegistration();
    EndOfEvent();
    EXPECT_FALSE(doc.isDocumentEdited());

    // Another manager's steps are not this show's.
    PlRef<PxUndoManager> other = platform::PlMake<PxUndoManager>();
    // With grouping by event off, the explicit pair below is this manager's whole group, and no
    // end of event is needed before its undo.
    other->setGroupsByEvent(false);
    other->beginUndoGrouping();
    int target = 0;
    // The target serves only as an address to register against, and the action does nothing. A
    // registration alone is enough to make a step that can be undone.
    other->registerUndo(&target, [] {});
    other->endUndoGrouping();
    ASSERT_TRUE(other->undo());
    EXPECT_FALSE(doc.isDocumentEdited());
}

TEST_F(DocumentEditedTest, AManualChangeRecordedInTheOutermostGroupIsNotCounted) {
    FixtureCell* layer = rig->layer();
    const PlString key = TCvalToKey(TCValWithDouble(2));
    int target = 0;
    Saved();
    manager->beginUndoGrouping();
    layer->setCueData(CueOfRecords(kPxFixIdLayer, {{1, 0, 2}}).get(), *PxCueType::time(key), false);
    // The flag is set after the store is recorded but before the group closes. It is the closing
    // that looks at it, skips the count and clears it, as the two checks below show.
    doc.setIsManualChange(true);
    manager->endUndoGrouping();
    EXPECT_FALSE(doc.isDocumentEdited());
    EXPECT_FALSE(doc.isManualChange());

    // The flag covers one change only: the next group counts.
    manager->beginUndoGrouping();
    // The action is empty and no cue changes. That the count still rises shows that the recorded
    // step is what counts, not a difference in the show's data.
    manager->registerUndo(&target, [] {});
    manager->endUndoGrouping();
    EXPECT_EQ(doc.changeCount(), 1);
}

// ---- Start-up and the running show -----------------------------------------

class DocumentGlueStartupTest : public startuptest::StartupFixture {
protected:
    void TearDown() override {
        // The controller was given a bare pointer to the network controller, so it goes first,
        // while that pointer is still good.
        controller.reset();
        network.reset();
        StartupFixture::TearDown();
    }
    // Start-up with a network controller, so the fixtures get their
    // universes.
    PxOController& StartWithNetwork() {
        controller = std::make_unique<PxOController>();
        // The network controller is built on the controller's play thread queue, so the controller
        // has to exist first.
        network = std::make_unique<NetworkController>(controller->playthreadQueue);
        PxOServices services;
        services.tcInput = &timecode;
        services.NetControl = network.get();
        // The services go in before the wake-up and launch calls, so the network is already there
        // when the fixtures are built.
        controller->installServices(services);
        controller->setEnvironment(Environment());
        controller->awakeFromNib(false);
        controller->applicationWillFinishLaunching();
        controller->applicationWillUpdate();
        for (int i = 0; i < 3; ++i) controller->update();
        return *controller;
    }
    std::unique_ptr<NetworkController> network;
};

TEST_F(DocumentGlueStartupTest, StartUpInstallsTheDocumentsUndoAndTheControllerTakesItAway) {
    PxOController& c = Start();
    FixtureUndoInterface* undo = InstalledFixtureEditServices().undo;
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(c.undoManager(), nullptr);
    // The group is opened so that the action name has something to belong to. Reading the same
    // name back through the installed interface proves that it reaches this controller's manager.
    c.undoManager()->beginUndoGrouping();
    c.undoManager()->setActionName("Probe");
    EXPECT_EQ(undo->undoActionName().str(), "Probe");
    c.undoManager()->endUndoGrouping();
    controller.reset();
    // The controller must withdraw its undo service when it goes, or later fixture edits would
    // call through a dangling pointer.
    EXPECT_EQ(InstalledFixtureEditServices().undo, nullptr);
}

// A show of one server on universe 1 (its master and a layer) with a spare
// on universe 2 that backs it up.
void StoreShowWithABackup(platform::PlUserDefaults& defaults) {
    auto entry = [](const std::string& name, const char* ref, const std::string& server, const char* parent,
                    int sibling, int universe, int address) {
        PlDictionary e = PlDictionary::mutableDictionaryWith(
            {{"Name", PlString(name)},
             {"fixtureNamePrefix", PlString(server)},
             {"FixtureLibraryWithVProfilesRef", PlString(ref)},
             {"Location", PlDictionary::mutableDictionaryWith({{"Protocol", PlString("ArtNet")},
                                                               {"IP_addr", PlString("127.0.0.1")},
                                                               {"Universe", PlNumber::numberWithInt(universe)},
                                                               {"DmxAddressOneBased", PlNumber::numberWithInt(address)}})}});
        // A server passes null here and gets neither key. Its master and its layer name it as
        // parent, with sibling numbers 0 and 1.
        if (parent) {
            e.setObject(PlString(parent), "Parent");
            e.setObject(PlNumber::numberWithInt(sibling), "Sibling");
        }
        return e;
    };
    PlDictionary fixtures = PlDictionary::mutableDictionary();
    // Two servers with three entries each, a server, its master and one layer, give the six
    // fixture cells the tests expect.
    for (const auto& [server, universe] : {std::pair<std::string, int>{"Demo", 1}, {"Spare", 2}}) {
        fixtures.setObject(entry(server, ".Pexa with Layers", server, nullptr, 0, universe, 1), server);
        fixtures.setObject(entry(server + " Master", "Pexa Global Master V4", server, server.c_str(), 0, universe, 1),
                           server + " Master");
        fixtures.setObject(entry(server + " Layer 1", "Pexa Layer V4", server, server.c_str(), 1, universe, 144),
                           server + " Layer 1");
    }
    // This one key makes Spare the backup of Demo. It is written into the dictionary already held
    // by the fixtures, so it has to come after the loop that stores it.
    fixtures.dictionaryForKey("Spare").setObject(PlString("Demo"), "primaryServerName");
    PlDictionary show = PlDictionary::mutableDictionary();
    show.setObject(PlNumber::numberWithInt(kPxProfilesVersion), "kPxProfilesVersion");
    show.setObject(fixtures, "DataByFixtureName");
    defaults.setObject(show, "Data");
    defaults.synchronize();
}

// Returns a pointer the caller does not own, or null when no cell has the name. Look the cell up
// again after anything that rebuilds the fixture tree, since an earlier pointer may then be dead.
FixtureCell* CellNamed(PxOController& c, const std::string& name) {
    for (const auto& f : c.fixtureCells())
        if (f->fixtureName().str() == name) return f.get();
    return nullptr;
}

// Fills the primary layer's universe with a pattern and the backup's with
// a filler, runs three frames (on the calling thread) and says whether the
// backup's universe then holds the primary's.
bool MirrorsAfterFrames(PxOController& c, std::uint8_t seed) {
    FixtureCell* primary = CellNamed(c, "Demo Layer 1");
    FixtureCell* backup = CellNamed(c, "Spare Layer 1");
    if (!primary || !backup) return false;
    NetworkLocationInterface* from = primary->netLocation();
    NetworkLocationInterface* to = backup->netLocation();
    // Sharing one location would make the comparison pass by itself, and unequal lengths would let
    // it read past the shorter buffer, so both count as failure.
    if (!from || !to || from == to || from->bufferLength() != to->bufferLength()) return false;
    const int length = from->bufferLength();
    {
        std::lock_guard lock(c.playthreadLock);
        // The value wraps at 256: with seed 3, index 0 gives 3, index 36 gives 255 and index 37
        // gives 6. Another seed on a later call keeps an older pattern from matching.
        for (int i = 0; i < length; ++i) from->buffer()[i] = static_cast<uint8_t>(i * 7 + seed);
        std::fill_n(to->buffer(), length, uint8_t{0xAB});
    }
    // The block above has released the lock by now, so it is not held while the frames run on this
    // same thread.
    for (int i = 0; i < 3; ++i) c.playthreadFrame();
    std::lock_guard lock(c.playthreadLock);
    // The backup is compared with the primary as it stands after the frames, not with the pattern
    // written before. The second condition rejects a backup that still holds nothing but filler,
    // and also an empty buffer, for which the test for filler is true.
    return std::equal(from->buffer(), from->buffer() + length, to->buffer()) &&
           !std::all_of(to->buffer(), to->buffer() + length, [](uint8_t v) { return v == 0xAB; });
}

TEST_F(DocumentGlueStartupTest, ABackupServersUniverseMirrorsItsPrimaryAfterAFrame) {
    // The show must be in the settings before the start, because the start is what loads it.
    StoreShowWithABackup(*defaults);
    PxOController& c = StartWithNetwork();
    ASSERT_EQ(c.fixtureCells().size(), 6u) << (AlertTitles().empty() ? "" : AlertTitles().front());
    for (const auto& f : c.fixtureCells()) {
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix. All three of the spare's cells must be backups and none of the primary's.
        const bool spare = f->fixtureName().str().rfind("Spare", 0) == 0;
        EXPECT_EQ(f->isBackup(), spare) << f->fixtureName().str();
    }

    // Frames from here on run on the test's thread, in a loop of its own.
    c.stopPlaythread();
    pttest::TestClock clock;
    // The clock is declared before its scope, so the scope ends first. The new loop runs on the
    // same clock.
    platform::ScopedClock clockScope(clock);
    c.preparePlaythreadLoop(platform::RunLoop::NewThreadLoop(&clock));
    EXPECT_TRUE(MirrorsAfterFrames(c, 3));
    // A patch change rebuilds the fixture tree and the play thread's running
    // order: the backup goes on mirroring.
    c.serverConnections().updateFixtureConnections();
    EXPECT_TRUE(MirrorsAfterFrames(c, 5)) << "after the rebuild";
}

TEST_F(DocumentGlueStartupTest, ABackupGoesOnMirroringItsPrimaryWhenTheOperatorMovesThePrimary) {
    StoreShowWithABackup(*defaults);
    PxOController& c = StartWithNetwork();
    ASSERT_EQ(c.fixtureCells().size(), 6u) << (AlertTitles().empty() ? "" : AlertTitles().front());
    c.installPatchConsoleHandlers();
    // The patch dialog's reconfigure request: the primary moves to universe 3.
    PlDictionary request = PlDictionary::mutableDictionaryWith(
        {{"NotificationType", PlNumber::numberWithInt(2)},
         {"FixtureName", PlString("Demo")},
         {"Location", PlDictionary::mutableDictionaryWith({{"Protocol", PlString("ArtNet")},
                                                           {"IP_addr", PlString("127.0.0.1")},
                                                           {"Universe", PlNumber::numberWithInt(3)},
                                                           {"DmxAddressOneBased", PlNumber::numberWithInt(1)}})},
         {"NewLayerCount", PlNumber::numberWithInt(1)},
         {"NewOutputCount", PlNumber::numberWithInt(0)},
         {"NewChildCount", PlNumber::numberWithInt(2)}});
    // The handlers must already be installed for the request to be heard. It keeps one layer and
    // two children, as in the stored show, so only the universe differs.
    platform::PlNotificationCenter::defaultCenter().postNotificationName(kConsoleNotification, platform::PlObject(),
                                                                        request);
    c.update();
    ASSERT_EQ(c.pendingConsoleEvents(), 0u);
    // The request names only the server, yet its layer's entry must carry the new universe too,
    // while the backup's entry stays on universe 2.
    EXPECT_EQ(c.fixtureList.dictionaryForKey("Demo Layer 1").dictionaryForKey("Location").intForKey("Universe"), 3)
        << testing::PrintToString(AlertTitles());
    EXPECT_EQ(c.fixtureList.dictionaryForKey("Spare Layer 1").dictionaryForKey("Location").intForKey("Universe"), 2);
    FixtureCell* primary = CellNamed(c, "Demo Layer 1");
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(primary->netLocation(), nullptr);
    // The list is only the stored patch. The live cell must have moved as well, since the frames
    // below read its buffer.
    EXPECT_EQ(primary->netLocation()->universe(), 3);
    EXPECT_TRUE(CellNamed(c, "Spare Layer 1")->isBackup());

    c.stopPlaythread();
    pttest::TestClock clock;
    platform::ScopedClock clockScope(clock);
    c.preparePlaythreadLoop(platform::RunLoop::NewThreadLoop(&clock));
    EXPECT_TRUE(MirrorsAfterFrames(c, 9)) << "the backup follows its primary to its new universe";
}

} // namespace
