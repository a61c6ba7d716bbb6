// The cue inspector over packed cue data: the table it builds, its texts,
// and what its commits store in the palette store.

#include "editors/keyframes/CueInspector.h"

#include "fixtures/CueRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

using platform::PlData;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

namespace {

// Both bytes of this number matter: 9187 is 0x23E3, so a cue's header carries 0xE3 and then 0x23.
// The tests expect data with this number to give the inspector's window the title "Inspector:
// Layer".
constexpr int kLayer = 9187;

// One record: identifier, value type, class and the bytes from the value word on.
struct Rec {
    // ident and type end up in one 16-bit word, type in the low five bits. Keep type below 32 and
    // ident below 2048, or the two run into each other or lose bits.
    int ident, type, cls;
    std::vector<uint8_t> tail;
};

// Low byte first, the order in which the records' words are laid down here: 0x0203 becomes the
// bytes 3 and 2.
std::vector<uint8_t> Word(uint16_t w) { return {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)}; }

// Lays out a total length and the layer's number, then the records, then four zero bytes. One
// record with a single value word gives 4 + 10 + 4 = 18 bytes, and 18 is what the first word
// holds. Records keep the order given, with no sorting and no check for repeated identifiers.
PlData Cue(const std::vector<Rec>& records) {
    std::vector<uint8_t> b = {0, 0, static_cast<uint8_t>(kLayer & 0xFF), static_cast<uint8_t>(kLayer >> 8)};
    for (const Rec& r : records) {
        const std::size_t length = 8 + r.tail.size();
        // The shift binds tighter than the bar, so identifier 2 of type 10 packs as 2 * 32 + 10 =
        // 74. The fourth header word is left zero.
        for (auto w : {static_cast<uint16_t>(length), static_cast<uint16_t>(r.ident << 5 | r.type),
                       static_cast<uint16_t>(r.cls), static_cast<uint16_t>(0)}) {
            const auto bytes = Word(w);
            b.insert(b.end(), bytes.begin(), bytes.end());
        }
        b.insert(b.end(), r.tail.begin(), r.tail.end());
    }
    b.insert(b.end(), {0, 0, 0, 0});
    const uint16_t total = static_cast<uint16_t>(b.size());
    // Filled in last, because the total counts the trailer and the two placeholder bytes it
    // replaces. Bytes added after this point would leave the length stale.
    std::memcpy(b.data(), &total, 2);
    return PlData::dataWithBytes(b.data(), b.size());
}

// Gives the inspector an environment made of plain members: profiles are looked up in a map,
// commits pile up in `stored` and questions in `questions`. Tests drive it with show() and then
// read those lists.
class CueInspectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        CueInspector::resetForTests();
        // Identifier 9 has no entry, and the tests use it for the record that gets no line. The
        // three types here give three ways to show a value: a number, a library and file pair, and
        // a text.
        profiles[1] = PlDictionary::dictionaryWith({{"ID", PlNumber::numberWithInt(1)}, {"Name", PlString("Opacity")}, {"Type", PlNumber::numberWithInt(1)}});
        profiles[2] = PlDictionary::dictionaryWith({{"ID", PlNumber::numberWithInt(2)}, {"Name", PlString("Library")}, {"Type", PlNumber::numberWithInt(10)}});
        profiles[8] = PlDictionary::dictionaryWith({{"ID", PlNumber::numberWithInt(8)}, {"Name", PlString("Caption")}, {"Type", PlNumber::numberWithInt(15)}});
        CueInspector::Environment env;
        env.profileEntry = [this](int ident, int) {
            auto it = profiles.find(ident);
            return it == profiles.end() ? PlDictionary() : it->second;
        };
        // A deep copy is kept, so an entry recorded by one commit can't change when the inspector
        // goes on editing its item. The checks on stored.front() after many commits depend on it.
        env.store = [this](const PlDictionary& item, int id, int cls) { stored.push_back({item.deepMutableCopy().asDictionary(), id, cls}); };
        env.storedItem = [](int, int) { return PlDictionary(); };
        env.confirmRemoval = [this](const std::string& message, bool* suppress) {
            questions.push_back(message);
            *suppress = tickSuppress;
            return answerOK;
        };
        inspector = std::make_unique<CueInspector>(env);
    }
    // Sends palette item 42 as a forced notification, which is what brings the inspector up. Each
    // title line ends in a return, so the default title is Red, Wash and an empty third line.
    void show(const PlData& cue, const std::string& title = "Red\rWash\r\r", bool autoTitle = false) {
        PlDictionary item = PlDictionary::mutableDictionaryWith({{"SingleCueData", cue}, {"Title", PlString(title)}});
        if (autoTitle) item.setObject(PlNumber::numberWithInt(1), "DoAutoTitle");
        inspector->handleNotification(PlDictionary::dictionaryWith({{"CueInfo", item},
                                                                    {"paletteClass", PlNumber::numberWithInt(CueInspector::kPalette)},
                                                                    {"paletteItemID", PlNumber::numberWithInt(42)},
                                                                    {"Force", PlNumber::numberWithInt(1)}}));
    }
    struct Stored {
        PlDictionary item;
        int id, cls;
    };
    // ident to value word of a stored cue.
    static std::vector<std::pair<int, int>> Records(const PlData& cue) {
        std::vector<std::pair<int, int>> out;
        // The walker is handed a pointer into the cue's bytes, so the cue has to outlive the loop.
        // Pairs come out in stored order, and a test comparing them checks the order too.
        CueRecordWalker walk(cue.bytes(), cue.length());
        while (const uint8_t* r = walk.next()) out.emplace_back(CueRecordControlIdent(r), CueRecordValueWord(r));
        return out;
    }

    std::map<int, PlDictionary> profiles;
    std::vector<Stored> stored;
    std::vector<std::string> questions;
    bool answerOK = true, tickSuppress = false;
    // Declared last, so it is destroyed first: its environment's callbacks reach into the members
    // above it.
    std::unique_ptr<CueInspector> inspector;
};

TEST_F(CueInspectorTest, TableFromPackedCueDataReadsEachTypeWithinItsRecord) {
    const std::vector<uint8_t> text = {'H', 'e', 'l', 'l', 'o'}; // no terminator inside the record
    // The library word 0x0203 shows as 002,003, high byte first and each half padded to three
    // digits. The caption's record ends right after the o, so a reader that ran on to a zero byte
    // would take in the next record's length byte.
    show(Cue({{1, 1, 0, Word(200)}, {2, 10, 0, Word(0x0203)}, {8, 15, 0, text}, {9, 1, 0, Word(5)}}));
    ASSERT_EQ(inspector->numberOfRows(), 3) << "a record without a profile entry has no line";
    EXPECT_EQ(inspector->windowTitle(), "Inspector: Layer");
    EXPECT_EQ(inspector->helpText(), "Palette 42 Label:");
    struct Case {
        const char* name;
        const char* value;
    } cases[] = {{"Opacity", "200"}, {"Library", "002,003"}, {"Caption", "Hello"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(inspector->row(i).stringForKey("Name").str(), cases[i].name);
        EXPECT_EQ(inspector->row(i).stringForKey("Value").str(), cases[i].value);
        EXPECT_EQ(inspector->row(i).stringForKey("Time").str(), "0.00");
    }
    EXPECT_EQ(inspector->titleLine(0), "Red");
    EXPECT_EQ(inspector->titleLine(1), "Wash");
}

TEST_F(CueInspectorTest, MalformedCueDataShowsAnEmptyTable) {
    const PlData good = Cue({{1, 1, 0, Word(200)}});
    std::vector<uint8_t> wrongLength(good.bytes(), good.bytes() + good.length());
    wrongLength[0] = static_cast<uint8_t>(wrongLength[0] + 2);
    // Here the total of 8 is right and the layer is known, but the four closing zeros come
    // straight after the header, so there is no record to list.
    std::vector<uint8_t> emptyFirst = {8, 0, kLayer & 0xFF, kLayer >> 8, 0, 0, 0, 0};
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{1, 2}, wrongLength, emptyFirst}) {
        // A good cue goes in first on each pass. Without it the table would still be empty from
        // the pass before, and the check would prove nothing.
        show(Cue({{1, 1, 0, Word(7)}}));
        inspector->showCueData(PlData::dataWithBytes(bytes.data(), bytes.size()));
        EXPECT_EQ(inspector->numberOfRows(), 0);
        EXPECT_EQ(inspector->windowTitle(), "Inspector");
    }
}

TEST_F(CueInspectorTest, ParameterCommitKeepsRecordsWithoutALineAndPacksLibraryValues) {
    show(Cue({{1, 1, 0, Word(200)}, {9, 1, 0, Word(5)}, {2, 10, 0, Word(0x0203)}}), "Red\r\r\r", true);
    struct Case {
        const char* typed;
        // The library goes in the high byte and the file in the low one: 4,5 is 0x0405. One half
        // outside 0 to 255 zeroes the whole word, so 2,300 gives 0 and not 0x0200.
        int word;
    } cases[] = {{"2,300", 0},
                 {"2,3", 0x0203},
                 {"4,5", 0x0405},
                 // A number too large for an int is out of range, not the
                 // library or file it would wrap to.
                 {"4294967297,5", 0},
                 {"4,4294967302", 0},
                 {" 6, 7", 0x0607},
                 {"-1,5", 0},
                 {"99999999999999999999,1", 0}};
    for (const Case& c : cases) {
        inspector->setObjectValue("Value", 1, c.typed);
        ASSERT_FALSE(stored.empty());
        const PlData cue = stored.back().item.dataForKey("SingleCueData");
        EXPECT_EQ(Records(cue), (std::vector<std::pair<int, int>>{{1, 200}, {2, c.word}, {9, 5}})) << c.typed;
    }
    EXPECT_EQ(stored.front().item.stringForKey("Title").str(), "42\r\r\r") << "an auto title becomes the number";
    EXPECT_FALSE(stored.front().item.containsKey("DoAutoTitle"));
    EXPECT_EQ(stored.back().id, 42);
    EXPECT_EQ(stored.back().cls, CueInspector::kPalette);
}

// A number typed into a value's cell is read as the platform reads one,
// saturated: one too large for an int is stored as the largest the value
// holds, not as the number it wraps to (2^32 + 1 once became 1).
TEST_F(CueInspectorTest, ATypedNumberTooLargeForAnIntIsStoredAsTheValuesLimit) {
    show(Cue({{1, 1, 0, Word(200)}}), "Red\r\r\r", true);
    struct Case {
        const char* typed;
        // The value holds 0 to 255. 4294967297 would wrap to 1 and -4294967295 to 1 as well;
        // saturated, they end at 255 and 0. The last number is too large even for 64 bits.
        int word;
    } cases[] = {{"17", 17}, {"4294967297", 255}, {"-4294967295", 0}, {" 99999999999999999999", 255}};
    for (const Case& c : cases) {
        inspector->setObjectValue("Value", 0, c.typed);
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(Records(stored.back().item.dataForKey("SingleCueData")),
                  (std::vector<std::pair<int, int>>{{1, c.word}}))
            << c.typed;
    }
}

TEST_F(CueInspectorTest, TitleIsStoredAsThreeLinesOfAtMostSevenCharacters) {
    show(Cue({{1, 1, 0, Word(1)}}), "Averylongline\rB\r\r");
    EXPECT_LE(inspector->titleLine(0).size(), 7u);
    // Eight characters, so the last one is cut. Setting a line stores nothing by itself: the
    // single entry counted below comes from commitChanges(), which also hides the inspector.
    inspector->setTitleLine(0, "Sunrise!");
    inspector->setTitleLine(1, "");
    inspector->commitChanges(1, true);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].item.stringForKey("Title").str(), "Sunrise\r\r\r");
    EXPECT_FALSE(inspector->isVisible());
}

TEST_F(CueInspectorTest, RemovingTheLastLineDeletesTheItemAfterTheWarning) {
    show(Cue({{1, 1, 0, Word(1)}, {2, 10, 0, Word(0x0101)}}));
    tickSuppress = true;
    inspector->deleteParameter(0);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Remove 'Opacity' from Cue?");
    EXPECT_EQ(inspector->numberOfRows(), 1);
    // Index 0 again: with Opacity gone, Library has moved up to it. Agreeing stores an empty
    // dictionary under the item, which is how a deletion reaches the store.
    inspector->deleteParameter(0);
    ASSERT_EQ(questions.size(), 2u) << "the suppression never covers the last parameter";
    EXPECT_EQ(questions[1], "Deleting the last parameter will delete this palette item and close this window.");
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.back().item.count(), 0u);
    EXPECT_FALSE(inspector->isVisible());
}

TEST_F(CueInspectorTest, UnforcedNotificationWhileHiddenLaysOutButShowsNothing) {
    const PlDictionary item = PlDictionary::dictionaryWith({{"SingleCueData", Cue({{1, 1, 0, Word(1)}})}});
    inspector->handleNotification(PlDictionary::dictionaryWith({{"CueInfo", item},
                                                                {"paletteClass", PlNumber::numberWithInt(CueInspector::kPreset)},
                                                                {"paletteItemID", PlNumber::numberWithInt(3)}}));
    EXPECT_FALSE(inspector->isVisible());
    EXPECT_FALSE(inspector->timeColumnsShown());
    EXPECT_FALSE(inspector->deleteButtonShown());
}

} // namespace

#include "editors/keyframes/CueInspectorWindow.h"
#include "ui/kit/UiTestKit.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

TEST_F(CueInspectorTest, TheWindowShowsTheLinesAndHandsEditsToTheInspector) {
    CueInspectorWindow window(*inspector);
    EXPECT_FALSE(window.isVisible()) << "nothing is shown before a forced notification";
    show(Cue({{1, 1, 0, Word(200)}, {2, 10, 0, Word(0x0203)}}));
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle().toStdString(), "Inspector: Layer");
    ASSERT_EQ(window.table().rowCount(), 2);
    EXPECT_EQ(window.table().item(1, 1)->text().toStdString(), "002,003");
    EXPECT_EQ(window.titleLine(0).text().toStdString(), "Red");
    EXPECT_FALSE(window.deleteRowButton().isEnabled()) << "until a line is selected";
    const QImage shot = uitest::GrabAndSave(window, "cue_inspector");
    EXPECT_EQ(shot.size(), window.size());

    window.table().item(0, 1)->setText(QStringLiteral("99"));
    QCoreApplication::processEvents();
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(Records(stored.back().item.dataForKey("SingleCueData")), (std::vector<std::pair<int, int>>{{1, 99}, {2, 0x0203}}));

    window.table().selectRow(0);
    EXPECT_TRUE(window.deleteRowButton().isEnabled());
    window.deleteRowButton().click();
    QCoreApplication::processEvents();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(window.table().rowCount(), 1);
}

TEST_F(CueInspectorTest, AWindowTheOperatorClosedStaysClosedForUpdates) {
    CueInspectorWindow window(*inspector);
    show(Cue({{1, 1, 0, Word(200)}}));
    ASSERT_TRUE(window.isVisible());
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(inspector->isVisible());
    // The palette window's single click: an unforced update.
    inspector->handleNotification(PlDictionary::dictionaryWith(
        {{"CueInfo", PlDictionary::mutableDictionaryWith({{"SingleCueData", Cue({{1, 1, 0, Word(7)}})}, {"Title", PlString("B\r\r\r")}})},
         {"paletteClass", PlNumber::numberWithInt(CueInspector::kPalette)},
         {"paletteItemID", PlNumber::numberWithInt(43)},
         {"Force", PlNumber::numberWithInt(0)}}));
    EXPECT_FALSE(window.isVisible()) << "the closed window came back by itself";
    show(Cue({{1, 1, 0, Word(9)}}));
    EXPECT_TRUE(window.isVisible()) << "a forced one shows it again";
}

// Closing the window while a cell or a title line is being typed: the typed
// text is committed as leaving the field would, the window closes, and the
// record the table has no line for stays in the item.
TEST_F(CueInspectorTest, ClosingTheWindowCommitsTheEditUnderWayAndCloses) {
    struct Case {
        const char* what;
        bool inTable;
        std::vector<std::pair<int, int>> records;
        const char* title;
    } cases[] = {{"a value cell", true, {{1, 77}, {9, 5}}, "Red\rWash\r\r"},
                 {"the first title line", false, {{1, 200}, {9, 5}}, "Blue\rWash\r\r"}};
    for (const Case& c : cases) {
        stored.clear();
        CueInspectorWindow window(*inspector);
        show(Cue({{1, 1, 0, Word(200)}, {9, 1, 0, Word(5)}}));
        ASSERT_TRUE(window.isVisible()) << c.what;
        if (c.inTable) {
            QTableWidget& table = window.table();
            table.setCurrentCell(0, 1);
            table.editItem(table.item(0, 1));
            auto* editor = qobject_cast<QLineEdit*>(table.indexWidget(table.model()->index(0, 1)));
            ASSERT_NE(editor, nullptr) << "the cell's editor did not open";
            // With the old text selected, insert() replaces it instead of adding to it. No Return
            // is sent and the focus stays, which leaves the edit open until the window closes.
            editor->selectAll();
            editor->insert(QStringLiteral("77"));
        } else {
            QLineEdit& first = window.titleLine(0);
            first.setFocus();
            first.selectAll();
            first.insert(QStringLiteral("Blue"));
        }
        ASSERT_TRUE(stored.empty()) << c.what << ": nothing is stored while the text is typed";
        EXPECT_TRUE(window.close()) << c.what << ": the window refused to close";
        QCoreApplication::processEvents();
        EXPECT_FALSE(window.isVisible()) << c.what;
        EXPECT_FALSE(inspector->isVisible()) << c.what;
        ASSERT_FALSE(stored.empty()) << c.what << ": the typed text was lost";
        EXPECT_EQ(Records(stored.back().item.dataForKey("SingleCueData")), c.records) << c.what;
        EXPECT_EQ(stored.back().item.stringForKey("Title").str(), c.title) << c.what;
    }
}

TEST_F(CueInspectorTest, AFullTitleLineHandsTheEighthKeyOnAndEscapeGivesUpTheEdit) {
    CueInspectorWindow window(*inspector);
    show(Cue({{1, 1, 0, Word(200)}}));
    ASSERT_TRUE(window.isVisible());
    auto type = [](QWidget& target, int key, const QString& text) {
        // The key goes straight to the widget, so the result doesn't hang on which window the
        // desktop has made active. sendEvent() returns after the press has been handled, so the
        // event can live on the stack.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&target, &press);
    };
    QLineEdit& first = window.titleLine(0);
    first.setFocus();
    first.setText(QStringLiteral("Sevench"));
    // Selected text would be replaced by the typed key, and the line would not count as full. With
    // nothing selected the key would be the eighth character.
    first.deselect();
    type(first, Qt::Key_X, QStringLiteral("x"));
    EXPECT_EQ(first.text().toStdString(), "Sevench") << "the eighth character is refused";
    EXPECT_EQ(window.focusWidget(), &window.titleLine(1)) << "and the typing goes on in the next line";

    QLineEdit& second = window.titleLine(1);
    second.setText(QStringLiteral("Oops"));
    type(second, Qt::Key_Escape, QString());
    EXPECT_EQ(second.text().toStdString(), "Wash");
    QLineEdit& third = window.titleLine(2);
    third.setFocus();
    third.setText(QStringLiteral("1234567"));
    third.deselect();
    type(third, Qt::Key_8, QStringLiteral("8"));
    EXPECT_EQ(third.text().toStdString(), "1234567") << "the last line only refuses";
}

} // namespace
