// Value groups and value tabs: their heights, the combined status of their
// members, forwarding, the title and menu of a group, the colour well of a
// "Color" group and the one- or two-column layout of a tab page.

#include "editors/values/ValueEditor.h"
#include "editors/values/ValueGroup.h"
#include "editors/values/ValueTab.h"
#include "views/fixtures/FixtureTabView.h"
#include "editors/values/ValueTextField.h"
#include "fixtures/CueRecord.h"
#include "fixtures/CueValueController.h"
#include "fixtures/CueValueGroup.h"
#include "fixtures/DSelection.h"
#include "platform/appkit/PlKeyModifiers.h"
#include "platform/foundation/PlUserDefaults.h"
#include "ui/cells/CellControls.h"
#include "ui/kit/UiTestKit.h"
#include "ui/text/DkHUDTextField.h"
#include "ui/windows/DkThemePexaWindow.h"

#include <QAction>
#include <QColorDialog>
#include <QTest>
#include <QMouseEvent>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

namespace {

using ValueColorWellPtr = QPointer<editors::ValueColorWell>;
using editors::ValueEditor;
using editors::ValueGroup;
using editors::ValueTab;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

// A member that reports what it is told and answers a fixed height and status.
class FakeMember : public QWidget, public editors::ValueProtocol {
public:
    // The widget gets the same height that height() answers, so its geometry and the measured
    // layout agree. The status is empty unless one is given.
    FakeMember(const QString& title, float h, DValueStatus s = {}) : title_(title), height_(h), status_(s) {
        resize(206, static_cast<int>(h));
    }
    bool isOnTimeline() const override { return false; }
    // Counts the calls and answers the changes flag, which starts as false. A group that reports a
    // change over such members has found it in their statuses.
    bool update(const DSelection&) override {
        ++updates;
        return changes;
    }
    DValueStatus valueStatus() const override { return status_; }
    void setEditingFadeMode(editors::EditingFadeMode m) override { mode = m; }
    QString rawTitle() const override { return title_; }
    // The clearing calls are logged as text in one list, so a test can compare which of them a
    // group chose; value commands go to a list of their own.
    void clear(uint32_t flags) override { calls.push_back("clear " + std::to_string(flags)); }
    void clearValueOnly() override { calls.push_back("value only"); }
    // Time and delay are added up, and std::to_string writes six decimals, so clearing both gives
    // "time 0.000000".
    void sendFadeTime(double t, double d) override { calls.push_back("time " + std::to_string(t + d)); }
    void findInDocumentation() override {}
    // The vertical position comes first and the horizontal one second, the reverse of
    // QWidget::move.
    void setVerticalPosition(float p, float x) override { move(static_cast<int>(x), static_cast<int>(p)); }
    float height() const override { return height_; }
    void valueCommand(int c) override { commands.push_back(c); }
    ValueProtocol* find(const QString& t) override { return t == title_ ? this : nullptr; }

    QString title_;
    float height_;
    // Read anew on each valueStatus() call, so a test can change it between two updates.
    DValueStatus status_;
    bool changes = false;
    int updates = 0;
    editors::EditingFadeMode mode;
    std::vector<std::string> calls;
    std::vector<int> commands;
};

// The type is fixed at eight bits. Even the seven-bit colour rows below use it; they are told
// apart by their default of 127.
PlDictionary Param(const char* name, float deflt, int ident) {
    PlDictionary d = PlDictionary::mutableDictionary();
    d.setObject(PlNumber::numberWithInt(ident), "ID");
    d.setObject(PlString(name), "Name");
    d.setObject(PlNumber::numberWithInt(kCueValue8Bit), "Type");
    d.setObject(PlNumber::numberWithFloat(deflt), "Default");
    return d;
}

// Value and default are given apart, so a row can start away from home, as 10 over a default of 0
// does. The model is declared before the row and is destroyed after it. When a test releases the
// row to a page, the model stays behind here.
struct Row {
    Row(const char* name, float value, float deflt = 0, int ident = 7, int width = 206) {
        const PlDictionary p = Param(name, deflt, ident);
        model.initUsingDictionary(p, PlString(name));
        model.setCurrentVal(value);
        row = std::make_unique<ValueEditor>(QRectF(0, 0, width, 25));
        row->connectToModel(p, &model);
    }
    CueValueController model;
    std::unique_ptr<ValueEditor> row;
};

// An owner that can stand for the panel or the timeline and counts how often it hears that sizes
// changed.
struct Owner : editors::FixtureProtocol {
    FixtureCell* getFixtureCell() override { return nullptr; }
    bool isOnTimeline() override { return timeline; }
    void sizesChanged() override { ++resized; }
    bool timeline = false;
    int resized = 0;
};

// Sets bits by their index: {0, 1} gives 1 | 2 = 3. The 1 is widened to 64 bits before the shift,
// so an index above 31 does not overflow an int.
DValueStatus Status(std::initializer_list<int> bits) {
    uint64_t b = 0;
    for (int i : bits) b |= uint64_t(1) << i;
    return DValueStatus::withBits(b);
}

// Resets the class-wide state of ValueEditor before and after a test, so that a test neither finds
// nor leaves settings there.
class ValueGroupTest : public ::testing::Test {
protected:
    void SetUp() override { ValueEditor::resetForTests(); }
    void TearDown() override { ValueEditor::resetForTests(); }
    DSelection none;
};

// Takes the menu as an argument, so it serves groups and pages alike. Null when no action has the
// tag.
QAction* Item(QMenu* menu, int tag) {
    for (QAction* a : menu->actions())
        if (ValueEditor::tagOf(a) == tag) return a;
    return nullptr;
}

// The header takes 33 points in the panel and 25 on the timeline. Below it a member adds its
// height, and in the panel one point more: 25 and 50 make 33 + 26 + 51 = 110. A collapsed group is
// as high as its header, and a hidden one takes no room although it has a member.
TEST_F(ValueGroupTest, HeightsInThePanelAndOnTheTimeline) {
    struct Case {
        const char* what;
        bool timeline, expanded, hidden;
        std::vector<float> members;
        float height;
    } cases[] = {
        {"empty in the panel", false, true, false, {}, 33},
        {"empty on the timeline", true, true, false, {}, 25},
        {"collapsed", true, false, false, {25, 25}, 25},
        {"hidden", false, true, true, {25}, 0},
        {"panel members and a point each", false, true, false, {25, 50}, 33 + 25 + 1 + 50 + 1},
        {"timeline members without gaps", true, true, false, {25, 25}, 25 + 25 + 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Owner owner;
        // Where the group stands comes from its owner, not from its rectangle: that is 25 high in
        // each case, while the empty group in the panel measures 33.
        owner.timeline = c.timeline;
        ValueGroup group(QRectF(0, 0, 206, 25));
        group.setFixtureController(&owner);
        std::vector<std::unique_ptr<FakeMember>> members;
        for (float h : c.members) {
            members.push_back(std::make_unique<FakeMember>("m", h));
            group.addMember(members.back().get());
        }
        group.setExpanded(c.expanded);
        if (c.hidden) group.hide();
        EXPECT_EQ(group.height(), c.height);
        // The members belong to the test's unique_ptrs, so they leave their parent before these
        // delete them.
        for (auto& m : members) m->setParent(nullptr);
    }
}

// Takes a group with a node through collapse and expansion. setExpanded writes the state into the
// node, and the owner hears of the new size.
TEST_F(ValueGroupTest, CollapsingOnTheTimelineHidesTheRowsAndMeasuringShowsThemAgain) {
    Owner owner;
    owner.timeline = true;
    ValueGroup group(QRectF(0, 0, 206, 25));
    group.setFixtureController(&owner);
    CueValueGroup node;
    node.titleString_ = PlString("Position");
    node.expanded = 1;
    // The node brings the title and the expanded state, and with it set the group is expected to
    // have its disclosure control.
    group.setCueValueGroup(&node);
    ASSERT_NE(group.disclosure, nullptr);
    FakeMember a("a", 25), b("b", 25);
    group.addMember(&a);
    group.addMember(&b);
    // Members are placed relative to the group: 25 for the header and 25 for the first member put
    // the second at 50. The group itself goes to y 40 and is 25 + 25 + 25 = 75 high.
    group.setVerticalPosition(40, 0);
    EXPECT_EQ(b.y(), 50) << "members start below the header";
    EXPECT_EQ(group.geometry(), QRect(0, 40, 206, 75));

    group.setExpanded(false);
    EXPECT_EQ(node.expanded, 0) << "the node keeps the state across rebuilds";
    // One notice in total, so attaching the node, adding the members and the first layout sent
    // none.
    EXPECT_EQ(owner.resized, 1);
    // The owner here just counts the notice, so the test does the layout itself before it looks
    // for hidden rows.
    group.setVerticalPosition(40, 0);
    EXPECT_TRUE(a.isHidden());
    EXPECT_EQ(group.height(), 25);
    group.setExpanded(true);
    EXPECT_EQ(group.height(), 75);
    EXPECT_FALSE(a.isHidden()) << "measuring shows a hidden member";
    a.setParent(nullptr);
    b.setParent(nullptr);
}

// Both fakes answer false to update(), so the group's own answers come from comparing its combined
// status with the one before. Ordinary marks are gathered from the members; the pass-through "all"
// mark also depends on how many members can pass DMX through.
TEST_F(ValueGroupTest, TheCombinedStatusKeepsItsOwnBitsAndGathersTheMembers) {
    ValueGroup group(QRectF(0, 0, 206, 25));
    group.setGroupTitle("Look");
    // value, timing, preset 3; delay, preset 0x8000|4; pass-through all and any.
    DValueStatus one = Status({0, 1});
    one.presetPaletteNumber = 3;
    DValueStatus two = Status({2, 8, 9});
    two.presetPaletteNumber = 0x8004;
    FakeMember a("a", 25, one), b("b", 25, two);
    group.addMember(&a);
    group.addMember(&b);
    EXPECT_TRUE(group.update(none));
    const DValueStatus s = group.valueStatus();
    EXPECT_TRUE(s.nonHomeVal && s.nonZeroTime && s.nonZeroDelay);
    // 3 | 0x8004 = 0x8007: the numbers are merged bit by bit, so with two different presets the
    // result need not be the number of either.
    EXPECT_EQ(s.presetPaletteNumber, 0x8007u) << "OR-ed over all sixteen bits";
    EXPECT_TRUE(s.passthroughArtnetAny);
    // The second member reports bit 8 itself, yet the group leaves its own "all" mark off as long
    // as no member counts as able.
    EXPECT_FALSE(s.passthroughArtnetAll) << "no member can pass DMX through yet";
    EXPECT_FALSE(group.update(none)) << "nothing changed";
    // Two updates of the group reached the member once each.
    EXPECT_EQ(a.updates, 2);

    // Value command 0 counts the members that can pass DMX through.
    group.valueCommand(editors::kValueCommandPassthroughEnabled);
    EXPECT_EQ(group.memberDmxCount(), 2) << "members that are not rows count";
    // Now bit 8 stands in both members, and with a count of 2 that makes all of them. The new
    // status also drops the value and timing bits that this member had.
    a.status_ = Status({8});
    EXPECT_TRUE(group.update(none));
    EXPECT_TRUE(group.valueStatus().passthroughArtnetAll);
    // The command went on to the member as well, and its number is 0.
    EXPECT_EQ(a.commands, std::vector<int>{0});

    // Both fakes still report their pass-through bits. The disabling command takes the group's two
    // marks away all the same, and the two menu items with them.
    group.valueCommand(editors::kValueCommandPassthroughDisabled);
    group.update(none);
    EXPECT_FALSE(group.valueStatus().passthroughArtnetAll);
    EXPECT_FALSE(group.valueStatus().passthroughArtnetAny);
    EXPECT_FALSE(Item(group.menuForEvent(), 126)->isVisible());
    EXPECT_FALSE(Item(group.menuForEvent(), 127)->isVisible());
    a.setParent(nullptr);
    b.setParent(nullptr);
}

// A group on a page out of sight keeps only its status current: a tick
// whose rows' statuses stand answers no change, and each row that moves
// away from home or back shows in the group's marks in that very tick.
TEST_F(ValueGroupTest, AGroupOutOfSightFollowsItsRowsStatusesAndAnswersNoneWhileTheyStand) {
    ValueGroup group(QRectF(0, 0, 206, 60));
    group.setGroupTitle("Look");
    Row a("Dimmer", 0), b("Red", 0, 0, 8);
    group.addMember(a.row.get());
    group.addMember(b.row.get());
    // Sets the starting point. The answer is not looked at, since the first status may itself
    // count as a change.
    group.updateStatus(none);
    // A null model means that no value moves in this tick. changed is what updateStatus must
    // answer, and away is the group's mark afterwards. The two can part ways: when the second row
    // leaves home the mark is already on, yet the tick counts as a change, because that row's own
    // status moved.
    const struct Step {
        const char* what;
        CueValueController* model;
        float value;
        bool changed;
        bool away;
    } steps[] = {
        {"standing", nullptr, 0, false, false},
        {"the first row leaves home", &a.model, 100, true, true},
        {"standing away", nullptr, 0, false, true},
        {"the first row moves on", &a.model, 120, false, true},
        {"the second row leaves home too", &b.model, 5, true, true},
        {"the first row comes home", &a.model, 0, true, true},
        {"the second row comes home", &b.model, 0, true, false},
        {"standing at home", nullptr, 0, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.model) s.model->setCurrentVal(s.value);
        // updateStatus runs before valueStatus is read, since it is what renews the combined
        // status. The move from 100 to 120 leaves the row away from home as it was, so the answer
        // is false although the value differs.
        EXPECT_EQ(group.updateStatus(none), s.changed);
        EXPECT_EQ(bool(group.valueStatus().nonHomeVal), s.away);
    }
    a.row->setParent(nullptr);
    b.row->setParent(nullptr);
}

// One clear call with modifiers turns into one of three calls to the member. The command key sends
// a time and a delay that add up to 0; with shift held too, the value-only call is made and no
// time is sent.
TEST_F(ValueGroupTest, ClearForwardsByModifierAndShiftWins) {
    ValueGroup group(QRectF(0, 0, 206, 25));
    FakeMember a("a", 25);
    group.addMember(&a);
    struct Case {
        uint32_t flags;
        std::string call;
    } cases[] = {{0, "clear 0"},
                 {editors::kEventCommand, "time 0.000000"},
                 {editors::kEventShift, "value only"},
                 {editors::kEventShift | editors::kEventCommand, "value only"}};
    for (const Case& c : cases) {
        // Emptied for each case, so a size of 1 proves that this case made one call and not
        // several.
        a.calls.clear();
        group.clear(c.flags);
        ASSERT_EQ(a.calls.size(), 1u);
        EXPECT_EQ(a.calls[0], c.call) << c.flags;
    }
    // The mode is passed down whole, type and mod together.
    group.setEditingFadeMode({2, 1});
    EXPECT_EQ(a.mode.type, 2);
    EXPECT_EQ(a.mode.mod, 1);
    a.setParent(nullptr);
}

// "object Xform" has 12 characters and stays, while "object Xforms" has 13 and begins with "obj"
// in the label; the case of the first letter is kept. The full title goes on serving rawTitle(),
// find() and the menu, so a search does not depend on how the label looks.
TEST_F(ValueGroupTest, LongTitlesAreShortenedOnlyInTheLabel) {
    struct Case {
        QString title, shown;
    } cases[] = {{"object Xform", "object Xform"},
                 {"object Xforms", "obj Xforms"},
                 {"Object 3 Position", "Obj 3 Position"}};
    for (const Case& c : cases) {
        ValueGroup group(QRectF(0, 0, 206, 25));
        group.setGroupTitle(c.title);
        EXPECT_EQ(group.getLabelView()->text(), c.shown);
        EXPECT_EQ(group.rawTitle(), c.title);
        EXPECT_EQ(group.find(c.title), &group);
        EXPECT_EQ(Item(group.menuForEvent(), 107)->text(), QString("Clear All in '%1' group").arg(c.title));
        // The label must end to the left of the clear button, for the longer titles too.
        EXPECT_LT(group.getLabelView()->geometry().right(), group.toClearButton->x());
    }
}

// The well takes its colour from the rows titled "Red", "Green" and "Blue", and update() comes
// before the colour is read.
TEST_F(ValueGroupTest, AColorGroupShowsItsRowsInTheWell) {
    ValueGroup colour(QRectF(0, 0, 206, 25)), other(QRectF(0, 0, 206, 25));
    other.setGroupTitle("Colour");
    EXPECT_EQ(other.toColorWell, nullptr) << "only \"Color\" gets a well";
    colour.setGroupTitle("Color");
    ASSERT_NE(colour.toColorWell, nullptr);

    Row red("Red", 255), green("Green", 0, 0, 8);
    colour.addMember(red.row.get());
    colour.addMember(green.row.get());
    colour.update(none);
    EXPECT_EQ(colour.toColorWell->color(), QColor(255, 0, 255)) << "a missing blue counts as full";

    // Seven-bit rows (home 127) scale up; all at home show white.
    ValueGroup seven(QRectF(0, 0, 206, 25));
    seven.setGroupTitle("Color");
    // The default decides the scale: with a home of 127, the value 127 shows as 255 and 64 as 128.
    // The red row above has 255 over a home of 0 and is taken as it stands.
    Row r("Red", 127, 127, 1), g("Green", 127, 127, 2), b("Blue", 64, 127, 3);
    for (Row* x : {&r, &g, &b}) seven.addMember(x->row.get());
    seven.update(none);
    EXPECT_EQ(seven.toColorWell->color(), QColor(255, 255, 128));
    for (Row* x : {&red, &green, &r, &g, &b}) x->row->setParent(nullptr);
}

// The flag is expected as soon as the node is attached, so the owner, which says that this is the
// timeline, is put in place first. The title must match exactly: "Colour" leaves the flag at 0.
TEST_F(ValueGroupTest, AColorGroupOnTheTimelineMakesItsNodeFollowItsMembers) {
    Owner owner;
    owner.timeline = true;
    struct Case {
        const char* title;
        uint8_t tracks;
    } cases[] = {{"Color", 1}, {"Colour", 0}, {"Position", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ValueGroup group(QRectF(0, 0, 206, 25));
        group.setFixtureController(&owner);
        CueValueGroup node;
        node.titleString_ = PlString(c.title);
        node.expanded = 1;
        group.setCueValueGroup(&node);
        EXPECT_EQ(node.timelineTracksChanges, c.tracks);
    }
}

// The well is one of the pseudo tree's controls: drawn by the root, hit
// there, lent to the screen while a colour is picked and back in the group
// as soon as the group moves or hides.
TEST_F(ValueGroupTest, TheColourWellIsDrawnInTheTreeAndComesHomeWhenTheGroupMoves) {
    // The root is on the stack and the group is its child, so the group goes with it.
    PseudoRootView root;
    root.resize(300, 200);
    auto* group = new ValueGroup(QRectF(0, 10, 206, 25), &root);
    root.addSubview(group);
    group->setGroupTitle("Color");
    // A QPointer turns null when its object is destroyed. The check after each change uses this to
    // show that the well itself came back, and not a new one in its place.
    ValueColorWellPtr well = group->toColorWell;
    ASSERT_NE(well, nullptr);
    // The well's frame is in the group's coordinates, so it is shifted by the group's position for
    // questions put to the root. home itself stays good when the group moves.
    const QRect home = group->toColorWellFrame.toRect();
    const QRect inRoot = home.translated(group->pos());

    root.show();
    // The root must find the well at its place in the tree before it has been lent out.
    EXPECT_EQ(root.pseudoHitTest(inRoot.center(), nullptr), well.data());
    const QImage shot = uitest::GrabAndSave(root, "value_group_color_well");
    EXPECT_GT(uitest::PixelAt(shot, inRoot.center().x(), inRoot.center().y()).lightness(), 230)
        << "the white well is drawn";

    // lend takes the well away from the group, and change is the step that must bring it back. The
    // last case moves it by setParent alone, without telling the root that anything is being
    // edited.
    struct Case {
        const char* what;
        std::function<void()> lend;
        std::function<void()> change;
    } cases[] = {
        {"lent by the root, the group moves", [&] { root.setEditingSubView(well, inRoot, nullptr); },
         [&] { group->setVerticalPosition(40, 0); }},
        {"lent by the root, the group hides", [&] { root.setEditingSubView(well, inRoot, nullptr); },
         [&] { group->hide(); }},
        {"left in another view, the group shows", [&] { well->setParent(&root); }, [&] { group->show(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.lend();
        // Makes sure that the well really left, or the checks below would hold without any return.
        ASSERT_NE(well->parentWidget(), group);
        c.change();
        ASSERT_NE(well, nullptr);
        EXPECT_EQ(well->parentWidget(), group);
        EXPECT_EQ(well->geometry(), home);
        // The root has to forget the loan too, or it would still name the well as its editing
        // view.
        EXPECT_EQ(root.editingSubview(), nullptr);
    }
    root.hide();
}

// A click on the well in the tree opens the colour chooser, whose colour goes
// to the group's red, green and blue rows.
TEST_F(ValueGroupTest, ClickingTheWellInTheTreePicksTheRowsColour) {
    PseudoRootView root;
    root.resize(300, 200);
    auto* group = new ValueGroup(QRectF(0, 0, 206, 25), &root);
    root.addSubview(group);
    group->setGroupTitle("Color");
    Row red("Red", 0, 0, 1), green("Green", 0, 0, 2), blue("Blue", 0, 0, 3);
    for (Row* r : {&red, &green, &blue}) group->addMember(r->row.get());
    // Lays the group out, so that the well's frame is settled before the click point is taken from
    // it.
    group->setVerticalPosition(0, 0);
    root.show();
    const QPoint at = group->toColorWellFrame.toRect().center() + group->pos();
    // The click goes to the root and not to the well, so the root has to find the control under
    // the point and bring it to the screen.
    QTest::mouseClick(&root, Qt::LeftButton, {}, at);
    EXPECT_EQ(root.editingSubview(), group->toColorWell.data()) << "the well stays on screen while a colour is picked";
    // The dialog is not handed to the test, so it is looked for among the top-level widgets; a
    // hidden one does not count.
    QColorDialog* chooser = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QColorDialog*>(w); d && d->isVisible()) chooser = d;
    ASSERT_NE(chooser, nullptr) << "no colour chooser";
    // Setting the current colour is enough: the dialog is not accepted, so the rows follow while
    // the choice is still being made. The parts 255, 128 and 0 reach the three eight-bit rows
    // unchanged.
    chooser->setCurrentColor(QColor(255, 128, 0));
    EXPECT_EQ(red.row->currentValueText(), "255");
    EXPECT_EQ(green.row->currentValueText(), "128");
    EXPECT_EQ(blue.row->currentValueText(), "0");
    chooser->close();
    // Moving the group is what takes the well back from the screen.
    group->setVerticalPosition(10, 0);
    EXPECT_EQ(group->toColorWell->parentWidget(), group);
    for (Row* r : {&red, &green, &blue}) r->row->setParent(nullptr);
    root.hide();
}

// ---- Tabs ----

class TabTest : public ValueGroupTest {
protected:
    // The layout is shared by the tabs, so the old one is saved before the tests' own is set. Its
    // first two numbers place the second column, at 376 + 6 = 382.
    void SetUp() override {
        ValueGroupTest::SetUp();
        saved = ValueTab::layout();
        ValueTab::setLayout({376, 6, 162});
    }
    // Undoes SetUp in reverse order: the layout first, then the reset of the base class.
    void TearDown() override {
        ValueTab::setLayout(saved);
        ValueGroupTest::TearDown();
    }
    editors::ValueTabLayout saved{};
};

// A panel with its tab view, as the tabs' delegate: the pages find their
// items there.
struct TabPanel : editors::FixtureProtocol, editors::DragFromProtocol {
    FixtureCell* getFixtureCell() override { return nullptr; }
    bool isOnTimeline() override { return false; }
    // Gives the very view that the tests add the pages to, so a page can find its item.
    FixtureTabView* tabView() override { return &tabs; }
    // Keeps the view and the starting point of a drag; the event itself is not needed.
    void dragFromView(QWidget* view, QPoint from, QMouseEvent&) override { drags.emplace_back(view, from); }
    FixtureTabView tabs{QRect(0, 0, 420, 300)};
    std::vector<std::pair<QWidget*, QPoint>> drags;
};

TEST_F(TabTest, PagesBreakIntoASecondColumnWhereTheyMust) {
    // In the second case a member takes 74 + 1 = 75 points: two make 150, and a third would reach
    // 225 and pass the limit, so the third opens the second column. The fourth case has the same
    // heights, yet a break title on the first member leaves everything in one column.
    struct Case {
        const char* what;
        std::vector<std::pair<QString, float>> members;
        int secondColumnFrom; // -1: one column
    } cases[] = {
        {"small pages keep one column", {{"a", 50}, {"b", 50}}, -1},
        {"300 points break at the limit of 175", {{"a", 74}, {"b", 74}, {"c", 74}, {"d", 74}}, 2},
        {"a break title breaks there even when all would fit", {{"a", 25}, {"Key 1x", 25}, {"c", 25}}, 1},
        {"a break title on the first member keeps one column", {{"Key 1x", 74}, {"b", 74}, {"c", 74}, {"d", 74}}, -1},
        {"titles ending in Effect 3 break", {{"a", 25}, {"b", 25}, {"Layer Effect 3", 25}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Wide enough for two columns, 376 + 6 + 376 = 758 of 800, so a page that stays in one
        // column does not do so for lack of width.
        QWidget tabView;
        tabView.resize(800, 400);
        ValueTab tab(QRect(0, 0, 800, 400), &tabView);
        std::vector<std::unique_ptr<FakeMember>> members;
        for (const auto& [title, h] : c.members) {
            members.push_back(std::make_unique<FakeMember>(title, h));
            tab.addMember(members.back().get());
        }
        // This call does the layout, so the positions are read after it.
        tab.sizesChanged();
        for (std::size_t i = 0; i < members.size(); ++i) {
            const bool second = c.secondColumnFrom >= 0 && static_cast<int>(i) >= c.secondColumnFrom;
            // Members before the break stand at 0, and those from the break on at 382.
            EXPECT_EQ(members[i]->x(), second ? 376 + 6 : 0) << "member " << i;
        }
        // The member that opens the second column starts at the top again.
        if (c.secondColumnFrom >= 0) {
            EXPECT_EQ(members[static_cast<std::size_t>(c.secondColumnFrom)]->y(), 0);
        }
        for (auto& m : members) m->setParent(nullptr);
    }
}

// The tab sets its own item's label (the title and the underscores that keep
// the picture's room) and keeps the colour and status picture the tab view
// draws; without an item in the tab view yet it leaves everything alone.
TEST_F(TabTest, TheTabLabelShowsTheCombinedStatus) {
    TabPanel panel;
    FixtureTabView& tabs = panel.tabs;
    auto* tab = new ValueTab(QRect(0, 0, 400, 260), &tabs);
    tab->setDelegate(&panel);
    tab->setGroupTitle("Main");
    EXPECT_EQ(tab->tabItemIndex(), -1);
    EXPECT_TRUE(tab->attributedLabel().isEmpty()) << "no item to label yet";
    // The item is given the page's scrolling view, not the page, and the page then finds itself at
    // index 0 instead of -1.
    tabs.addTabViewItem("Main", "Main", nullptr, tab->scrollView());
    FakeMember a("a", 25, Status({0})), b("b", 25);
    tab->addMember(&a);
    tab->addMember(&b);
    // The item was added as plain "Main"; after this update its label must read "Main____".
    EXPECT_TRUE(tab->update(none));
    EXPECT_EQ(tab->tabItemIndex(), 0);
    EXPECT_EQ(tabs.items()[0].label, "Main____");
    EXPECT_EQ(tab->attributedLabel(), "Main____");
    EXPECT_FALSE(tab->tabImage().isNull()) << "a value away from home shows its mark";
    EXPECT_FALSE(tab->labelColor().isValid()) << "the tab view's own text colour";
    tab->valueCommand(editors::kValueCommandPassthroughEnabled);
    // Both members get both pass-through bits, and the first loses its value bit at the same time.
    // The enabling command came before, since the "all" mark depends on the count of able members.
    a.status_ = Status({8, 9});
    b.status_ = Status({8, 9});
    EXPECT_TRUE(tab->update(none));
    EXPECT_TRUE(tab->valueStatus().passthroughArtnetAll);
    EXPECT_TRUE(tab->labelColor().isValid()) << "pass-through colours the label";
    EXPECT_EQ(tab->height(), 33 + 26 + 26);
    // The point is inside the page but beside its members, which are 206 wide and end far above
    // 250, so it asks for the page's own menu.
    QMenu* menu = tab->menuForEvent(QPoint(390, 250));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Item(menu, 107)->text(), "Clear All in 'Main' group");
    EXPECT_TRUE(Item(menu, 126)->isChecked());
    delete menu;
    a.setParent(nullptr);
    b.setParent(nullptr);
}

// A playing show moves values in several rows of a page on each tick, and
// the page repaints only where they moved: what the screen then shows is the
// page drawn whole, tick after tick.
TEST_F(TabTest, ThePageOnScreenAfterEachTicksRepaintsIsThePageDrawnWhole) {
    TabPanel panel;
    FixtureTabView& tabs = panel.tabs;
    tabs.resize(420, 300);
    auto* tab = new ValueTab(QRect(0, 0, 400, 260), &tabs);
    tab->setDelegate(&panel);
    tabs.addTabViewItem("Layer", "Layer____", nullptr, tab->scrollView());
    tab->setGroupTitle("Layer");
    const char* names[] = {"Opacity", "Aspect", "Play Speed", "Red", "Volume", "Key Level", "Green", "Blue"};
    std::vector<std::unique_ptr<Row>> rows;
    for (int i = 0; i < 8; ++i) {
        rows.push_back(std::make_unique<Row>(names[i], 0.0f, 0.0f, i + 1, 376));
        // release() hands the row to the page. The Row in the list keeps the model, through which
        // the ticks below move the value.
        tab->addMember(rows.back()->row.release());
    }
    tab->update(none);
    tab->sizesChanged();
    tabs.selectTabViewItem(0);
    tabs.show();
    // The test compares with pixels read from the screen, so the window has to be really up, and
    // its first painting done, before the ticks start.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    QCoreApplication::processEvents();
    // Each tick: the rows whose values move, and to what.
    const std::vector<std::vector<std::pair<int, float>>> ticks = {
        {{0, 10}},
        {{0, 11}, {3, 200}},
        {{1, 127}, {2, 127}, {5, 1}},
        {{0, 255}, {1, 128}, {2, 44}, {3, 199}, {4, 77}, {5, 2}, {6, 254}, {7, 9}},
        {{7, 10}, {1, 3}},
        {{2, 0}, {4, 78}, {6, 253}},
    };
    for (std::size_t t = 0; t < ticks.size(); ++t) {
        for (const auto& [index, value] : ticks[t]) {
            CueValueController& model = rows[static_cast<std::size_t>(index)]->model;
            model.setCurrentVal(value);
            // The change count is raised by hand here, for the rows that move in this tick.
            ++model.counts().changeCount;
        }
        {
            // The object lives for the length of this block, around the update alone, and is gone
            // before the events are processed and the page is painted.
            const PseudoRootView::GatheredUpdates gathered;
            tab->update(none);
        }
        QCoreApplication::processEvents();
        // The part of the page that the viewport shows. The page is not scrolled, so page and
        // viewport coordinates agree. Both pictures are cut to this part, since the screen has
        // nothing of the page beyond it.
        const QRect seen = tab->rect() & tab->scrollView()->viewport()->rect();
        const QPoint at = tab->mapTo(&tabs, QPoint());
        const QImage screen = tabs.screen()
                                  ->grabWindow(tabs.winId(), at.x(), at.y(), seen.width(), seen.height())
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32);
        // grab() draws the page afresh, while the screen holds what the partial repaints left
        // there, so a place that was missed shows up as a difference. Both pictures are brought to
        // RGB32, because QImage counts images of different formats as unequal.
        const QImage whole = tab->grab(seen).toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(screen == whole) << "tick " << t;
    }
}

// A page fits its scrolling view to the tab view's content area below the
// labels when it lays out, also while the tab view is hidden and has not
// heard of its own new size.
TEST_F(TabTest, APageFitsTheTabViewsContentArea) {
    TabPanel panel;
    FixtureTabView& tabs = panel.tabs;
    // The page starts 100 high, less than the view will offer, so it has to grow to pass the last
    // check.
    auto* tab = new ValueTab(QRect(0, 0, 400, 100), &tabs);
    tab->setDelegate(&panel);
    tabs.addTabViewItem("Main", "Main____", nullptr, tab->scrollView());
    tab->setGroupTitle("Main");
    FakeMember a("a", 25);
    tab->addMember(&a);
    tabs.resize(420, 400);
    tab->sizesChanged();
    EXPECT_EQ(tab->scrollView()->geometry(), tabs.contentRect());
    EXPECT_EQ(tab->scrollView()->height(), 400 - FixtureTabView::kTabStripHeight);
    // QWidget::height() is named in full because the page's own height() is the measured one of
    // its members, here 33 + 26 = 59.
    EXPECT_GE(tab->QWidget::height(), tab->scrollView()->height()) << "the page fills its view";
    a.setParent(nullptr);
}

// A press on a row's title (no control takes it) that moves 4 points or more
// hands the drag to the panel once, from where the press was.
TEST_F(TabTest, DraggingFromATitleHandsThePanelOneDragFromThePress) {
    TabPanel panel;
    // Answers the owner's questions but does not derive from DragFromProtocol, so there is nothing
    // to hand a drag to.
    struct PlainOwner : editors::FixtureProtocol {
        FixtureCell* getFixtureCell() override { return nullptr; }
        bool isOnTimeline() override { return false; }
    } plain;
    Row x("X Position", 120);
    FixtureTabView& tabs = panel.tabs;
    tabs.resize(420, 200);
    auto* tab = new ValueTab(QRect(0, 0, 400, 160), &tabs);
    tab->setDelegate(&panel);
    tabs.addTabViewItem("Position", "Position____", nullptr, tab->scrollView());
    ValueEditor* row = x.row.release();
    tab->addMember(row);
    tab->sizesChanged();
    tabs.show();
    // The label's centre, shifted by the row's position, gives page coordinates, which is what the
    // events sent to the page need.
    const QPoint title = row->toLabel->geometry().center() + row->pos();
    // Builds the move by hand so that it says the left button is held. sendEvent delivers it
    // before returning.
    auto move = [&](QPoint to) {
        QMouseEvent e(QEvent::MouseMove, to, tab->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(tab, &e);
    };
    // Counted along both axes, (2, 1) is 3 points and (3, 1) is 4. The second case goes on to (20,
    // 9) after that, and this must not hand over a second drag.
    struct Case {
        const char* what;
        editors::FixtureProtocol* delegate;
        std::vector<QPoint> moves;
        std::size_t drags;
    } cases[] = {
        {"under 4 points is no drag", &panel, {title + QPoint(2, 1)}, 0},
        {"4 points start one drag", &panel, {title + QPoint(2, 1), title + QPoint(3, 1), title + QPoint(20, 9)}, 1},
        {"an owner that takes no drags", &plain, {title + QPoint(20, 9)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        panel.drags.clear();
        tab->setDelegate(c.delegate);
        QTest::mousePress(tab, Qt::LeftButton, {}, title);
        for (const QPoint& to : c.moves) move(to);
        // Ends the press where the last move went, so the next case starts without one.
        QTest::mouseRelease(tab, Qt::LeftButton, {}, c.moves.back());
        ASSERT_EQ(panel.drags.size(), c.drags);
        if (c.drags) {
            // The view handed over is the page, not the row or its label, and the point is in page
            // coordinates.
            EXPECT_EQ(panel.drags[0].first, tab);
            EXPECT_EQ(panel.drags[0].second, title);
        }
    }
    // Moving without a press is only hovering.
    tab->setDelegate(&panel);
    // With the panel as delegate again a drag would be recorded, so an empty list means that none
    // began.
    panel.drags.clear();
    QTest::mouseMove(tab, title + QPoint(30, 0));
    EXPECT_TRUE(panel.drags.empty());
    tabs.hide();
}

TEST_F(TabTest, ScreenshotOfATabPageWithAGroupOfRows) {
    // The models outlive the page, which owns its rows.
    Row x("X Position", 120), y("Y Position", 30);
    TabPanel panel;
    FixtureTabView& tabs = panel.tabs;
    tabs.resize(420, 200);
    auto* tab = new ValueTab(QRect(0, 0, 400, 160), &tabs);
    tab->setDelegate(&panel);
    tabs.addTabViewItem("Position", "Position____", nullptr, tab->scrollView());
    tab->setGroupTitle("Position");
    auto* group = new ValueGroup(QRectF(0, 0, 206, 25), tab);
    group->setGroupTitle("Position");
    // The pointer is kept after the release, because the place of the title is worked out from it
    // later.
    ValueEditor* first = x.row.release();
    group->addMember(first);
    group->addMember(y.row.release());
    tab->addMember(group);
    tab->update(none);
    tab->sizesChanged();
    // A group inside a page measures like one in the panel: 33 for the header and 26 for each of
    // the two rows, 85 together.
    EXPECT_EQ(group->height(), 33 + 25 + 1 + 25 + 1);
    tabs.show();
    const QImage shot = uitest::GrabAndSave(tabs, "value_tab_with_group");
    EXPECT_EQ(shot.width(), 420);
    // The rows' titles are drawn, light on the dark page, where the rows sit.
    const QPoint label = first->toLabel->geometry().center() + first->pos() + group->pos() +
                         tab->mapTo(&tabs, QPoint(0, 0));
    // Looks through a box of 61 by 13 pixels round the middle of the title, because where the
    // strokes fall depends on the font. One pixel lighter than 150 is enough, and both loops stop
    // there.
    bool light = false;
    for (int dx = -30; dx <= 30 && !light; ++dx)
        for (int dy = -6; dy <= 6 && !light; ++dy)
            light = uitest::PixelAt(shot, label.x() + dx, label.y() + dy).lightness() > 150;
    EXPECT_TRUE(light) << "the first row's title shows";
    tabs.hide();
}

// The panel's tick over two pages of rows while a show plays (every model's
// change count moves each frame): standing values repaint nothing, a moved
// value repaints its own row's place on the page and no other, and the page
// not selected formats and sets nothing, keeping only the status its label
// shows, until it is selected.
TEST_F(TabTest, APanelTickRepaintsOnlyTheRowWhoseValueMovedAndSkipsThePageOutOfSight) {
    // Rows as wide as the panel's, so that every control of theirs shows.
    Row a1("Red", 10, 0, 7, 376), a2("Green", 20, 0, 8, 376), b1("Blue", 0, 0, 9, 376);
    // The panel's window draws the pages' dirty places in its display pass;
    // it goes after the tab view that it holds.
    DkThemePexaWindow window;
    window.setContentSize(QSize(420, 200));
    TabPanel panel;
    FixtureTabView& tabs = panel.tabs;
    window.setContentView(&tabs);
    tabs.resize(420, 200);
    auto* first = new ValueTab(QRect(0, 0, 400, 160), &tabs);
    auto* second = new ValueTab(QRect(0, 0, 400, 160), &tabs);
    // From here on the rows go to the pages, while the models stay with the three locals.
    ValueEditor* rowA1 = a1.row.release();
    ValueEditor* rowA2 = a2.row.release();
    ValueEditor* rowB1 = b1.row.release();
    for (auto [tab, title, rows] : {std::tuple{first, "Colour", std::vector<ValueEditor*>{rowA1, rowA2}},
                                    std::tuple{second, "Other", std::vector<ValueEditor*>{rowB1}}}) {
        tab->setDelegate(&panel);
        tabs.addTabViewItem(title, QString(title) + "____", nullptr, tab->scrollView());
        tab->setGroupTitle(title);
        for (ValueEditor* r : rows) {
            r->setParent(tab);
            tab->addMember(r);
        }
        tab->update(none);
        tab->sizesChanged();
    }
    // The selected page is the one that does its full update, so the assertions below make sure
    // that the first is on screen and the second is not.
    tabs.selectTabViewItem(0);
    ASSERT_TRUE(uitest::ShowExposed(window));
    ASSERT_TRUE(first->isVisible());
    ASSERT_FALSE(second->isVisible());
    std::vector<CueValueController*> models{&a1.model, &a2.model, &b1.model};
    uitest::PaintLog log({first, second});
    // One tick of the panel: the counts of all three models go up whether a value moved or not,
    // and both pages are updated. Painting comes later than the update, so pending events are
    // worked off and the window's display pass is run before the log is flushed and read.
    const auto tick = [&] {
        log.Clear();
        for (CueValueController* m : models) ++m->counts().changeCount;
        first->update(none);
        second->update(none);
        // What is pending, then the window's display pass.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        window.displayIfNeeded();
        log.Flush();
    };
    // Uses up what is still to be painted after the window came up, so the five standing ticks
    // start from a settled page.
    tick();
    for (int i = 0; i < 5; ++i) {
        tick();
        EXPECT_TRUE(log.Painted(first).isEmpty()) << "standing tick " << i;
    }

    struct Step {
        const char* what;
        CueValueController* model;
        float value;
        ValueEditor* row;
    };
    // 20 to 21 is a step of one, which must still repaint, and 10 to 200 is a large one.
    const Step steps[] = {
        {"the second row by one", &a2.model, 21, rowA2},
        {"the first row across the range", &a1.model, 200, rowA1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.model->setCurrentVal(s.value);
        // The counts of the standing rows go up in this tick too, so a raised count alone cannot
        // be the reason for a repaint.
        tick();
        const QRegion painted = log.Painted(first);
        EXPECT_FALSE(painted.isEmpty());
        const QRect place = s.row->convertRectToRoot(s.row->rect());
        EXPECT_TRUE(QRegion(place).contains(painted.boundingRect()))
            << "painted " << painted.boundingRect().x() << "," << painted.boundingRect().y() << " "
            << painted.boundingRect().width() << "x" << painted.boundingRect().height() << " outside the row at "
            << place.x() << "," << place.y() << " " << place.width() << "x" << place.height();
        // Compared as a number, so the way the text is formatted does not matter.
        EXPECT_EQ(s.row->toTextValue->text().toDouble(), s.value);
    }

    // Out of sight: the value is neither formatted nor set, the page's
    // status (a value away from home) still follows.
    const QString shownBefore = rowB1->toTextValue->text();
    // The row stands at 0 with a default of 0, so the page starts without the mark, and the one
    // checked later is due to the 77.
    EXPECT_FALSE(second->valueStatus().nonHomeVal);
    b1.model.setCurrentVal(77);
    tick();
    EXPECT_EQ(rowB1->toTextValue->text(), shownBefore);
    EXPECT_TRUE(second->valueStatus().nonHomeVal) << "the label's marks follow";
    // No new value is set after the page is selected: one more tick has to bring the 77 that the
    // row did not show while it was out of sight.
    tabs.selectTabViewItem(1);
    tick();
    EXPECT_EQ(rowB1->toTextValue->text().toDouble(), 77) << "shown once selected";
    window.hide();
}

} // namespace
