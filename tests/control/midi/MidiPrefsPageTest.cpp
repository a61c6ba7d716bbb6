// The MIDI page of the preferences window over the fake MIDI hardware: the
// pop-ups list what the scan found (and a saved device gone offline), each
// choice goes to the user defaults in its text form and on to the MIDI input,
// and the patch pop-up loads through the main controller's loader.

#include "control/midi/MIDI_Input.h"
#include "control/midi/MidiPort.h"
#include "control/midi/MidiPrefs.h"
#include "control/midi/MidiPatch.h"
#include "control/midi/MidiPrefsPage.h"
#include "platform/foundation/PlUserDefaults.h"
#include "platform/midi/FakeMidiHardware.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <deque>

using platform::PlString;

namespace {

auto defaults() {
    return platform::PlUserDefaults::standardUserDefaults();
}

class MidiPrefsPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* key : kKeys) defaults()->removeObjectForKey(key);
        hw.addSource({101, "Acme", "Faders", "Port 1"});
        hw.addSource({102, "", "", "Pads"});
        hw.addDestination({201, "Acme", "Faders", "Port 1"});
        hw.addDestination({202, "Acme", "Faders", "Port 1"});
        input = MIDI_Input::create(&hw, [this](std::function<void()> fn) { queue.push_back(std::move(fn)); },
                                   [] { return MidiPrefs::readUserDefaults(); });
        ASSERT_TRUE(input->safeStartWaitUntilDone(true));
        Run();
        MidiPrefs::installPatchLoader([this](const PlString& name, const PlString& option) {
            loads.push_back((name.isNil() ? "nil" : name.str()) + "," + (option.isNil() ? "nil" : option.str()));
        });
    }
    void TearDown() override {
        page.reset();
        MidiPrefs::installPatchLoader({});
        MIDI_Input::destroyInstance();
        for (const char* key : kKeys) defaults()->removeObjectForKey(key);
        gMidiChannelMask.store(0xFFFF);
    }
    void Run() {
        while (!queue.empty()) {
            auto fn = std::move(queue.front());
            queue.pop_front();
            fn();
        }
    }
    std::string Stored(const char* key) {
        const PlString s = defaults()->stringForKey(key);
        return s.isNil() ? "nil" : s.str();
    }
    static std::vector<std::string> Titles(const QComboBox* popUp) {
        std::vector<std::string> titles;
        for (int i = 0; i < popUp->count(); ++i) titles.push_back(popUp->itemText(i).toStdString());
        return titles;
    }

    static constexpr const char* kKeys[] = {"MIDISource", "MIDIDest", "MidiEnabled", "MidiChannelBits",
                                           "CurrentMidiPatch", "CurrentMidiPatchOption"};
    platform::FakeMidiHardware hw;
    std::deque<std::function<void()>> queue;
    MIDI_Input* input = nullptr;
    std::unique_ptr<MidiPrefsPage> page;
    std::vector<std::string> loads;
    int relaunches = 0;
};

TEST_F(MidiPrefsPageTest, PopUpsListTheScanAndChoicesAreStoredAsTheirPaths) {
    page = std::make_unique<MidiPrefsPage>([this] { ++relaunches; });
    EXPECT_EQ(Titles(page->sourcePopUp()),
              (std::vector<std::string>{"-", kMidiListenToAll, "Acme/Faders/Port 1", "Pads"}));
    // Two destinations whose titles would be the same: the second keeps its whole path.
    EXPECT_EQ(Titles(page->feedbackPopUp()),
              (std::vector<std::string>{"-", "Acme/Faders/Port 1", "Acme/Faders/Port 1/202"}));
    EXPECT_EQ(page->sourcePopUp()->currentIndex(), 0);

    page->inputDevice(2);
    EXPECT_EQ(Stored("MIDISource"), "Acme/Faders/Port 1/101");
    EXPECT_EQ(page->sourcePopUp()->currentIndex(), 2);
    page->inputDevice(1);
    EXPECT_EQ(Stored("MIDISource"), kMidiListenToAll);
    page->inputDevice(0);
    EXPECT_EQ(Stored("MIDISource"), "nil");
    page->outputFeedback(2);
    EXPECT_EQ(MidiUniqueIDFromPath(Stored("MIDIDest")), 202u);
    EXPECT_EQ(page->feedbackPopUp()->currentIndex(), 2) << "the second device of that name stays chosen";

    // A saved device the scan no longer finds stays listed, marked.
    defaults()->setObject(PlString("Gone/Box/303"), "MIDISource");
    page->updatePrefs();
    const int offline = page->sourcePopUp()->currentIndex();
    ASSERT_GT(offline, 3);
    EXPECT_EQ(page->sourcePopUp()->itemText(offline).toStdString(), "(offline?) Gone/Box");
    page->inputDevice(offline);
    EXPECT_EQ(Stored("MIDISource"), "Gone/Box/303") << "chosen again, it is stored without the mark";
}

TEST_F(MidiPrefsPageTest, EnableChannelsAndPatchGoWhereTheyBelong) {
    page = std::make_unique<MidiPrefsPage>([this] { ++relaunches; });
    EXPECT_TRUE(page->enabledCheckBox()->isChecked());
    page->midiEnabled(false);
    EXPECT_FALSE(defaults()->boolForKey("MidiEnabled"));
    EXPECT_TRUE(page->settingsBox()->isHidden());
    EXPECT_EQ(relaunches, 1) << "turning MIDI off takes effect at the next start";
    page->midiEnabled(true);
    EXPECT_EQ(relaunches, 1);
    EXPECT_FALSE(page->settingsBox()->isHidden());

    page->channelCell(0)->setChecked(false);
    page->channelCell(15)->setChecked(false);
    page->channelMatrix();
    EXPECT_EQ(defaults()->integerForKey("MidiChannelBits"), 0x7FFE);
    EXPECT_EQ(gMidiChannelMask.load(), 0x7FFE);

    page->loadMidiPatchPopup(page->patchPopUp()->findData(2));
    page->loadMidiPatchPopup(page->patchPopUp()->findData(1));
    page->loadMidiPatchPopup(page->patchPopUp()->findData(0));
    EXPECT_EQ(loads, (std::vector<std::string>{"Default,FixtureSpecific", "Default,nil", "nil,nil"}));
    // The pop-up shows what the settings say is loaded.
    defaults()->setObject(PlString("Default"), "CurrentMidiPatch");
    defaults()->setObject(PlString("FixtureSpecific"), "CurrentMidiPatchOption");
    page->updatePrefs();
    EXPECT_EQ(page->patchPopUp()->currentData().toInt(), 2);
    EXPECT_TRUE(page->table()->isEnabled());
}

// The loaded patch's table is one of the program's tables: a row under the
// pointer puts its comment on the info line, and the key comes back when the
// pointer leaves the table.
TEST_F(MidiPrefsPageTest, ARowUnderThePointerShowsItsCommentUntilThePointerLeaves) {
    class NoHost final : public MidiPatchHost {
    public:
        MidiProtocol* midiTargetForObject(const std::string&) override { return nullptr; }
        FixtureCell* fixtureWithIndexOneBased(int) override { return nullptr; }
        FixtureCell* fixtureWithName(const PlString&) override { return nullptr; }
        void showStatusText(const PlString&, FixtureStatusColor) override {}
    } host;
    platform::PlArray data = platform::PlArray::mutableArray();
    data.addObject(platform::PlDictionary::mutableDictionaryWith({{"Object", PlString("PxHotkeyMgr")},
                                                                  {"Parameter", PlString("Play")},
                                                                  {"Control", platform::PlNumber::numberWithInt(200)},
                                                                  {"Comment", PlString("Plays the show")}}));
    const platform::PlDictionary file = platform::PlDictionary::dictionaryWith(
        {{"Default", platform::PlDictionary::mutableDictionaryWith({{"PatchData", data}, {"MIDI_Patch", PlString("1")}})}});
    MidiPrefs::patchTable().loadMidiPatch("Default", "", file, nullptr, host, {}, nullptr);
    int commented = -1;
    for (std::size_t r = 0; r < MidiPrefs::patchTable().rows().size(); ++r)
        if (MidiPrefs::patchTable().hoverText(r, nullptr) == "Plays the show") commented = static_cast<int>(r);
    ASSERT_GE(commented, 0);
    defaults()->setObject(PlString("Default"), "CurrentMidiPatch");
    page = std::make_unique<MidiPrefsPage>();
    page->resize(500, 400);
    page->show();
    DTableView* table = page->table();
    ASSERT_TRUE(table->isEnabled()) << "the table stands for a loaded patch";
    ASSERT_EQ(table->model()->rowCount(), static_cast<int>(MidiPrefs::patchTable().rows().size()));
    const std::string resting = page->infoField()->text().toStdString();

    const QPoint row = table->visualRect(table->model()->index(commented, 1)).center();
    QMouseEvent move(QEvent::MouseMove, QPointF(row), table->viewport()->mapToGlobal(QPointF(row)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &move);
    EXPECT_EQ(page->infoField()->text().toStdString(), "Plays the show");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(table, &leave);
    EXPECT_EQ(page->infoField()->text().toStdString(), resting);
    MidiPrefs::patchTable().resetPatchArray();
}

} // namespace
