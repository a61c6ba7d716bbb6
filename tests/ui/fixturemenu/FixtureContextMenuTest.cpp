#include "ui/fixturemenu/FixtureContextMenu.h"

#include "fixtures/FixtureEditServices.h"
#include "fixtures/FixtureTestSupport.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "ui/kit/UiTestKit.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

using namespace fixturetest;

namespace {

// The titles of a menu as "title[tag]" with "-" for disabled, "~" hidden
// and "(…)" for a submenu.
std::vector<std::string> Titles(const std::vector<FixtureMenuItem>& items) {
    std::vector<std::string> out;
    for (const FixtureMenuItem& i : items) {
        if (i.separator) {
            out.push_back("---");
            continue;
        }
        std::string s = i.title.toStdString();
        if (i.tag) s += "[" + std::to_string(i.tag) + "]";
        if (!i.enabled) s += "-";
        if (i.hidden) s += "~";
        if (i.hasSubmenu) s += "(" + std::to_string(i.submenu.size()) + ")";
        out.push_back(s);
    }
    return out;
}

const FixtureMenuItem* Find(const std::vector<FixtureMenuItem>& items, const QString& title) {
    for (const FixtureMenuItem& i : items)
        if (i.title == title) return &i;
    return nullptr;
}

// Posts of the console notification, observed for one test.
struct NotificationLog {
    NotificationLog() {
        token = platform::PlNotificationCenter::defaultCenter().addObserverForName(
            "OrvelConsoleFixtureControllerNotification", PlObject(),
            [this](const platform::PlNotification& n) { posts.push_back(n.userInfo()); });
    }
    ~NotificationLog() { platform::PlNotificationCenter::defaultCenter().removeObserver(token); }
    platform::PlObserverToken token;
    std::vector<PlDictionary> posts;
};

struct MenuServicesScope {
    explicit MenuServicesScope(FixtureMenuServices s) { InstallFixtureMenuServices(std::move(s)); }
    ~MenuServicesScope() { InstallFixtureMenuServices({}); }
};

} // namespace

TEST(FixtureContextMenu, ContentsFollowTheKindOfFixture) {
    FixtureMenuFacts server;
    server.pxFixId = kPxFixIdServer;
    server.hasLocation = true;
    server.passthroughInputEnabled = true;
    server.passthroughAny = true;
    server.passthroughLabel = "Passthrough Art-Net";

    FixtureMenuFacts offline = server;
    offline.hasLocation = false;

    FixtureMenuFacts output;
    output.pxFixId = kPxFixIdOutputMaster;
    output.hasParent = true;
    output.hasLocation = true;

    FixtureMenuFacts program;
    program.pxFixId = kPxFixIdProgram;

    FixtureMenuFacts showController;
    showController.pxFixId = kPxFixIdShowController;

    struct Case {
        const char* name;
        FixtureMenuFacts facts;
        int flags;
        std::vector<std::string> titles;
    };
    const std::vector<Case> cases = {
        {"server with the controller items",
         server,
         kFixtureMenuWithControllerItems,
         {"Fetch Thumbnails and Rescan Media[7]", "Change Configuration[4]", "Pexa Remote Settings[9]",
          "Force Restart Pexa Network Daemon[10]", "Show Fixture Controller[1]", "Show In Separate Window[2]",
          "Delete Fixture[5]", "---", "Passthrough Art-Net[126]", "Capture Passthrough Value[127]~"}},
        {"server without a location keeps its remote items",
         offline,
         0,
         {"Fetch Thumbnails and Rescan Media[7]", "Change Configuration[4]", "Pexa Remote Settings[9]",
          "Force Restart Pexa Network Daemon[10]", "Delete Fixture[5]"}},
        {"output master",
         output,
         0,
         {"Fetch Thumbnails and Rescan Media[7]", "Change Configuration[4]-", "---",
          "Passthrough Art-Net[126]-", "Capture Passthrough Value[127]~"}},
        {"program fixture",
         program,
         0,
         {"Fetch Thumbnails and Rescan Media[7]", "Change Configuration[4]", "Delete Fixture[5]"}},
        {"show controller",
         showController,
         0,
         {"Fetch Thumbnails and Rescan Media[7]", "Change Configuration[4]-", "Delete Fixture[5]"}},
    };
    output.passthroughLabel = "Passthrough Art-Net";
    for (Case c : cases) {
        if (c.facts.pxFixId == kPxFixIdOutputMaster) c.facts.passthroughLabel = "Passthrough Art-Net";
        EXPECT_EQ(Titles(FixtureMenuItems(c.facts, c.flags)), c.titles) << c.name;
    }

    // The pass-through item's state: on with all, mixed with any, off with
    // the input disabled; capture shows with any and a live input.
    FixtureMenuFacts all = server;
    all.passthroughAll = true;
    all.passthroughLive = true;
    const auto allItems = FixtureMenuItems(all, 0);
    EXPECT_EQ(Find(allItems, "Passthrough Art-Net")->state, 2);
    EXPECT_FALSE(Find(allItems, "Capture Passthrough Value")->hidden);
    EXPECT_EQ(Find(FixtureMenuItems(server, 0), "Passthrough Art-Net")->state, 1);
    FixtureMenuFacts disabled = all;
    disabled.passthroughInputEnabled = false;
    EXPECT_EQ(Find(FixtureMenuItems(disabled, 0), "Passthrough Art-Net")->state, 0);
}

TEST(FixtureContextMenu, ALayerOfFourteenOffersSwapsWithItsOwnDisabled) {
    FixtureMenuFacts layer;
    layer.pxFixId = kPxFixIdLayer;
    layer.hasParent = true;
    layer.hasLocation = true;
    layer.layerNumOneBased = 3;
    layer.parentLayerCount = 14;
    const std::vector<FixtureMenuItem> items = FixtureMenuItems(layer, 0);
    EXPECT_EQ(Find(items, "Delete Fixture"), nullptr);
    const FixtureMenuItem* showData = Find(items, "Swap With Show Data");
    ASSERT_NE(showData, nullptr);
    ASSERT_EQ(showData->submenu.size(), 14u);
    EXPECT_EQ(showData->submenu[2].tag, 37);
    EXPECT_FALSE(showData->submenu[2].enabled);
    EXPECT_TRUE(showData->submenu[3].enabled);
    for (int n = 1; n <= 12; ++n) {
        const FixtureMenuItem* swap = Find(items, QString::asprintf("Swap With Layer %d", n));
        ASSERT_NE(swap, nullptr) << n;
        EXPECT_EQ(swap->tag, 10 + n);
        EXPECT_EQ(swap->enabled, n != 3);
    }
    const FixtureMenuItem* upper = Find(items, "Swap With Layer 13 and up");
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(Titles(upper->submenu),
              (std::vector<std::string>{"Swap With Layer 13[23]", "Swap With Layer 14[24]"}));
    // It comes after the first twelve.
    EXPECT_EQ(&items.back(), upper);

    // A backup layer has no swaps; twelve layers need no upper submenu.
    FixtureMenuFacts backup = layer;
    backup.isBackup = true;
    EXPECT_EQ(Find(FixtureMenuItems(backup, 0), "Swap With Show Data"), nullptr);
    FixtureMenuFacts twelve = layer;
    twelve.parentLayerCount = 12;
    EXPECT_EQ(Find(FixtureMenuItems(twelve, 0), "Swap With Layer 13 and up"), nullptr);
}

class FixtureMenuRigTest : public FixtureTest {
protected:
    void SetUp() override {
        FixtureTest::SetUp();
        rig = std::make_unique<MediaServerRig>();
        rig->build();
        uitest::Alerts().clear();
    }
    void TearDown() override {
        uitest::Alerts().clear();
        rig.reset();
        FixtureTest::TearDown();
    }
    std::unique_ptr<MediaServerRig> rig;
};

TEST_F(FixtureMenuRigTest, DeletingAsksAndPostsOnlyOnOK) {
    NotificationLog log;
    FixtureCell* server = (*rig)["Halvor"];
    uitest::Alerts().answer("Cancel");
    showDeleteDialog(*server);
    ASSERT_EQ(uitest::Alerts().shown().size(), 1u);
    const platform::PlAlertRequest shown = uitest::Alerts().shown()[0];
    EXPECT_EQ(shown.title, "Delete Fixture 'Halvor' ?");
    EXPECT_EQ(shown.buttons, (std::vector<std::string>{"Cancel", "OK"}));
    EXPECT_EQ(shown.style, platform::PlAlertStyle::Critical);
    EXPECT_TRUE(log.posts.empty());

    uitest::Alerts().answer("OK");
    showDeleteDialog(*server);
    ASSERT_EQ(log.posts.size(), 1u);
    EXPECT_EQ(log.posts[0].intForKey("NotificationType"), 1);
    EXPECT_EQ(log.posts[0].stringForKey("FixtureName").str(), "Halvor");

    // A layer is never deleted alone: no alert.
    showDeleteDialog(*(*rig)["Halvor Layer 1"]);
    EXPECT_EQ(uitest::Alerts().shown().size(), 2u);
    EXPECT_TRUE(uitest::Alerts().unexpected().empty());
}

TEST_F(FixtureMenuRigTest, ConfigureOpensThePatchSheetOrSaysItIsNotNeeded) {
    int opened = 0;
    int layers = -1;
    FixtureMenuServices services;
    services.showUpdateWindow = [&](FixtureCell&, const PlDictionary& loc, int numLayers, int, uint8_t,
                                    const PlString&) {
        ++opened;
        layers = numLayers;
        EXPECT_FALSE(loc.isNil());
    };
    MenuServicesScope scope(services);
    menuAction(*(*rig)["Halvor"], kFixtureMenuChangeConfiguration);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(layers, 2);
    // An output master: nothing.
    menuAction(*(*rig)["Halvor Output 1"], kFixtureMenuChangeConfiguration);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(uitest::Alerts().shown().empty());
}

TEST_F(FixtureMenuRigTest, TheMenuRunsItsCommandsByTag) {
    NotificationLog log;
    FixtureCell* server = (*rig)["Halvor"];
    std::vector<std::pair<uint32_t, uint32_t>> sent;
    FixtureMenuServices services;
    services.forceSendPexaRemoteCommand = [&](uint32_t command, uint32_t address) {
        sent.emplace_back(command, address);
    };
    int resets = 0;
    std::vector<PlObject> panels;
    services.resetLiveModel = [&](const PlObject&) { ++resets; };
    services.showRemoteSettings = [&](const PlObject& live) { panels.push_back(live); };
    MenuServicesScope scope(services);

    std::unique_ptr<QMenu> menu(rightClickMenu(*server, 0));
    EXPECT_EQ(menu->title(), "FixtureCell Menu");
    QAction* fetch = nullptr;
    for (QAction* a : menu->actions())
        if (a->data().toInt() == kFixtureMenuFetchThumbnails) fetch = a;
    ASSERT_NE(fetch, nullptr);
    fetch->trigger();
    ASSERT_EQ(log.posts.size(), 1u);
    EXPECT_EQ(log.posts[0].intForKey("NotificationType"), 11);
    const uint32_t a = server->ipAddr();
    EXPECT_EQ(log.posts[0].stringForKey("LibraryAddr").str(),
              "http://" + std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." +
                  std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255));

    uitest::Alerts().answer("Cancel");
    menuAction(*server, kFixtureMenuRestartDaemon);
    EXPECT_TRUE(sent.empty());
    uitest::Alerts().answer("OK");
    menuAction(*server, kFixtureMenuRestartDaemon);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], std::make_pair(kPexaRemoteRestartDaemon, a));
    EXPECT_EQ(uitest::Alerts().shown().back().buttons, (std::vector<std::string>{"OK", "Cancel"}));
    // The live model is reset before the question, answered or not.
    EXPECT_EQ(resets, 2);

    // Remote settings of a server that is online: the panel selects it.
    const size_t alerts = uitest::Alerts().shown().size();
    menuAction(*server, kFixtureMenuRemoteSettings);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_FALSE(panels[0].isNil());
    EXPECT_EQ(uitest::Alerts().shown().size(), alerts);
    EXPECT_TRUE(uitest::Alerts().unexpected().empty());
}

namespace {
class Browser : public FixtureBrowserInterface {
public:
    std::vector<FixtureCell*> selectedFixtureCells(bool) override { return selection; }
    PlArray midiFeedbackTasks() override { return PlArray(); }
    std::vector<FixtureCell*> selection;
};
} // namespace

TEST_F(FixtureMenuRigTest, CommandsApplyToTheSelectionOfTheSameKindWhenTheFixtureIsInIt) {
    Browser browser;
    FixtureEditServices edit;
    edit.browser = &browser;
    InstallFixtureEditServices(edit);
    FixtureCell* l1 = (*rig)["Halvor Layer 1"];
    FixtureCell* l2 = (*rig)["Halvor Layer 2"];
    FixtureCell* out = (*rig)["Halvor Output 1"];
    browser.selection = {l1, out, l2};
    EXPECT_EQ(selectedFixtureCells(*l1, false), (std::vector<FixtureCell*>{l1, l2}));
    EXPECT_EQ(selectedFixtureCells(*l1, true), (std::vector<FixtureCell*>{l1}));
    browser.selection = {l2};
    EXPECT_EQ(selectedFixtureCells(*l1, false), (std::vector<FixtureCell*>{l1}));
    FixtureCell* server = (*rig)["Halvor"];
    browser.selection = {server};
    EXPECT_EQ(selectedFixtureCells(*server, false), (std::vector<FixtureCell*>{server}));
    InstallFixtureEditServices({});
}
