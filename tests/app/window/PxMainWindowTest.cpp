// The main window: its title, the status line and the info bar, the menu
// bar's table (titles, tags, key equivalents, enabling per mode) and the
// menu commands that reach the controller (Save As through the file panel).

#include "app/PxOController.h"
#include "app/document/PxDocument.h"
#include "app/playback/PxUndoManager.h"
#include "app/window/PxMainWindow.h"
#include "app/window/PxEditCommands.h"
#include "app/window/PxMenus.h"
#include "control/osc/OscPrefs.h"
#include "foundation/VNSStringUtilCategory.h"
#include "fixtures/TCVal.h"
#include "platform/foundation/PlUserDefaults.h"
#include "ui/kit/UiTestKit.h"

#include <QApplication>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(testing::TempDir()) / ("mainwin-" + std::to_string(getpid()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        PxAppEnvironment env;
        env.defaults = platform::PlUserDefaults::defaultsWithFolder("test.helmar", (dir / "prefs").string());
        env.applicationSupportPath = (dir / "support").string();
        env.showFileRootPath = (dir / "Show Files").string();
        env.fillDefaults();
        controller.setEnvironment(std::move(env));
        window = std::make_unique<PxMainWindow>(controller);
        window->setClock([this] { return nowMs; });
    }
    void TearDown() override {
        window.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    fs::path dir;
    std::uint64_t nowMs = 1000;
    PxOController controller;
    std::unique_ptr<PxMainWindow> window;
};

TEST(PxMainWindowTitle, NamesTheShowTheSequenceItsAliasTheRateAndTheVersion) {
    const QString bar(QChar(0x2015));
    EXPECT_EQ(PxMainWindow::titleFor("", "", "", "30 fps", "2.1"),
              "Untitled   " + bar + "   30 fps   " + bar + "   v2.1");
    EXPECT_EQ(PxMainWindow::titleFor("/shows/Gala.pexashow", "Act 1", "", "25 fps", "2.1"),
              "Gala: Act 1   " + bar + "   25 fps   " + bar + "   v2.1");
    EXPECT_EQ(PxMainWindow::titleFor("/shows/my.show.pexashow", "Encore", "Act 1", "24 fps", "2.1"),
              "my.show: Encore (\"Act 1\")   " + bar + "   24 fps   " + bar + "   v2.1");
}

TEST(PxMenuTable, TitlesAreUniqueTaggedCommandsKeepTheirTagsAndKeysDoNotClash) {
    std::set<std::string_view> titles;
    std::set<std::string_view> keys;
    std::set<int> tags;
    for (const PxMenuItemSpec& item : PxMenuTable()) {
        EXPECT_TRUE(titles.insert(item.title).second) << item.title;
        if (!item.shortcut.empty()) {
            EXPECT_TRUE(keys.insert(item.shortcut).second) << item.shortcut;
        }
        if (item.action == PxMenuAction::Tag) {
            EXPECT_TRUE(tags.insert(item.tag).second) << item.tag;
        }
    }
    // The tagged commands other parts reach by number.
    const std::pair<std::string_view, int> tagged[] = {{"Add Server...", 1}, {"Preferences...", 2},
                                                       {"Set Start-up Sequence", 5}, {"Save", 7},
                                                       {"Save As...", 8}, {"Open...", 9},
                                                       {"New Show", 10}, {"Alias Sequence", 11},
                                                       {"Refresh Thumbnails", 20}};
    for (const auto& [title, tag] : tagged) {
        auto it = std::find_if(PxMenuTable().begin(), PxMenuTable().end(),
                               [&](const PxMenuItemSpec& i) { return i.title == title; });
        ASSERT_NE(it, PxMenuTable().end()) << title;
        EXPECT_EQ(it->tag, tag) << title;
    }
    EXPECT_EQ(PxMenuTitles(), (std::vector<std::string_view>{"Helmar", "File", "Edit", "Show", "Scene", "Select", "Timecode", "Window", "Help"}));
}

TEST_F(MainWindowTest, TheMenuBarFollowsTheTableAndEnablesItemsPerMode) {
    const QList<QAction*> bar = window->menuBar()->actions();
    ASSERT_EQ(bar.size(), 9);
    EXPECT_EQ(bar[1]->text(), QStringLiteral("File"));
    EXPECT_EQ(bar[2]->text(), QStringLiteral("Edit"));
    QAction* saveAs = window->menuItem("Save As...");
    ASSERT_NE(saveAs, nullptr);
    EXPECT_EQ(saveAs->data().toInt(), 8);
    EXPECT_EQ(saveAs->shortcut(), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_S));

    struct Row {
        bool sceneMode;
        std::string_view item;
        bool enabled;
        bool checked;
    };
    const Row rows[] = {
        {true, "Scene Mode", false, true},     {true, "Sequence Mode", true, false},
        {true, "Alias Sequence", false, false}, {true, "Save", true, false},
        {false, "Scene Mode", true, false},    {false, "Sequence Mode", false, true},
        {false, "Alias Sequence", true, false}, {false, "Save", true, false},
    };
    for (const Row& r : rows) {
        controller.isInSceneMode = r.sceneMode;
        window->updateMenus();
        QAction* a = window->menuItem(r.item);
        ASSERT_NE(a, nullptr) << r.item;
        EXPECT_EQ(a->isEnabled(), r.enabled) << r.item << " scene mode " << r.sceneMode;
        EXPECT_EQ(a->isChecked(), r.checked) << r.item << " scene mode " << r.sceneMode;
    }
}

// A view with clipboard commands of its own, as the scene table has.
class ClipboardView final : public QWidget, public PxEditCommandTarget {
public:
    explicit ClipboardView(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    bool editCommandEnabled(PxEditCommand command) override {
        ++asked;
        return enabled.count(command) != 0;
    }
    void performEditCommand(PxEditCommand command) override { done.push_back(command); }
    std::set<PxEditCommand> enabled;
    std::vector<PxEditCommand> done;
    int asked = 0;
};

// The items that open, close or switch the show carry the mark the menu
// handler's gate reads for OSC and MIDI; no other item does.
TEST_F(MainWindowTest, TheItemsThatSwitchTheShowAreMarkedForTheRemoteGate) {
    const std::set<std::string_view> switching = {"New Show", "Open...", "Open Show By Number", "Quit Helmar"};
    for (const PxMenuItemSpec& item : PxMenuTable()) {
        EXPECT_EQ(item.switchesShow, switching.count(item.title) == 1) << item.title;
        QAction* action = window->menuItem(item.title);
        ASSERT_NE(action, nullptr) << item.title;
        EXPECT_EQ(action->property(kPxSwitchesShowProperty).toBool(), item.switchesShow) << item.title;
    }
}

// The OSC help's introduction is what an OSC user types from: every menu
// address it gives for opening a show is a menu item's OSC form, and an
// item the remote gate holds back.
TEST(PxMenuTable, TheOscHelpOpensShowsByMenuItemsThatExistAndPassTheGate) {
    const std::string help = OscPrefs::helpText().str();
    const std::string intro = help.substr(0, help.find("OSC syntax examples:"));
    ASSERT_NE(intro.size(), help.size());
    const std::size_t opening = intro.find(" - Open a .pexashow file");
    ASSERT_NE(opening, std::string::npos) << intro;
    EXPECT_NE(intro.find("'Allow opening shows'", opening), std::string::npos) << intro;

    std::set<std::string> openers;
    const std::string prefix = "/wy/menu/";
    for (std::size_t at = intro.find(prefix, opening); at != std::string::npos; at = intro.find(prefix, at + 1)) {
        const std::size_t begin = at + prefix.size();
        const std::size_t end = intro.find_first_of("/ ,)'\n", begin);
        const std::string word = intro.substr(begin, end - begin);
        auto it = std::find_if(PxMenuTable().begin(), PxMenuTable().end(), [&](const PxMenuItemSpec& i) {
            return VNSStringUtilCategory::oscLowercaseString(platform::PlString(std::string(i.title))).str() == word;
        });
        ASSERT_NE(it, PxMenuTable().end()) << prefix << word << " names no menu item";
        EXPECT_TRUE(it->switchesShow) << prefix << word;
        openers.insert(word);
    }
    EXPECT_EQ(openers.count("openshowbynumber"), 1u) << intro;
}

TEST_F(MainWindowTest, TheEditMenusClipboardItemsGoWhereTheKeyboardIs) {
    auto* view = new ClipboardView(window->serverBrowserPane());
    auto* field = new QLineEdit(window->serverBrowserPane());
    window->show();
    QApplication::setActiveWindow(window.get());
    QAction* cut = window->menuItem("Cut");
    QAction* copy = window->menuItem("Copy");
    QAction* paste = window->menuItem("Paste");
    ASSERT_TRUE(cut && copy && paste);
    EXPECT_EQ(copy->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));

    // Focus moving to the view enables what it answers for.
    view->enabled = {PxEditCommand::Copy};
    view->setFocus();
    EXPECT_FALSE(cut->isEnabled());
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_FALSE(paste->isEnabled());
    copy->trigger();
    EXPECT_EQ(view->done, (std::vector<PxEditCommand>{PxEditCommand::Copy}));
    // Its answer changing is seen as the menu opens.
    view->enabled = {PxEditCommand::Paste};
    window->updateMenus();
    EXPECT_TRUE(paste->isEnabled());
    EXPECT_FALSE(copy->isEnabled());
    copy->trigger();
    paste->trigger();
    EXPECT_EQ(view->done, (std::vector<PxEditCommand>{PxEditCommand::Copy, PxEditCommand::Paste}));

    // A text field does its own, and the view gets nothing.
    field->setText("cue 12");
    field->setFocus();
    field->selectAll();
    window->updateMenus();
    EXPECT_TRUE(cut->isEnabled());
    cut->trigger();
    EXPECT_TRUE(field->text().isEmpty());
    paste->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("cue 12"));
    EXPECT_EQ(view->done.size(), 2u);
}

// The display tick runs sixty times a second: on a show that stands it sets
// no text, repaints none of the info bar and does not ask the keyboard's
// target about the clipboard items; what changes still shows at once.
TEST_F(MainWindowTest, ATickOfAStandingShowTouchesNothingAndAChangeShowsAtOnce) {
    auto* target = new ClipboardView(window->serverBrowserPane());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::setActiveWindow(window.get());
    target->setFocus();
    window->showStatusText(platform::PlString("Ready"));
    window->setTimecodeEntryText(platform::PlString("01:00:00:00"));
    window->updateInfoBar();

    // What the keyboard's target is asked, what the menus and the window's
    // title announce, and what of the info bar is painted.
    int actionChanges = 0, titleChanges = 0;
    for (const PxMenuItemSpec& item : PxMenuTable())
        if (QAction* a = window->menuItem(item.title))
            QObject::connect(a, &QAction::changed, [&actionChanges] { ++actionChanges; });
    QObject::connect(window.get(), &QWidget::windowTitleChanged, [&titleChanges] { ++titleChanges; });
    uitest::PaintLog paints({window->statusText(), window->tcEntryBox(), window->progressBar()});
    paints.Flush();
    paints.Clear();
    target->asked = 0;
    actionChanges = 0;
    for (int tick = 0; tick < 30; ++tick) {
        nowMs += 16;
        window->updateInfoBar();
        window->setTimecodeEntryText(platform::PlString("01:00:00:00"));
    }
    paints.Flush();
    EXPECT_EQ(target->asked, 0) << "the clipboard items asked the keyboard's target on a tick";
    EXPECT_EQ(actionChanges, 0);
    EXPECT_EQ(titleChanges, 0);
    for (QWidget* w : std::initializer_list<QWidget*>{window->statusText(), window->tcEntryBox(), window->progressBar()})
        EXPECT_EQ(paints.Paints(w), 0) << w->metaObject()->className() << " repainted on a standing tick";

    // The new time, a message, a mode and a key reach what shows them at once.
    // The window under the info bar is not painted again for them.
    uitest::PaintLog under({window.get(), window->centralWidget()});
    window->setTimecodeEntryText(platform::PlString("01:00:05:00"));
    window->showStatusText(platform::PlString("Saved Gala"));
    paints.Flush();
    under.Flush();
    EXPECT_EQ(under.Paints(window.get()), 0) << "the window painted under the info bar";
    EXPECT_EQ(under.Paints(window->centralWidget()), 0) << "the window's content painted under the info bar";
    EXPECT_EQ(window->tcEntryBox()->text(), QStringLiteral("01:00:05:00"));
    EXPECT_EQ(window->statusText()->text(), QStringLiteral("Saved Gala"));
    EXPECT_GT(paints.Paints(window->tcEntryBox()), 0);
    EXPECT_GT(paints.Paints(window->statusText()), 0);
    controller.isInSceneMode = true;
    window->updateInfoBar();
    EXPECT_TRUE(window->menuItem("Scene Mode")->isChecked()) << "a show loaded in scene mode";
    EXPECT_FALSE(window->menuItem("Scene Mode")->isEnabled());
    EXPECT_FALSE(window->menuItem("Alias Sequence")->isEnabled());
    controller.isInSceneMode = false;
    window->updateInfoBar();
    EXPECT_TRUE(window->menuItem("Sequence Mode")->isChecked());
    // The target's answer changed since focus came to it: its key is
    // matched against what it answers now.
    target->enabled = {PxEditCommand::Copy};
    QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(target->done, (std::vector<PxEditCommand>{PxEditCommand::Copy}));
    target->enabled = {};
    QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(target->done.size(), 1u) << "a command the target no longer offers ran from its key";
    // A click makes a selection: by the next tick the items say what it
    // enables, for OSC and MIDI that ask them before they fire.
    QTest::mouseClick(target, Qt::LeftButton);
    target->enabled = {PxEditCommand::Paste};
    window->updateInfoBar();
    EXPECT_TRUE(window->menuItem("Paste")->isEnabled()) << "a click's selection did not reach the menu by the next tick";
    EXPECT_FALSE(window->menuItem("Copy")->isEnabled());

    // The timecode panel takes the box's place: hidden, the box follows no
    // frame, and shown again it has the latest time.
    window->addInfoBarWidget(new QLabel(QStringLiteral("panel")));
    int boxChanges = 0;
    QObject::connect(window->tcEntryBox(), &QLineEdit::textChanged, [&boxChanges] { ++boxChanges; });
    for (const char* time : {"01:00:06:00", "01:00:07:00", "01:00:08:00"})
        window->setTimecodeEntryText(platform::PlString(time));
    EXPECT_EQ(boxChanges, 0);
    window->tcEntryBox()->show();
    EXPECT_EQ(window->tcEntryBox()->text(), QStringLiteral("01:00:08:00"));
    // The frames of a playing show come as times, the last of either kind
    // shown when the box is.
    const struct {
        const char* what;
        std::vector<std::string> texts;
        std::vector<std::string> times;
        bool timesLast;
        const char* shown;
    } hiddenTicks[] = {
        {"times alone", {}, {"01:00:09:16", "01:00:09:17"}, true, "01:00:09:17"},
        {"a text after times", {"01:00:20:00"}, {"01:00:09:16"}, false, "01:00:20:00"},
        {"a time after a text", {"01:00:20:00"}, {"01:00:18:03"}, true, "01:00:18:03"},
    };
    for (const auto& h : hiddenTicks) {
        SCOPED_TRACE(h.what);
        window->tcEntryBox()->hide();
        boxChanges = 0;
        const auto texts = [&] {
            for (const std::string& t : h.texts) window->setTimecodeEntryText(platform::PlString(t));
        };
        const auto times = [&] {
            for (const std::string& t : h.times) window->setTimecodeEntryTime(TCValFromUserString(platform::PlString(t)));
        };
        if (h.timesLast) {
            texts();
            times();
        } else {
            times();
            texts();
        }
        EXPECT_EQ(boxChanges, 0);
        window->tcEntryBox()->show();
        EXPECT_EQ(window->tcEntryBox()->text(), QString::fromUtf8(h.shown));
    }
    window->setTimecodeEntryTime(TCValFromUserString(platform::PlString("01:02:03:04")));
    EXPECT_EQ(window->tcEntryBox()->text(), QStringLiteral("01:02:03:04")) << "shown, the box follows the time at once";
}

// Finding the widget under the pointer walks the windows: it is found again
// when the pointer or a widget moves, and a widget that comes or goes under
// a pointer that stands is seen on the next tick.
TEST_F(MainWindowTest, TheToolTipUnderAStillPointerFollowsTheWidgetsThatComeAndGo) {
    QWidget* pane = window->serverBrowserPane();
    auto* under = new QLabel(QStringLiteral("under"), pane);
    under->setToolTip(QStringLiteral("Under"));
    under->setGeometry(10, 10, 120, 40);
    auto* over = new QLabel(QStringLiteral("over"), pane);
    over->setToolTip(QStringLiteral("Over"));
    over->setGeometry(10, 10, 120, 40);
    over->hide();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QPoint at = under->mapToGlobal(QPoint(60, 20));
    QTest::mouseMove(window->windowHandle(), window->windowHandle()->mapFromGlobal(at));
    QColor colour;
    ASSERT_EQ(window->toolTipUnderPointer(&colour).toStdString(), "Under");
    over->show();
    over->raise();
    EXPECT_EQ(window->toolTipUnderPointer(&colour).toStdString(), "Over");
    over->setToolTip(QStringLiteral("Over, renamed"));
    EXPECT_EQ(window->toolTipUnderPointer(&colour).toStdString(), "Over, renamed");
    over->hide();
    EXPECT_EQ(window->toolTipUnderPointer(&colour).toStdString(), "Under");
    under->move(200, 200);
    EXPECT_NE(window->toolTipUnderPointer(&colour).toStdString(), "Under") << "the widget moved away";
    QTest::mouseMove(window->windowHandle(), window->windowHandle()->mapFromGlobal(under->mapToGlobal(QPoint(5, 5))));
    EXPECT_EQ(window->toolTipUnderPointer(&colour).toStdString(), "Under");
}

// A widget without a tip of its own shows its nearest parent's; given to
// another parent under a pointer that stands, it shows the new parent's.
TEST_F(MainWindowTest, TheToolTipUnderAStillPointerFollowsTheWidgetToItsNewParent) {
    QWidget* pane = window->serverBrowserPane();
    auto* first = new QWidget(pane);
    first->setToolTip(QStringLiteral("First"));
    first->setGeometry(10, 10, 120, 40);
    auto* second = new QWidget(pane);
    second->setToolTip(QStringLiteral("Second"));
    second->setGeometry(10, 10, 120, 40);
    auto* label = new QLabel(QStringLiteral("inside"), first);
    label->setGeometry(0, 0, 120, 40);
    first->raise();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::mouseMove(window->windowHandle(), window->windowHandle()->mapFromGlobal(label->mapToGlobal(QPoint(60, 20))));
    QColor colour;
    ASSERT_EQ(window->toolTipUnderPointer(&colour).toStdString(), "First");
    label->setParent(second);
    label->setGeometry(0, 0, 120, 40);
    label->show();
    second->raise();
    EXPECT_EQ(window->toolTipUnderPointer(&colour).toStdString(), "Second");
}

// The picker's window is a window of its own: the Media Library key must
// reach the menu item from there too, or a picker in front could not be put
// away with the key that brought it.
TEST_F(MainWindowTest, TheMediaLibraryKeyWorksFromAnotherWindowOfTheProgram) {
    struct Picker : MediaPickerService {
        void refreshThumbnailsClicked(const platform::PlDictionary&) override {}
        void refreshMediaLibraryWindow() override {}
        void showMediaLibraryWindow() override {}
        void showOrHideMediaLibraryWindow() override { ++toggles; }
        int toggles = 0;
    } picker;
    PxOServices services = controller.services();
    services.mediaPicker = &picker;
    controller.installServices(services);
    window->show();
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QTest::keyClick(&other, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(picker.toggles, 1);
    services.mediaPicker = nullptr;
    controller.installServices(services);
}

TEST_F(MainWindowTest, GroupsOfAMenuAreSetApartBySeparators) {
    // The Scene menu: the items before each separator, group by group.
    QMenu* scene = nullptr;
    for (QAction* top : window->menuBar()->actions())
        if (top->text() == QStringLiteral("Scene")) scene = top->menu();
    ASSERT_NE(scene, nullptr);
    std::vector<std::vector<int>> groups(1);
    for (QAction* a : scene->actions()) {
        if (a->isSeparator())
            groups.emplace_back();
        else
            groups.back().push_back(a->data().toInt());
    }
    EXPECT_EQ(groups, (std::vector<std::vector<int>>{
                          {301, 302}, {303, 304}, {305, 306, 307}, {308, 309, 310}, {202, 201, 210, 203}, {211, 212}, {220, 221}}));
}

TEST_F(MainWindowTest, TheStatusLineShowsColouredMessagesAndClearsThemOnTheTick) {
    window->showStatusText(platform::PlString("Warning: server 2 is not answering"));
    EXPECT_EQ(window->statusText()->text(), QStringLiteral("Warning: server 2 is not answering"));
    EXPECT_EQ(window->statusText()->palette().color(QPalette::WindowText), PxStatusLine::warningColor());
    nowMs += 10001;
    window->updateInfoBar();
    EXPECT_TRUE(window->statusText()->text().isEmpty());
}

// A note with a link shows its words as an anchor that the mouse can
// follow, the rest of the text escaped; the next plain message is plain text
// again, whatever it holds. Only the program's own help and web pages open.
TEST_F(MainWindowTest, AStatusNoteLinksItsWordsAndTheNextMessageIsPlainAgain) {
    window->showLinkedStatusText(platform::PlString("Note: 'Fan' <does> cool stuff only"), true,
                                 platform::PlString("cool stuff"), platform::PlString(kFanEditingHelpAddress));
    QLabel* label = window->statusText();
    EXPECT_EQ(label->textFormat(), Qt::RichText);
    EXPECT_TRUE(label->textInteractionFlags() & Qt::LinksAccessibleByMouse);
    EXPECT_TRUE(label->text().contains(QStringLiteral("<a href=\"helmar-help:fan-editing\"")));
    EXPECT_TRUE(label->text().contains(QStringLiteral(">cool stuff</a>")));
    EXPECT_TRUE(label->text().contains(QStringLiteral("&lt;does&gt;")));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), PxStatusLine::warningColor());

    window->showStatusText(platform::PlString("Saved <b>Gala</b>"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QStringLiteral("Saved <b>Gala</b>"));
    EXPECT_FALSE(label->textInteractionFlags() & Qt::LinksAccessibleByMouse);

    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "helmar-help:other", ""})
        EXPECT_FALSE(window->openStatusLink(QString::fromUtf8(refused))) << refused;
    EXPECT_TRUE(window->openStatusLink(QString::fromUtf8(kFanEditingHelpAddress)));
    QWidget* help = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QLatin1String("Fan Editing")) help = w;
    ASSERT_NE(help, nullptr) << "the help on fan editing opened";
    help->close();
}

TEST_F(MainWindowTest, TheMediaLibrarysProgressTakesTheStatusLineWhileItFetches) {
    float progress = 0.25f;
    window->setProgressSource([&](QString* text) {
        if (progress != 0) *text = QStringLiteral("Fetching thumbnails 3 of 12");
        return progress;
    });
    window->showStatusText(platform::PlString("Saved"));
    window->updateInfoBar();
    EXPECT_TRUE(window->progressBar()->isVisibleTo(window.get()));
    EXPECT_EQ(window->progressBar()->value(), 250);
    EXPECT_EQ(window->statusText()->text(), QStringLiteral("Fetching thumbnails 3 of 12"));
    progress = 0.5f;
    window->updateInfoBar();
    EXPECT_EQ(window->progressBar()->value(), 500);
    // Done: the bar goes and the line is free again.
    progress = 0;
    window->updateInfoBar();
    EXPECT_FALSE(window->progressBar()->isVisibleTo(window.get()));
    window->showStatusText(platform::PlString("Next message"));
    EXPECT_EQ(window->statusText()->text(), QStringLiteral("Next message"));
}

TEST_F(MainWindowTest, ImportingShowDataReadsAnotherShowFileIntoAnIndependentCopy) {
    controller.showData = platform::PlDictionary::mutableDictionaryWith(
        {{"kPxShowMode", platform::PlString("kPxShowSceneMode")},
         {"Nested", platform::PlDictionary::dictionaryWith({{"a", platform::PlString("b")}})}});
    const fs::path other = dir / "Other.pexashow";
    ASSERT_TRUE(controller.saveShowData(platform::PlString(other.string())));

    uitest::FileChooser().answer(other.string());
    const platform::PlDictionary imported = controller.importShowData(platform::PlString("Import palettes from:"));
    ASSERT_FALSE(imported.isNil());
    EXPECT_EQ(imported.stringForKey("kPxShowMode").str(), "kPxShowSceneMode");
    // Deep and mutable: editing it leaves the running show alone.
    imported.dictionaryForKey("Nested").setObject(platform::PlString("c"), "a");
    EXPECT_EQ(controller.showData.dictionaryForKey("Nested").stringForKey("a").str(), "b");

    uitest::FileChooser().answer(std::nullopt);
    EXPECT_TRUE(controller.importShowData(platform::PlString("Import")).isNil()) << "cancelled";

    const fs::path junk = dir / "Junk.pexashow";
    std::ofstream(junk) << "not a show";
    uitest::Alerts().answer("OK");
    uitest::FileChooser().answer(junk.string());
    EXPECT_TRUE(controller.importShowData(platform::PlString("Import")).isNil()) << "unreadable";
}

TEST_F(MainWindowTest, SaveAsAsksForAFileAndWritesTheShowThereAndTheTitleFollows) {
    PxOServices services;
    services.mainWindow = window.get();
    controller.installServices(services);
    controller.showData = platform::PlDictionary::mutableDictionary();
    controller.showData.setObject(platform::PlString("kPxShowSceneMode"), "kPxShowMode");
    const fs::path target = dir / "Gala.pexashow";
    uitest::FileChooser().answer(target.string());
    window->menuItem("Save As...")->trigger();
    ASSERT_TRUE(fs::exists(target));
    std::string error;
    const std::string bytes = [&] {
        std::ifstream in(target, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    const platform::PlDictionary saved =
        PxOController::showDataFromBytes(platform::PlData::dataWithBytes(bytes.data(), bytes.size()), &error);
    ASSERT_FALSE(saved.isNil()) << error;
    EXPECT_EQ(saved.stringForKey("kPxShowMode").str(), "kPxShowSceneMode");
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Gala"))) << window->windowTitle().toStdString();
    // The status line says where the show went.
    EXPECT_EQ(window->statusText()->text(), QStringLiteral("Saved \"Gala.pexashow\""));
    controller.installServices({});

    // A cancelled panel writes nothing and keeps the show where it was.
    uitest::FileChooser().answer(std::nullopt);
    window->performActionWithTag(8);
    EXPECT_EQ(controller.toDocument->filePath().str(), target.string());
}

TEST_F(MainWindowTest, TheTitleMarksUnsavedChangesAsTheWindowManagerShowsThem) {
    ASSERT_NE(controller.makeDocument(platform::PlString()), nullptr);
    window->setWindowTitleFromShow();
    EXPECT_FALSE(window->isWindowModified());
    controller.toDocument->updateChangeCount(NSChangeDone);
    window->setWindowTitleFromShow();
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Untitled[*]   "))) << window->windowTitle().toStdString();
    controller.toDocument->updateChangeCount(NSChangeCleared);
    window->setWindowTitleFromShow();
    EXPECT_FALSE(window->isWindowModified());
}

// The tick leaves the title alone while what it is made of stands; each of
// its parts changed shows in it on the next tick.
TEST_F(MainWindowTest, EachPartOfTheTitleChangedShowsOnTheNextTick) {
    ASSERT_NE(controller.makeDocument(platform::PlString()), nullptr);
    const FpsType rate = gFPS;
    controller.currentSequenceSettings = platform::PlDictionary::mutableDictionary();
    window->setWindowTitleFromShow();
    int titleChanges = 0;
    QObject::connect(window.get(), &QWidget::windowTitleChanged, [&titleChanges] { ++titleChanges; });
    const struct {
        const char* what;
        std::function<void()> change;
        const char* begins;
        bool edited;
    } steps[] = {
        {"the show saved under a name", [&] { controller.toDocument->setFilePath(platform::PlString((dir / "Gala.pexashow").string())); },
         "Gala[*]   ", false},
        {"a sequence chosen", [&] { controller.setCurrentShowSeqName(platform::PlString("Act 1")); }, "Gala[*]: Act 1   ",
         false},
        {"the sequence an alias",
         [&] { controller.currentSequenceSettings.setObject(platform::PlString("Overture"), "AliasFor"); },
         "Gala[*]: Act 1 (\"Overture\")   ", false},
        {"another frame rate", [&] { gFPS = gFPS_Types[1]; }, "Gala[*]: Act 1 (\"Overture\")   ", false},
        {"an edit", [&] { controller.toDocument->updateChangeCount(NSChangeDone); }, "Gala[*]: Act 1 (\"Overture\")   ",
         true},
        {"the show renamed", [&] { controller.toDocument->setFilePath(platform::PlString((dir / "Gala 2.pexashow").string())); },
         "Gala 2[*]: Act 1 (\"Overture\")   ", true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        for (int tick = 0; tick < 3; ++tick) window->setWindowTitleFromShow();
        // The title as the window manager shows it: the mark of unsaved
        // changes where the window is modified.
        const auto shown = [&] {
            QString t = window->windowTitle();
            return t.replace(QStringLiteral("[*]"), window->isWindowModified() ? QStringLiteral("*") : QString());
        };
        const int before = titleChanges;
        const QString was = shown();
        step.change();
        window->setWindowTitleFromShow();
        EXPECT_TRUE(window->windowTitle().startsWith(QString::fromUtf8(step.begins))) << window->windowTitle().toStdString();
        EXPECT_NE(shown(), was);
        EXPECT_EQ(window->isWindowModified(), step.edited);
        for (int tick = 0; tick < 3; ++tick) window->setWindowTitleFromShow();
        EXPECT_LE(titleChanges - before, 1) << "the title was set again while nothing changed";
    }
    EXPECT_TRUE(window->windowTitle().contains(QString::fromUtf8(gFPS.typeName)));
    gFPS = rate;
}

// A frame holds the play-thread lock for milliseconds at a time; the info
// bar's tick (the title with its sequence among it) must not wait for one
// while the sequence stands, nor miss the next sequence set.
TEST_F(MainWindowTest, TheInfoBarsTickDoesNotWaitForARunningFrame) {
    ASSERT_NE(controller.makeDocument(platform::PlString()), nullptr);
    controller.setCurrentShowSeqName(platform::PlString("Act 1"));
    window->updateInfoBar();
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("Act 1"))) << window->windowTitle().toStdString();

    std::mutex gate;
    std::condition_variable changed;
    bool held = false, ticked = false, releasedAfterTheTicks = false;
    std::thread frame([&] {
        std::lock_guard frameLock(controller.playthreadLock);
        std::unique_lock lock(gate);
        held = true;
        changed.notify_all();
        // A tick that waits for this lock never says it is done: the frame
        // gives up after a while so that the test fails instead of hanging.
        releasedAfterTheTicks = changed.wait_for(lock, std::chrono::seconds(30), [&] { return ticked; });
    });
    {
        std::unique_lock lock(gate);
        changed.wait(lock, [&] { return held; });
    }
    for (int tick = 0; tick < 3; ++tick) window->updateInfoBar();
    {
        std::lock_guard lock(gate);
        ticked = true;
    }
    changed.notify_all();
    frame.join();
    EXPECT_TRUE(releasedAfterTheTicks) << "a tick waited for the frame's lock";

    controller.setCurrentShowSeqName(platform::PlString("Act 2"));
    window->updateInfoBar();
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("Act 2"))) << window->windowTitle().toStdString();
}

TEST_F(MainWindowTest, TheWindowAndItsSmallestSizeStayInsideTheScreensFreeArea) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QSize room = screen->availableGeometry().size();
    for (const bool scene : {false, true}) {
        SCOPED_TRACE(scene ? "scene mode" : "sequence mode");
        controller.isInSceneMode.store(scene);
        window->sceneModeChanged(true);
        EXPECT_LE(window->minimumWidth(), room.width());
        EXPECT_LE(window->minimumHeight(), room.height());
    }
    window->resize(room + QSize(300, 300));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_LE(window->frameGeometry().width(), room.width());
    EXPECT_LE(window->frameGeometry().height(), room.height());
    EXPECT_TRUE(screen->availableGeometry().contains(window->frameGeometry())) << "placed inside the free area";
}

TEST_F(MainWindowTest, TheSplitKeepsTheUpperHalfSixtyAndTheTimelineItsHeightAndGrowsTheTimeline) {
    controller.isInSceneMode.store(false);
    window->sceneModeChanged(true);
    window->resize(700, 560);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QSplitter* split = window->mainSplitView();
    ASSERT_NE(split, nullptr);
    // The divider can be seen and grabbed.
    EXPECT_GE(split->handleWidth(), 4);
    QSplitterHandle* handle = split->handle(1);
    ASSERT_NE(handle, nullptr);
    auto drag = [&](int toY) {
        const QPoint from = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(from.x(), toY - handle->y()), handle->mapToGlobal(QPointF(from.x(), toY - handle->y())),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(from.x(), toY - handle->y()));
    };
    const int total = split->sizes()[0] + split->sizes()[1];
    drag(split->height() - 20);
    EXPECT_GE(split->sizes()[1], 106) << "the timeline keeps 106 below the divider";
    drag(10);
    EXPECT_GE(split->sizes()[0], 60) << "the upper half keeps 60";
    EXPECT_EQ(split->sizes()[0] + split->sizes()[1], total);
    // Taller, the window gives the height to the keyframe rows.
    split->setSizes({200, total - 200});
    const QList<int> before = split->sizes();
    window->resize(700, window->height() - 40);
    window->resize(700, window->height() + 40);
    const QList<int> after = split->sizes();
    EXPECT_EQ(after[0], before[0]) << "the upper half keeps its height";
}

// In scene mode the timeline is its strips and scene row, whatever height it had
// in sequence mode and however the window is resized; back in sequence mode
// the operator may give it more again.
TEST_F(MainWindowTest, SceneModeGivesTheTimelineItsStripsAndSceneRow) {
    controller.isInSceneMode.store(false);
    window->sceneModeChanged(true);
    window->resize(700, 560);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QSplitter* split = window->mainSplitView();
    ASSERT_NE(split, nullptr);
    const int total = split->sizes()[0] + split->sizes()[1];
    split->setSizes({150, total - 150});
    controller.isInSceneMode.store(true);
    window->sceneModeChanged(true);
    EXPECT_EQ(split->sizes()[1], PxMainWindow::kSceneTimelineHeight) << "at the switch";
    window->resize(700, window->height() + 40);
    EXPECT_EQ(split->sizes()[1], PxMainWindow::kSceneTimelineHeight) << "after a resize";
    controller.isInSceneMode.store(false);
    window->sceneModeChanged(true);
    const int now = split->sizes()[0] + split->sizes()[1];
    split->setSizes({150, now - 150});
    window->resize(700, window->height() - 20);
    EXPECT_GT(split->sizes()[1], 106) << "sequence mode keeps the operator's height";
}

TEST_F(MainWindowTest, AddServerOpensThePatchDialog) {
    struct Dialog final : PxPatchDialogService {
        void showAddFixtureWindow() override { ++opened; }
        void pexaServersChanged() override {}
        int opened = 0;
    } dialog;
    PxOServices services;
    services.patchDialog = &dialog;
    controller.installServices(services);
    window->menuItem("Add Server...")->trigger();
    EXPECT_EQ(dialog.opened, 1);
    controller.installServices({});
    // Without a dialog the action only logs.
    window->menuItem("Add Server...")->trigger();
    EXPECT_EQ(dialog.opened, 1);
}

TEST_F(MainWindowTest, TheSelectMenuHandsTheBrowserTheItemsTitle) {
    std::vector<std::string> asked;
    window->setSelectHandler([&](std::string_view title) { asked.emplace_back(title); });
    for (const char* title : {"Server 2", "Layer 8", "Master", "Next Layer"}) {
        QAction* item = window->menuItem(title);
        ASSERT_NE(item, nullptr) << title;
        item->trigger();
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"Server 2", "Layer 8", "Master", "Next Layer"}));
    EXPECT_EQ(window->menuItem("Server 3")->shortcut(), QKeySequence(QStringLiteral("Ctrl+3")));
}

TEST_F(MainWindowTest, TheTimecodeBoxGoesToATypedTimeAndTurnsRedOnABadOne) {
    window->tcEntryBox()->setText(QStringLiteral("99:99:99:99"));
    QMetaObject::invokeMethod(window->tcEntryBox(), "returnPressed");
    EXPECT_EQ(window->tcEntryBox()->palette().color(QPalette::Text), PxStatusLine::errorColor());
}

TEST_F(MainWindowTest, Screenshot) {
    window->resize(1300, 640);
    window->showStatusText(platform::PlString("Show saved"));
    const QImage image = uitest::GrabAndSave(*window, "main_window");
    EXPECT_EQ(image.width(), 1300 * image.devicePixelRatio());
    // The fixture panel keeps its width beside the browser.
    EXPECT_EQ(window->fixtureControllerSuperView()->width(), PxMainWindow::fixturePanelWidth());
    // A wider panel widens its pane.
    window->setFixturePanelWidth(PxMainWindow::fixturePanelWidth() + 100);
    QApplication::processEvents();
    EXPECT_EQ(window->fixtureControllerSuperView()->width(), PxMainWindow::fixturePanelWidth() + 100);
    // The info bar's dark background at the bottom left corner.
    const QColor corner = uitest::PixelAt(image, 2, image.height() - 2);
    EXPECT_LT(corner.lightness(), 80);
}

} // namespace

namespace {

TEST(PxMainWindowLayout, TheWindowsSmallestSizeAndTheTimelinesDividerFollowTheMode) {
    // Sequence mode: the browser and 237 below it; scene mode the value tabs
    // and 564; 96 less without the timeline.
    EXPECT_EQ(PxMainWindow::pxWindowMinHeight(100, false, false), 337);
    EXPECT_EQ(PxMainWindow::pxWindowMinHeight(100, true, false), 100 + gValueTabItemHeight + 564);
    EXPECT_EQ(PxMainWindow::pxWindowMinHeight(100, false, true), 241);
    EXPECT_EQ(PxMainWindow::pxWindowMinWidth(false), 465);
    EXPECT_EQ(PxMainWindow::pxWindowMinWidth(true), PxMainWindow::fixturePanelWidth() + 415);
    struct Row {
        int proposed, height;
        bool scene;
        int at;
    };
    const Row rows[] = {{30, 600, false, 60}, {200, 600, false, 200}, {580, 600, false, 494}, {200, 600, true, 494}};
    for (const Row& r : rows)
        EXPECT_EQ(PxMainWindow::constrainSplitPosition(r.proposed, r.height, r.scene), r.at) << r.proposed;
}

TEST_F(MainWindowTest, UndoAndRedoTakeTheShowsLastStepBackAndForthAndTheEditMenuNamesIt) {
    ASSERT_NE(controller.makeDocument(platform::PlString()), nullptr);
    PxUndoManager* um = controller.undoManager();
    ASSERT_NE(um, nullptr);
    um->setGroupsByEvent(false);
    // One step of the show: a value stored, its undo storing the one before.
    int stored = 0;
    std::function<void(int)> store;
    store = [&](int v) {
        const int was = stored;
        stored = v;
        um->registerUndo(&stored, [&store, was] { store(was); });
    };
    um->beginUndoGrouping();
    store(5);
    um->setActionName("Store Scene");
    um->endUndoGrouping();

    QAction* undo = window->menuItem("Undo");
    QAction* redo = window->menuItem("Redo");
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    QMenu* edit = nullptr;
    for (QAction* top : window->menuBar()->actions())
        if (top->text() == QStringLiteral("Edit")) edit = top->menu();
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->actions().contains(undo));
    auto opened = [&] { Q_EMIT edit->aboutToShow(); };
    auto closed = [&] { Q_EMIT edit->aboutToHide(); };

    opened();
    EXPECT_EQ(undo->text(), QStringLiteral("Undo Store Scene"));
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(redo->text(), QStringLiteral("Redo"));
    EXPECT_FALSE(redo->isEnabled());
    closed();
    undo->trigger();
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(window->statusText()->text(), QStringLiteral("Undo Store Scene"));

    opened();
    EXPECT_EQ(redo->text(), QStringLiteral("Redo Store Scene"));
    EXPECT_TRUE(redo->isEnabled());
    EXPECT_FALSE(undo->isEnabled());
    closed();
    // Closed, the menu leaves both keys live.
    EXPECT_TRUE(undo->isEnabled());
    redo->trigger();
    EXPECT_EQ(stored, 5);

    // Through the keyboard.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(stored, 0);
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(stored, 5);
    // With nothing left to redo the key does nothing.
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(stored, 5);
    // A field being typed into takes the key for its own text; the show's
    // step stays.
    auto* field = new QLineEdit(window.get());
    field->show();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("12"));
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(stored, 5);
}

// Hidden, the timeline gives its room to the panel above it: no blank band
// is left where it was, and shown again it takes its height back.
TEST_F(MainWindowTest, HidingTheTimelineGivesItsHeightToThePanel) {
    window->resize(1200, 760);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QCoreApplication::processEvents();
    QWidget* panel = window->fixtureControllerSuperView();
    const int before = panel->height();
    const int timeline = window->timelinePane()->height();
    ASSERT_GT(timeline, 0);
    window->menuItem("Hide Timeline")->trigger();
    QCoreApplication::processEvents();
    // The timeline's height and the divider's between them.
    EXPECT_GE(panel->height(), before + timeline) << "panel " << before << " -> " << panel->height();
    window->menuItem("Hide Timeline")->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->timelinePane()->height(), timeline);
    EXPECT_EQ(panel->height(), before);
}

TEST_F(MainWindowTest, HidingTheTimelineLowersTheSmallestHeightAndUndoNamesItsAction) {
    const int shown = window->minimumHeight();
    window->menuItem("Hide Timeline")->trigger();
    EXPECT_TRUE(controller.defaults().boolForKey("hideTimeline"));
    EXPECT_TRUE(window->timelinePane()->isHidden());
    EXPECT_EQ(window->minimumHeight(), shown - 96);
    window->menuItem("Hide Timeline")->trigger();
    EXPECT_FALSE(window->timelinePane()->isHidden());
    EXPECT_EQ(window->minimumHeight(), shown);

    window->beginUndo(true, "Move Keyframe");
    EXPECT_EQ(window->statusText()->text(), QStringLiteral("Undo Move Keyframe"));
    window->beginUndo(false, "Move Keyframe");
    EXPECT_EQ(window->statusText()->text(), QStringLiteral("Redo Move Keyframe"));
}

} // namespace

namespace {

// A field that sets its own palette, as the panels' rows do.
class ThemedField final : public QLineEdit {
public:
    explicit ThemedField(QWidget* parent) : QLineEdit(parent) {
        setFrame(false);
        QPalette own = palette();
        own.setColor(QPalette::Base, QColor(10, 60, 10));
        setPalette(own);
    }
};

} // namespace

// The window's split views keep the palettes of the widgets inside them (a
// style sheet on a split view would make every field below it drop its own
// colours and draw the platform's white).
TEST(PxSplitViewTest, FieldsInsideKeepTheirOwnColours) {
    QWidget window;
    window.resize(300, 100);
    QSplitter* split = PxSplitView::make(Qt::Horizontal, &window);
    split->resize(300, 100);
    auto* left = new QWidget;
    auto* field = new ThemedField(left);
    field->setGeometry(10, 10, 120, 30);
    split->addWidget(left);
    split->addWidget(new QWidget);
    window.show();
    const QImage image = field->grab().toImage();
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_EQ(centre.rgb(), QColor(10, 60, 10).rgb()) << centre.name().toStdString();
}
