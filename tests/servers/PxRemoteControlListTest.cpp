// The server preference editor: an edit typed into a row is range-checked,
// commits to a media-server stand-in through the status controller and is
// read back; a value the server sent that fails its type is shown as invalid
// and never sent back; two servers compared side by side, values copied
// each way, and the reasons two servers cannot be compared.

#include "CitpTestSupport.h"
#include "PexaStandIn.h"
#include "StatusTestSupport.h"

#include "platform/foundation/PlPropertyList.h"
#include "platform/runloop/Clock.h"
#include "platform/runloop/RunLoop.h"
#include "servers/citp/CitpClient.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "servers/prefs/PexaCameraSetupView.h"
#include "servers/prefs/PxPrefEditorView.h"
#include "ui/kit/LayoutCheck.h"
#include "servers/prefs/PxPrefsLayout.h"
#include "servers/prefs/PxRemoteControlList.h"
#include "servers/status/PxO_Control_Status.h"
#include "ui/kit/UiTestKit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <QFontMetrics>

#include <gtest/gtest.h>

#include <memory>

using namespace citptest;
using platform::PlDictionary;
using platform::PlObject;
using platform::PlString;

namespace {


// The name and value of a set request (operation 20): two texts from byte 16.
std::pair<std::string, std::string> SetRequest(const std::vector<uint8_t>& b) {
    if (b.size() < 17) return {};
    const char* p = reinterpret_cast<const char*>(b.data() + 16);
    const std::string name(p, strnlen(p, b.size() - 16));
    const size_t at = 16 + name.size() + 1;
    if (at >= b.size()) return {name, ""};
    const char* v = reinterpret_cast<const char*>(b.data() + at);
    return {name, std::string(v, strnlen(v, b.size() - at))};
}

QPoint RowPoint(PxRemoteControlList& editor, const char* key, double x) {
    const QRectF r = editor.rowRect(key);
    return QPoint(static_cast<int>(x), static_cast<int>(r.center().y()));
}

class PrefsEditorWithServer : public ::testing::Test {
protected:
    PrefsEditorWithServer() : scoped_(clock_) {}
    void SetUp() override {
        const std::string why = EnterOwnNetwork();
        if (!why.empty()) GTEST_SKIP() << "needs a network namespace of its own: " << why;
        pxprefs::useLayout(false);
        client_ = std::make_unique<CitpClient>(citpHost_);
        host_ = std::make_unique<statustest::CitpClientStatusHost>(*client_);
        status_ = std::make_unique<PxO_Control_Status>(*host_, false);
        status_->setupRemoteNotificationHandler();
        citpHost_.forward = status_.get();
        server_ = std::make_unique<standin::PexaStandIn>();
        ASSERT_TRUE(server_->ok());
        server_->prefTypes = {{"DMX_Univ", "int"}, {"DMX_Protocol", "int"}, {"alias", "str"}};
        server_->prefs["DMX_Protocol"] = "zero";
        server_->prefExtras["DMX_Univ"] = "<key>_rng</key><string>{1, 10}</string><key>_group</key>"
                                          "<string>Network</string><key>_dflt</key><string>1</string>";
        server_->prefExtras["DMX_Protocol"] = "<key>_group</key><string>Network</string>";
    }
    void TearDown() override {
        editor_.reset();
        citpHost_.forward = nullptr;
        status_.reset();
        host_.reset();
        client_.reset();
    }
    void Exchange() {
        server_->Pump();
        platform::RunLoop::Main().RunFor(std::chrono::milliseconds(2), false);
    }
    void Tick() {
        clock_.Advance(std::chrono::nanoseconds(33'333'333));
        if (++ticks_ % 15 == 0) server_->Announce();
        status_->timerProc();
        Exchange();
    }
    PexaObject* Server() { return status_->pexaObjectForName("PexaStandIn"); }

    platform::ManualClock clock_;
    platform::ScopedClock scoped_;
    FakeCitpHost citpHost_;
    std::unique_ptr<CitpClient> client_;
    std::unique_ptr<statustest::CitpClientStatusHost> host_;
    std::unique_ptr<PxO_Control_Status> status_;
    std::unique_ptr<standin::PexaStandIn> server_;
    std::unique_ptr<PxRemoteControlList> editor_;
    int ticks_ = 0;
};

} // namespace

TEST_F(PrefsEditorWithServer, AnEditIsCheckedCommittedToTheServerAndReadBack) {
    server_->Announce();
    ASSERT_TRUE(RunMainLoopUntil([&] { return Server() != nullptr; }));
    for (int i = 0; i < 12; ++i) Tick();
    ASSERT_EQ(Server()->prefsDict().count(), 3u);

    editor_.reset(PxRemoteControlList::create(status_.get()));
    editor_->resize(701, 400);
    editor_->setFixtureName("PexaStandIn");
    editor_->updateFromServers();
    ASSERT_EQ(editor_->serverStatus(), "") << "a current server of version 4.2 with preferences";
    EXPECT_TRUE(editor_->dictionary().isIdenticalTo(Server()->prefsDict()));
    const QImage shot = uitest::GrabAndSave(*editor_, "server_prefs_editor");
    EXPECT_EQ(shot.width(), 701);
    // The stand-in's DMX_Protocol does not fit its layout: "invalid value"
    // reads whole in red on its row, not cut down to its last letters.
    int redLeft = shot.width(), redRight = -1;
    for (int y = 52 + 25 + 4; y < 52 + 25 + 21; ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = uitest::PixelAt(shot, x, y);
            if (c.red() > 150 && c.green() < 140 && c.blue() < 140) {
                redLeft = std::min(redLeft, x);
                redRight = std::max(redRight, x);
            }
        }
    ASSERT_GE(redRight, 0) << "no red text on the DMX_Protocol row";
    // The group's title over it ("Network", large and bold) reads at 3:1 at
    // least on its row.
    const QColor titleRow = uitest::PixelAt(shot, 300, 52 + 12);
    double title = 1;
    for (int y = 52 + 2; y < 52 + 22; ++y)
        for (int x = 24; x < 130; ++x) title = std::max(title, uitest::ContrastRatio(uitest::PixelAt(shot, x, y), titleRow));
    EXPECT_GE(title, 3.0) << "the group title on " << titleRow.name().toStdString();
    EXPECT_GE(redRight - redLeft + 1, QFontMetrics(editor_->font()).horizontalAdvance("invalid value") * 3 / 4)
        << "the red text spans " << redLeft << " to " << redRight;
    // Rows under the two title lines: header, DMX_Protocol, DMX_Univ (its value on black), alias.
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(shot, 350, 52 + 50 + 12), Qt::black, 8));
    EXPECT_FALSE(uitest::ColorsNear(uitest::PixelAt(shot, 350, 52 + 50 + 12), uitest::PixelAt(shot, 350, 52 + 200), 8));

    // Typed into the row's field: out of range is refused and nothing is sent.
    server_->clearRequests();
    editor_->show();
    QTest::mouseClick(editor_->view(), Qt::LeftButton, {}, RowPoint(*editor_, "DMX_Univ", 360));
    ASSERT_TRUE(editor_->inlineTextField()->isVisible());
    editor_->inlineTextField()->setText("11");
    QTest::keyClick(editor_->inlineTextField(), Qt::Key_Return);
    Exchange();
    EXPECT_EQ(editor_->lastRefusal(), "New value 11 out of range.\nMinimum is 1, Maximum is 10");
    EXPECT_EQ(server_->count(20), 0);
    EXPECT_EQ(server_->prefs["DMX_Univ"], "5");

    QTest::mouseClick(editor_->view(), Qt::LeftButton, {}, RowPoint(*editor_, "DMX_Univ", 360));
    editor_->inlineTextField()->setText("7");
    QTest::keyClick(editor_->inlineTextField(), Qt::Key_Return);
    const PlDictionary entry = editor_->dictionary().dictionaryForKey("DMX_Univ");
    EXPECT_EQ(entry.stringForKey("_value").str(), "7") << "shown at once, before the server answers";
    Exchange();
    EXPECT_EQ(server_->prefs["DMX_Univ"], "7");

    // The server's own change is read back into the shown entry.
    server_->prefs["DMX_Univ"] = "8";
    editor_->refreshPref("DMX_Univ");
    ASSERT_TRUE(RunMainLoopUntil([&] {
        Exchange();
        return entry.stringForKey("_value").str() == "8";
    }));

    // A value of the wrong kind from the server is shown as invalid and never sent back.
    const PlDictionary bad = editor_->dictionary().dictionaryForKey("DMX_Protocol");
    EXPECT_EQ(pxprefs::displayText(bad).str(), pxprefs::kInvalidValueText);
    server_->clearRequests();
    editor_->setNewPrefValue(bad.objectForKey("_value"), "DMX_Protocol");
    Exchange();
    EXPECT_EQ(server_->count(20), 0);
    EXPECT_EQ(server_->prefs["DMX_Protocol"], "zero");

    // Search selects the next matching entry.
    editor_->search("protocol");
    EXPECT_EQ(editor_->selectedPrefName().str(), "DMX_Protocol");
    EXPECT_EQ(editor_->searchMatchRows().size(), 1u);
}

namespace {

// Two servers the controller knows, with their preference lists as text.
class CompareTest : public ::testing::Test {
protected:
    void SetUp() override {
        pxprefs::useLayout(false);
        status_ = std::make_unique<PxO_Control_Status>(host_, false);
        status_->setupRemoteNotificationHandler();
        left_ = Add("Left", 0x0A000002, kLeftPrefs);
        right_ = Add("Right", 0x0A000003, kRightPrefs);
        editor_.reset(PxRemoteControlList::create(status_.get()));
        editor_->resize(940, 300);
        editor_->setFixtureName("Left");
        editor_->updateFromServers();
    }
    void TearDown() override {
        editor_.reset();
        status_.reset();
    }
    PexaObject* Add(const char* name, uint32_t address, const char* prefs) {
        PexaObject* p = status_->addPexaForName(name);
        p->setAddress(address);
        p->setGeneralStatus(statustest::Status(4, 2, 3));
        p->setGeneralStatusArrived(platform::CurrentAbsoluteTime());
        p->setPrefsDict(Prefs(prefs));
        return p;
    }
    static PlDictionary Prefs(const std::string& text) {
        return PlDictionary::cast(platform::PlPropertyList::propertyListWithBytes(
            text.data(), text.size(), platform::PlMutability::MutableContainersAndLeaves));
    }
    std::vector<std::pair<std::string, std::string>> Sets(uint32_t address) const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& s : host_.sent)
            if (s.operation() == 20 && s.address == address) out.push_back(SetRequest(s.bytes));
        return out;
    }
    std::string Value(PexaObject* p, const char* key) const {
        return p->prefsDict().dictionaryForKey(key).objectForKey("_value").description().str();
    }

    static constexpr const char* kLeftPrefs =
        "{univ = {_type = int; _group = Network; _idx = 1; _alias = Universe; _value = 5;};"
        " live = {_type = bool; _group = Network; _idx = 2; _alias = Live; _value = 1;};"
        " name = {_type = str; _group = Identity; _alias = Name; _value = Stage;};"
        " files = {_type = s_array; _group = Core; _alias = Files; _value = (a, b);};}";
    static constexpr const char* kRightPrefs =
        "{univ = {_type = int; _group = Network; _idx = 1; _alias = Universe; _value = 9;};"
        " live = {_type = bool; _group = Network; _idx = 2; _alias = Live; _value = 1;};"
        " name = {_type = str; _group = Identity; _alias = Name; _value = Back;};"
        " files = {_type = s_array; _group = Core; _alias = Files; _value = \"(broken\";};}";

    statustest::FakeStatusHost host_;
    std::unique_ptr<PxO_Control_Status> status_;
    PexaObject* left_ = nullptr;
    PexaObject* right_ = nullptr;
    std::unique_ptr<PxRemoteControlList> editor_;
};

} // namespace

TEST_F(CompareTest, ValuesAreCopiedEachWayAndOnlyWhereTheyDiffer) {
    editor_->startComparing("Right");
    ASSERT_TRUE(PxRemoteControlList::sIsComparingNow());
    PxRemoteControlList* right = editor_->rightServerComparison();
    EXPECT_EQ(right->serverStatus(), "");
    EXPECT_TRUE(editor_->canCopyLeftSideToRightSide("univ"));
    EXPECT_FALSE(editor_->canCopyLeftSideToRightSide("live")) << "equal under the bool rule";
    EXPECT_FALSE(editor_->canCopyLeftSideToRightSide("files")) << "the right value fails its type";
    EXPECT_FALSE(editor_->canCopyLeftSideToRightSide("Network")) << "a header";
    const QImage shot = uitest::GrabAndSave(*editor_, "server_prefs_compare");
    EXPECT_EQ(shot.width(), 940);

    // A press and release on the "apply→" button of the univ row copies left to right.
    editor_->show();
    PxCopyingControls* strip = editor_->copyingControls();
    const QPoint inRight(static_cast<int>(strip->copyToRightRect.center().x()),
                         static_cast<int>(editor_->rowRect("univ").center().y()));
    QTest::mouseClick(strip, Qt::LeftButton, {}, inRight);
    EXPECT_EQ(Sets(0x0A000003), (std::vector<std::pair<std::string, std::string>>{{"univ", "5"}}));
    EXPECT_TRUE(Sets(0x0A000002).empty());
    EXPECT_EQ(Value(right_, "univ"), "5");
    EXPECT_EQ(Value(left_, "univ"), "5");

    // Pressed on one button and released on the other: nothing.
    const QPoint inLeft(static_cast<int>(strip->copyToLeftRect.center().x()),
                        static_cast<int>(editor_->rowRect("name").center().y()));
    QTest::mousePress(strip, Qt::LeftButton, {}, inLeft);
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(static_cast<int>(strip->copyToRightRect.center().x()), inLeft.y()));
    EXPECT_TRUE(Sets(0x0A000002).empty());
    QTest::mouseClick(strip, Qt::LeftButton, {}, inLeft);
    EXPECT_EQ(Sets(0x0A000002), (std::vector<std::pair<std::string, std::string>>{{"name", "Back"}}));
    EXPECT_EQ(Value(left_, "name"), "Back");
    EXPECT_EQ(Value(right_, "name"), "Back");
    EXPECT_EQ(Value(right_, "files"), "(broken") << "an unsound value is never sent anywhere";

    editor_->stopComparing();
    EXPECT_FALSE(PxRemoteControlList::sIsComparingNow());
}

TEST_F(CompareTest, ServersThatCannotBeComparedSayWhy) {
    struct Case {
        int major, minor;
        const char* extra; // a further preference on the right
        const char* message;
    } cases[] = {
        {4, 1, nullptr, "Cannot Compare!\nPexa Version Mismatch\nleft\t\tv4.2\nright\tv4.1"},
        {3, 9, nullptr, "Pexa Version 3.9 too old\n(must be at least 4.0)"},
        {4, 2, "zzz", "(first mismatched ID 'zzz')"},
    };
    for (const Case& c : cases) {
        right_->setGeneralStatus(statustest::Status(c.major, c.minor, 3));
        PlDictionary prefs = Prefs(kRightPrefs);
        if (c.extra)
            prefs.setObject(PlDictionary::mutableDictionaryWith({{"_type", PlString("str")}, {"_value", PlString("x")}}),
                            c.extra);
        right_->setPrefsDict(prefs);
        right_->addChanges(kPexaChangedPrefs);
        editor_->startComparing("Right");
        editor_->updateFromServers();
        const std::string m = editor_->rightServerComparison()->serverStatus();
        EXPECT_NE(m.find(c.message), std::string::npos) << m;
        EXPECT_TRUE(editor_->rightServerComparison()->cannotCompareOrEdit());
        EXPECT_FALSE(editor_->canCopyLeftSideToRightSide("univ"));
    }
    editor_->setFixtureName("Right");
    EXPECT_FALSE(PxRemoteControlList::sIsComparingNow()) << "showing the compared server on the left ends comparing";
}

namespace {

// A preference value as the server answers a get request (operation 19).
std::vector<uint8_t> PrefValueMessage(const std::string& name, const std::string& value) {
    std::vector<uint8_t> b = {0, 14, 'P', 'x', 'O', 'S', 't', 'a', 't', 0, 0, 19, 0, 0, 0, 0};
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    b.insert(b.end(), value.begin(), value.end());
    b.push_back(0);
    return b;
}

} // namespace

// A list whose value has not come from the server yet is not taken for an
// empty one: nothing can be added to it or committed, it stays unfetched,
// and the editor shows the server's list when it arrives, so that an added
// item goes out with the server's items.
TEST_F(CompareTest, AListNotYetFetchedIsNeverSentEmptyAndItsEditorTakesTheServersAnswer) {
    status_->updateAddresses();
    const PlDictionary prefs = Prefs(
        "{cues = {_type = s_array; _group = Core; _alias = Cues;};"
        " rects = {_type = s_array; _editor = alignment_rects; _group = Core; _alias = Rects; _value = \"(oops\";};}");
    left_->setPrefsDict(prefs);
    left_->addChanges(kPexaChangedPrefs);
    editor_->updateFromServers();
    ASSERT_EQ(editor_->serverStatus(), "");

    for (const char* key : {"cues", "rects"}) {
        SCOPED_TRACE(key);
        const std::string before = prefs.dictionaryForKey(key).objectForKey("_value").description().str();
        editor_->selectPref(key);
        ASSERT_NE(editor_->editorView(), nullptr);
        EXPECT_EQ(prefs.dictionaryForKey(key).objectForKey("_value").description().str(), before)
            << "left as the server gave it";
        EXPECT_FALSE(editor_->editorView()->commitButton()->isEnabled());
        EXPECT_FALSE(editor_->editorView()->addRemoveControl()->isEnabled());
        EXPECT_EQ(editor_->editorView()->addOrRemoveEditItem(1), -1);
        host_.sent.clear();
        editor_->editorView()->commitEditValues();
        EXPECT_EQ(host_.count(20), 0) << "no list goes to the server";
    }
    EXPECT_FALSE(prefs.dictionaryForKey("cues").containsKey("_value"));

    // The server's answer: the editor shows its three items, and one added
    // goes out with them.
    editor_->selectPref("cues");
    const std::vector<uint8_t> answer = PrefValueMessage("cues", "(x, y, z)");
    status_->handleMessage(answer.data(), false, 0x0A000002, "eth0", answer.size());
    editor_->updateFromServers();
    PxPrefEditorView* view = editor_->editorView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->itemPopUp()->count(), 3);
    EXPECT_TRUE(view->commitButton()->isEnabled());
    EXPECT_EQ(view->addOrRemoveEditItem(1), 3);
    host_.sent.clear();
    view->commitEditValues();
    const auto sets = Sets(0x0A000002);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].first, "cues");
    for (const char* item : {"x", "y", "z"}) EXPECT_NE(sets[0].second.find(item), std::string::npos) << sets[0].second;
}

// Rows are as tall as the editor their entry is edited in, each starting
// where the one above ends, and the shown editor lies inside its own row,
// also for the last row of the list.
TEST_F(CompareTest, RowsTakeTheHeightOfTheirEditorAndItsViewStaysInIt) {
    const PlDictionary prefs = Prefs(
        "{a_fx = {_type = str; _editor = effect; _group = Core; _idx = 1; _alias = Effect; _value = \"1,2,3,4,5\";};"
        " b_list = {_type = s_array; _group = Core; _idx = 2; _alias = Files; _value = (a);};"
        " c_rects = {_type = s_array; _editor = alignment_rects; _group = Core; _idx = 3; _alias = Rects; _value = ();};"
        " d_plain = {_type = int; _group = Core; _idx = 4; _alias = Plain; _value = 1;};"
        " e_cam = {_type = dict; _editor = camera_settings; _group = Core; _idx = 5; _alias = Camera; _value = {};};}");
    left_->setPrefsDict(prefs);
    left_->addChanges(kPexaChangedPrefs);
    editor_->updateFromServers();
    const struct {
        const char* key;
        double height;
    } rows[] = {{"a_fx", 36}, {"b_list", 96}, {"c_rects", 96}, {"d_plain", 25}, {"e_cam", 230}};
    double top = editor_->rowRect("Core").bottom();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        const QRectF r = editor_->rowRect(row.key);
        EXPECT_EQ(r.top(), top);
        EXPECT_EQ(r.height(), row.height);
        top = r.bottom();
        if (row.height == 25) continue;
        editor_->selectPref(row.key);
        QWidget* shown = editor_->editorView() ? static_cast<QWidget*>(editor_->editorView())
                                               : static_cast<QWidget*>(editor_->cameraView());
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(r.contains(QRectF(shown->geometry()))) << "row " << r.top() << "+" << r.height();
        EXPECT_LE(shown->geometry().bottom(), editor_->view()->height());
        EXPECT_EQ(editor_->prefAtLocation(QPointF(10, r.bottom() - 1)).str(), row.key);
    }
}

// The compare pop-up: a server shown on the left is never offered (also
// under its default prefix), never compared with itself when it was the
// one compared before, and the compare button brings the list up to date.
TEST_F(CompareTest, AServerIsNeverComparedWithItselfAndTheListFollowsTheServers) {
    editor_->startComparing("Right");
    ASSERT_TRUE(PxRemoteControlList::sIsComparingNow());
    editor_->setFixtureName("Right");
    EXPECT_FALSE(PxRemoteControlList::sIsComparingNow());
    status_->addPexaForName("Third"); // the server list changed
    editor_->updateFromServers();
    EXPECT_FALSE(PxRemoteControlList::sIsComparingNow()) << "B is not compared with B";
    editor_->startComparing("Right");
    EXPECT_FALSE(PxRemoteControlList::sIsComparingNow());

    // Back on the left server, the remembered one is taken up again.
    editor_->setFixtureName("Left");
    status_->addPexaForName("Fourth");
    editor_->updateFromServers();
    EXPECT_TRUE(PxRemoteControlList::sIsComparingNow());
    EXPECT_EQ(editor_->compareToPexaName().str(), "Right");
    editor_->stopComparing();

    // Servers heard since: the compare button's refresh lists them; the one
    // named like the shown server under the default prefix is left out, and
    // one silent for 5 s says so.
    for (const auto& [name, address] : {std::pair<const char*, uint32_t>{"Pexa on Left", 0x0A000009},
                                        std::pair<const char*, uint32_t>{"Pexa Quiet", 0x0A00000A}}) {
        const Bytes presence = PLoc(6000, "MediaServer", name, "Running");
        status_->handleMessage(presence.data(), false, address, nullptr, presence.size());
    }
    editor_->compareButtonClicked(true);
    std::vector<std::string> titles;
    for (int i = 0; i < editor_->comparePopup()->count(); ++i)
        titles.push_back(editor_->comparePopup()->itemText(i).toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Compare to Other Pexa...", "None", "Pexa Quiet (App Running?)"}));
    EXPECT_TRUE(PxRemoteControlList::pexaNameMatchesMenuItemTitle("Pexa Quiet", "Pexa Quiet (App Running?)"));
    EXPECT_FALSE(PxRemoteControlList::pexaNameMatchesMenuItemTitle("Pexa Quiet", "Pexa Quieter"));
}

// A stale-value notice from a server: the selected entry of that tracker
// type is asked for at once, one out of sight is marked to be fetched when
// next seen, and an entry of another type is left alone.
TEST_F(CompareTest, AStaleValueNoticeRefreshesTheEntriesOfItsType) {
    status_->updateAddresses();
    const PlDictionary prefs = Prefs(
        "{univ = {_type = int; _group = Network; _idx = 1; _value = 5; _pref_incr_t = 3;};"
        " name = {_type = str; _group = Network; _idx = 2; _value = Stage; _pref_incr_t = 3; visible = 0;};"
        " live = {_type = bool; _group = Network; _idx = 3; _value = 1; _pref_incr_t = a; visible = 0;};}");
    left_->setPrefsDict(prefs);
    left_->addChanges(kPexaChangedPrefs);
    editor_->updateFromServers();
    editor_->selectPref("univ");
    host_.sent.clear();
    platform::PlNotificationCenter::defaultCenter().postNotificationName(
        "kPexaPref_IncrNotification", PlObject(),
        PlDictionary::dictionaryWith({{"type", platform::PlNumber::numberWithInt(3)}}));
    ASSERT_EQ(host_.count(18), 1);
    const auto& get = host_.sent.front();
    EXPECT_EQ(get.address, 0x0A000002u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(get.bytes.data() + 16)), "univ");
    EXPECT_EQ(prefs.dictionaryForKey("name").stringForKey("_needs_refresh").str(), "1");
    EXPECT_FALSE(prefs.dictionaryForKey("live").containsKey("_needs_refresh"));
}
