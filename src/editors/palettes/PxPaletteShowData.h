#pragma once

// The show's presets, palettes and groups: numbered items in banks of one
// hundred, kept in the show data under "Palettes" (the very dictionary the
// show data holds, so that it is saved with the show). The one place where
// items are stored, deleted, copied, exported, imported, undone and
// recalled, also from OSC. Main thread, except oscMessage (play thread).

#include "app/PxOServices.h"
#include "control/osc/OscServices.h"
#include "editors/palettes/PxPaletteHost.h"
#include "fixtures/PresetNumbers.h"
#include "platform/foundation/Foundation.h"

#include <atomic>
#include <cstdint>
#include <string>

inline constexpr int kPaletteClassPreset = 124;
inline constexpr int kPaletteClassPalette = 125;
inline constexpr int kPaletteClassGroup = 137;
inline constexpr int kPaletteMinItem = kPresetNumberMin;
inline constexpr int kPaletteMaxItem = kPresetNumberMax;
inline constexpr int kPaletteShowDataVersion = 2;
inline constexpr const char* kPxPaletteChangedNotification = "kPxPaletteChangedNotification";

class PxPaletteShowData : public OscMessageHandler, public PxPaletteShowDataService {
public:
    static PxPaletteShowData& instance();
    static int statusIncrement() { return sStatusIncrement.load(); }

    // Main thread, at start-up or in tests; null leaves the store idle
    // (nothing is recalled, nothing registers undo).
    void installHost(PxPaletteHost* host) { host_ = host; }
    PxPaletteHost* host() const { return host_; }

    // The store dictionary and its palette class dictionary.
    platform::PlDictionary showDataDict() const { return showDataDict_; }
    platform::PlDictionary pxPaletteShowData() const;

    // Adopts the show data's "Palettes" dictionary; any older version is
    // upgraded in place (never replaced), and missing classes are added.
    void loadPxPaletteShowData(const platform::PlDictionary& store) override;
    void resetToDefaultShowData() override;
    // Brings a store to the current version in place; true when it changed.
    static bool upgradeShowData(const platform::PlDictionary& store);
    void bootstrapMissingPaletteClasses(const platform::PlDictionary& store);
    static platform::PlDictionary createDefaultBank(const platform::PlArray& banks, int bankIndex);

    platform::PlDictionary __showDataForItemID(int itemID, int paletteClass) const;
    platform::PlDictionary showDataForItemID(int itemID, int paletteClass) const;
    platform::PlString titleForItemID(int itemID, int paletteClass) const;
    static platform::PlString nameForClass(int paletteClass);
    // Whether the store keeps items of that class and number.
    static bool isValidItem(int itemID, int paletteClass);

    // Replaces the item, with undo; false when nothing was stored.
    bool setShowData(const platform::PlDictionary& item, int itemID, int paletteClass);
    bool storePaletteItem(const platform::PlDictionary& item, int itemID, int paletteClass);
    void deletePaletteItemID(int itemID, int paletteClass, bool selectedOnly);
    void copyPresetItem(const platform::PlDictionary& item, int srcID, int destID);

    // Writes the whole store as a property-list file; false (with the reason)
    // when it could not be written.
    bool exportToFile(const platform::PlString& path, std::string* error = nullptr);
    // Replaces the palettes from a file, with undo; the operator is told the
    // outcome. True when imported.
    bool importFromFile(const platform::PlString& path);
    // Checks a file's property list for import: an exported store or a show
    // file. Empty text when good, with the store and its palette class
    // (upgraded, mutable); else the refusal.
    static platform::PlString checkImport(const platform::PlObject& file, platform::PlDictionary* store,
                                          platform::PlDictionary* palettes);

    void recallPaletteItemID(int itemID, int paletteClass, int pbmode, const DFuncFilter* filter, int pxFixId);

    void addPaletteUndo(int type, const platform::PlDictionary& forPalette, const platform::PlDictionary& origPalette,
                        int itemID, int paletteClass);
    void undoPalette(const platform::PlDictionary& record);

    // Play thread: checks an OSC trigger and hands it to the main thread.
    platform::PlString oscMessage(const platform::PlDictionary& message,
                                  const platform::PlString& controlName) override;
    // Main thread: recalls what a checked OSC trigger names.
    void triggerPalette(const platform::PlDictionary& message);

    void updateGroupsWithOldNames(const platform::PlArray& oldNames, const platform::PlArray& newNames) override;

private:
    PxPaletteShowData() = default;
    platform::PlDictionary classDictionary(int paletteClass) const;
    void changed();

    static std::atomic<int> sStatusIncrement;
    platform::PlDictionary showDataDict_;
    PxPaletteHost* host_ = nullptr;
};
