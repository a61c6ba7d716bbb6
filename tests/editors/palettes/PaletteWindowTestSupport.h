/*
 * Builds a palette window in-process for each test and drives it with synthetic mouse clicks.
 * SetUp connects the shared store, a fake host and service callbacks before it requests the
 * controller; TearDown undoes this, because the store and controller are reached through static
 * accessors while the host and callbacks belong to the fixture. Tests click grid cells, then read
 * what the callbacks, the notification observer and the fake layer recorded.
 */
#pragma once

// The palette window over the real store with a fake host: one layer
// selected, scripted scene mode and editing fade mode, the status line and
// the inspector's notifications recorded.

#include "editors/palettes/PxPaletteController.h"
#include "editors/palettes/PaletteTestSupport.h"

#include "platform/foundation/PlNotificationCenter.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace palettetest {

using platform::PlData;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;


inline constexpr int kFromPalette = 0x800000;

// A cue without records: the length 8, then 0xE3 0x23, which is 9187 low byte first and matches
// the number SetUp gives the layer, then four zero bytes.
inline PlData LayerCue() {
    const uint8_t bytes[] = {0x08, 0x00, 0xE3, 0x23, 0, 0, 0, 0};
    return PlData::mutableDataWithBytes(bytes, sizeof bytes);
}

inline PlDictionary EmptyStore() {
    PlDictionary store = PlDictionary::mutableDictionary();
    store.setObject(PlNumber::numberWithInt(2), "kPxPaletteShowDataVersion");
    for (const char* k : {"Palettes", "Presets", "Groups"}) {
        // A fresh dictionary and array for each class, so that a bank added to one doesn't appear
        // in the others.
        PlDictionary c = PlDictionary::mutableDictionary();
        c.setObject(platform::PlArray::mutableArray(), "Banks");
        store.setObject(c, k);
    }
    return store;
}

class PaletteWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        store.installHost(&host);
        store.loadPxPaletteShowData(EmptyStore());
        layer = host.add("Layer 1", 9187);
        host.selection = {layer};
        PxPaletteWindowServices services;
        // The callbacks read the members when called, so a test can change sceneMode or fadeMode
        // with the window already open.
        services.isSceneMode = [this] { return sceneMode; };
        services.editingFadeModeType = [this] { return fadeMode; };
        services.setEditingFadeModeType = [this](int t) { fadeMode = t; };
        services.statusText = [this](const std::string& text, QColor) { status.push_back(text); };
        PxPaletteController::installServices(std::move(services));
        // Observing starts before the controller is requested, so notifications posted while it is
        // set up are recorded too.
        inspectorToken = platform::PlNotificationCenter::defaultCenter().addObserverForName(
            "OrvelConsoleFixtureControllerNotification", PlObject(),
            [this](const platform::PlNotification& n) { inspector.push_back(n.userInfo()); });
        c = PxPaletteController::paletteController();
        c->baseView()->resize(650, 480);
        c->baseView()->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        platform::PlNotificationCenter::defaultCenter().removeObserver(inspectorToken);
        PxPaletteController::destroySharedController();
        // The installed callbacks capture this fixture and the store points at its host member:
        // both are replaced before the fixture is destroyed.
        PxPaletteController::installServices({});
        store.installHost(nullptr);
    }

    QPoint CellCentre(CGridView* grid, int column, int row) {
        return grid->widgetRect(grid->cellFrameAtColumnRow(column, row)).center().toPoint();
    }
    void Click(CGridView* grid, int column, int row, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(grid, Qt::LeftButton, mods, CellCentre(grid, column, row));
    }
    void ChooseClass(int row) { Click(c->groupStrip(), 0, row); }
    void StorePalette(int itemID, const char* title) {
        PlDictionary item = PlDictionary::mutableDictionary();
        item.setObject(LayerCue(), "SingleCueData");
        item.setObject(PlString(title), "Title");
        // A failed assertion leaves only this helper; the calling test runs on.
        ASSERT_TRUE(store.setShowData(item, itemID, kPaletteClassPalette));
    }
    // What the fixtures were asked since the last call.
    std::vector<std::string> Calls() {
        std::vector<std::string> out = layer->calls;
        layer->calls.clear();
        return out;
    }
    QAction* MenuItem(QMenu* menu, const QString& startsWith) {
        // The first match in menu order wins, and submenus are not searched.
        for (QAction* a : menu->actions())
            if (a->text().startsWith(startsWith)) return a;
        return nullptr;
    }

    PxPaletteShowData& store = PxPaletteShowData::instance();
    FakeHost host;
    std::shared_ptr<palettetest::FakeFixture> layer;
    PxPaletteController* c = nullptr;
    bool sceneMode = true;
    int fadeMode = 0;
    std::vector<std::string> status;
    std::vector<PlDictionary> inspector;
    platform::PlObserverToken inspectorToken;
};

} // namespace palettetest
