#include "servers/PxPatchCommon.h"

#include "app/patchops/PxPatchOperations.h"
#include "foundation/OvLog.h"

#include <cctype>
#include <mutex>
#include <string>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

constexpr int kLastSlot = 512;
constexpr int kMaxUniverseOffset = 12;

// Expected channel counts of the shipped layouts; a record of type 0 ends it.
struct PatchCrossCheck {
    int type;
    int globalMaster;
    int output;
    int layer;
};
constexpr PatchCrossCheck sPatchCrossCheck[] = {
    {16, 50, 93, 81},
    {17, 50, 63, 58},
    {18, 5, 40, 52},
    {0, 0, 0, 0},
};

const PatchCrossCheck* CrossCheckFor(int type) {
    for (const PatchCrossCheck* c = sPatchCrossCheck; c->type != 0; ++c)
        if (c->type == type) return c;
    return nullptr;
}

int ChannelsOf(const PlDictionary& profiles, const PlString& name) {
    return profiles.dictionaryForKey(name).intForKey("Channels");
}

PlDictionary Entry(const PlString& type, int sibling, int univOffset, int address, const PlString& suffix) {
    PlDictionary entry = PlDictionary::mutableDictionary();
    entry.setObject(type, "Type");
    entry.setObject(PlNumber::of(sibling), "Sibling");
    entry.setObject(PlNumber::of(univOffset), "UniverseOffsetV4");
    entry.setObject(PlNumber::of(address), "DmxAddressOneBased");
    entry.setObject(suffix, "suffix");
    return entry;
}

bool EqualsIgnoringCase(const std::string& s, size_t at, const std::string& needle) {
    if (at + needle.size() > s.size()) return false;
    for (size_t i = 0; i < needle.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[at + i])) != std::tolower(static_cast<unsigned char>(needle[i])))
            return false;
    return true;
}

std::string ReplaceAll(const std::string& s, const std::string& needle, const std::string& with, bool ignoreCase) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        const bool hit = ignoreCase ? EqualsIgnoringCase(s, i, needle) : s.compare(i, needle.size(), needle) == 0;
        if (hit) {
            out += with;
            i += needle.size();
        } else {
            out += s[i++];
        }
    }
    return out;
}

// Titles are counted in characters, not bytes.
size_t Length(const std::string& s) {
    return PlString(s).length();
}

struct LayoutState {
    std::mutex lock;
    PlDictionary flat;
    bool flatLoaded = false;
    PlArray blueprints;
};

LayoutState& Layout() {
    static LayoutState state;
    return state;
}

} // namespace

PlString PxPatchCommon::profileNameForProfile(int type) {
    static constexpr const char* kNames[] = {
        "v1.x Profile",          "v2.x Profile",          "Pexa Orsak",
        "Media Server",          "Media Server+",         "Quenta v3.10 Pan Wide",
        "Quenta v3.10 Pan Dual", "Quenta v3.10 Dual Ind", "Quenta v3.10",
        "Dual Stereoscopic",     "Halvor v3.6",           "Halvor Pan Wide v3.6",
        "Halvor v3.8",           "Halvor Pan Wide v3.8",  "Bexi v3.8",
        "Bexi Pan Wide v3.8",    "Quenta v4.x",           "Halvor v4.x",
        "Bexi v4.x",
    };
    if (type < 0 || type >= static_cast<int>(std::size(kNames))) return PlString("Unknown");
    return PlString(kNames[type]);
}

PlString PxPatchCommon::profileSuffixForProfile(int type) {
    switch (type) {
    case 16: return PlString("V4");
    case 17: return PlString("V4 Halvor");
    case 18: return PlString("V4 Bexi");
    default: return nullptr;
    }
}

PlString PxPatchCommon::globalMasterProfileName(const PlString& suffix) {
    return PlString::stringWithFormat("Pexa Global Master %@", suffix);
}

PlString PxPatchCommon::outputProfileName(const PlString& suffix) {
    return PlString::stringWithFormat("%@ %@", PlString("Pexa Master"), suffix);
}

PlString PxPatchCommon::layerProfileName(const PlString& suffix) {
    return PlString::stringWithFormat("Pexa Layer %@", suffix);
}

PlDictionary PxPatchCommon::createBlueprints(int /*baseAddress*/, int outputCount, int layerCount,
                                             const PlDictionary& profiles, int type) {
    const PlString suffix = profileSuffixForProfile(type);
    if (suffix.isNil()) {
        OvLog::log(kOvLogError, "bad profile type");
        return nullptr;
    }
    const PatchCrossCheck* check = CrossCheckFor(type);
    if (!check) OvLog::log(kOvLogError, "no cross checker for profile %d!", type);

    const PlString gmName = globalMasterProfileName(suffix);
    const PlString outName = outputProfileName(suffix);
    const PlString layerName = layerProfileName(suffix);
    const int gmChannels = ChannelsOf(profiles, gmName);
    const int outChannels = ChannelsOf(profiles, outName);
    const int layerChannels = ChannelsOf(profiles, layerName);

    PlArray entries = PlArray::mutableArray();
    entries.addObject(Entry(gmName, 0, 0, 1, PlString("Master")));
    int univOffset = 0;
    int next = gmChannels + 1;

    int firstOutputOfUniverse = 1;
    for (int output = 1; output <= outputCount; ++output) {
        if (next + outChannels - 1 > kLastSlot) {
            ++univOffset;
            next = 1;
            firstOutputOfUniverse = output;
        }
        if (check) {
            const int expected = univOffset == 0 ? check->globalMaster + (output - 1) * check->output + 1
                                                 : (output - firstOutputOfUniverse) * check->output + 1;
            if (expected != next)
                OvLog::log(kOvLogError, "Profile '%s' Output %d dmx offset mismatch %d vs. %d", outName.UTF8String(),
                           output, next, expected);
        }
        entries.addObject(Entry(outName, output, univOffset, next, PlString::stringWithFormat("Output %d", output)));
        next += outChannels;
    }

    if (type == 16 || type == 17) {
        // Layers of these servers begin a universe of their own.
        ++univOffset;
        next = 1;
    }
    int firstLayerOfUniverse = 1;
    int firstLayerAddress = next;
    for (int layer = 1; layer <= layerCount; ++layer) {
        if (next + layerChannels - 1 > kLastSlot) {
            if (univOffset > kMaxUniverseOffset - 1) {
                OvLog::log(kOvLogError, "Profile '%s' Layer %d too many dmx universes %d!", layerName.UTF8String(),
                           layer, univOffset + 1);
                break;
            }
            ++univOffset;
            next = 1;
            firstLayerOfUniverse = layer;
            firstLayerAddress = 1;
        }
        if (check) {
            const int expected = (layer - firstLayerOfUniverse) * check->layer + firstLayerAddress;
            if (expected != next)
                OvLog::log(kOvLogError, "Profile '%s' Layer %d dmx offset mismatch %d vs. %d", layerName.UTF8String(),
                           layer, next, expected);
        }
        PlDictionary entry = Entry(layerName, outputCount + layer, univOffset, next,
                                   PlString::stringWithFormat("Layer %d", layer));
        entry.setObject(PlNumber::of(layer), "LayerNum");
        entries.addObject(entry);
        next += layerChannels;
    }

    PlDictionary blueprint = PlDictionary::mutableDictionary();
    blueprint.setObject(PlNumber::of(2), kPxPatchKeyBlueprintsVersion);
    blueprint.setObject(entries, kPxPatchKeyBlueprints);
    return blueprint;
}

void PxPatchCommon::installInApplication() {
    InstallPatchBlueprintMaker([](int address, int outputs, int layers, const PlDictionary& profiles, int type) {
        return createBlueprints(address, outputs, layers, profiles, type);
    });
}

PlString PxPatchCommon::trimParameterTitle(const PlString& title) {
    constexpr size_t kShort = 12;
    std::string t = title.str();
    if (Length(t) <= kShort) return title;
    t = ReplaceAll(t, "object ", "obj ", false);
    t = ReplaceAll(t, "Object ", "Obj ", false);
    if (Length(t) > kShort) {
        t = ReplaceAll(t, "Control", "Ctrl", false);
        if (Length(t) > kShort) t = ReplaceAll(t, "control", "ctrl", false);
    }
    if (Length(t) > kShort) t = ReplaceAll(t, "ation", "ate", true);
    if (Length(t) > kShort) t = ReplaceAll(t, "ate", "", true);
    return PlString(t);
}

// ---- Layout services ----

PlDictionary PxPatchCommon::pxPatchProfilesFlat() {
    LayoutState& state = Layout();
    std::lock_guard guard(state.lock);
    if (!state.flatLoaded) {
        state.flatLoaded = true;
        const PlString path = platform::PlBundle::mainBundle().pathForResource("PxPatchProfilesFlat", "plist");
        if (!path.isNil() && path.length() > 0) state.flat = PlDictionary::dictionaryWithContentsOfFile(path);
        if (state.flat.isNil()) OvLog::log(kOvLogError, "PxPatchProfilesFlat not loaded");
    }
    return state.flat;
}

void PxPatchCommon::setPxPatchProfilesFlat(const PlDictionary& profiles) {
    LayoutState& state = Layout();
    std::lock_guard guard(state.lock);
    state.flat = profiles;
    state.flatLoaded = true;
}

void PxPatchCommon::updatePatchBlueprints(int type, int layerCount, int outputCount) {
    const PlDictionary flat = pxPatchProfilesFlat();
    const PlDictionary blueprint = createBlueprints(1, outputCount, layerCount, flat, type);
    LayoutState& state = Layout();
    std::lock_guard guard(state.lock);
    state.blueprints = blueprint.isNil() ? PlArray() : blueprint.arrayForKey(kPxPatchKeyBlueprints);
}

PlArray PxPatchCommon::patchBlueprints() {
    LayoutState& state = Layout();
    std::lock_guard guard(state.lock);
    return state.blueprints;
}

void PxPatchCommon::initPatchDMX_Default(PxPatchDMXLayout& layout, PxPatchDMXEntry& fix, int univOffset,
                                         int fixAddrOffset, const PlDictionary& profile) {
    const int channels = profile.intForKey("Channels");
    // A zero-based address: the fixture's last slot is fixAddrOffset + channels.
    if (fixAddrOffset < 0 || fixAddrOffset + channels > kLastSlot) {
        OvLog logger;
        logger.setLoggingTag("PATCH");
        logger.e("bad blueprints fixAddrOffset %d + Channels %d = %d (range 0 to 512)", fixAddrOffset, channels,
                 fixAddrOffset + channels);
    }
    fix.univOffset = univOffset;
    fix.fixAddrOffset = fixAddrOffset;
    if (univOffset > layout.highestUnivOffset) layout.highestUnivOffset = univOffset;
}

void PxPatchCommon::initPatchDMX(PxPatchDMXLayout& layout, bool updateBlueprints, int type, int layerCount,
                                 int outputCount) {
    layout = PxPatchDMXLayout{};
    for (int i = 0; i < PxPatchDMXLayout::kUniverseSlots; ++i) layout.universes[i] = i;
    if (type < 16) {
        layout.sevenOrMoreLayers = layerCount >= 7;
        return;
    }
    if (updateBlueprints) updatePatchBlueprints(type, layerCount, outputCount);
    const PlArray blueprints = patchBlueprints();
    const PlDictionary flat = pxPatchProfilesFlat();
    OvLog logger;
    logger.setLoggingTag("PATCH");
    for (size_t i = 0; i < blueprints.count(); ++i) {
        const PlDictionary entry = blueprints.objectAtIndex(i).asDictionary();
        const int univOffset = entry.intForKey("UniverseOffsetV4");
        const int address = entry.intForKey("DmxAddressOneBased");
        if (univOffset < 0 || univOffset > kMaxUniverseOffset) {
            logger.e("bad blueprints univOffset %d", univOffset);
            continue;
        }
        if (address < 1 || address > kLastSlot) {
            logger.e("bad blueprints kPxProfileKeyDmxAddress %d", address);
            continue;
        }
        const PlDictionary profile = flat.dictionaryForKey(entry.stringForKey("Type"));
        const PlString suffix = entry.stringForKey("suffix");
        if (entry.containsKey("LayerNum")) {
            const int layer = entry.intForKey("LayerNum");
            if (layer < 1 || layer > PxPatchDMXLayout::kMaxLayers) {
                logger.e("bad blueprints LayerNum %d", layer);
                continue;
            }
            initPatchDMX_Default(layout, layout.layers[layer], univOffset, address - 1, profile);
        } else if (suffix.hasPrefix("Output")) {
            const int output = entry.intForKey("Sibling");
            if (output < 1 || output > PxPatchDMXLayout::kMaxOutputs) {
                logger.e("bad blueprints outputNum (Sibling) %d", output);
                continue;
            }
            initPatchDMX_Default(layout, layout.outputs[output], univOffset, address - 1, profile);
        } else {
            initPatchDMX_Default(layout, layout.globalMaster, univOffset, address - 1, profile);
        }
    }
}

void PxPatchCommon::addParametersFromArray(const PlArray& params, const PlArray& flatParams) {
    for (size_t i = 0; i < params.count(); ++i) {
        const PlObject item = params.objectAtIndex(i);
        if (item.isArray()) {
            addParametersFromArray(item.asArray(), flatParams);
            continue;
        }
        const PlDictionary param = item.asDictionary();
        if (param.isNil()) continue;
        const int address = param.intForKey("DmxAddressOneBased");
        if (address <= 0) continue;
        PlDictionary copy = param.deepMutableCopy().asDictionary();
        copy.removeObjectForKey("mEncoderSensitivity");
        copy.removeObjectForKey("valueRanges");
        copy.removeObjectForKey("VProfileDict");
        copy.setObject(trimParameterTitle(param.stringForKey("Name")), "Name");
        if (param.intForKey("Type") == 10) {
            copy.setObject(PlNumber::of(1), "Type");
            flatParams.addObject(copy);
            PlDictionary file = copy.deepMutableCopy().asDictionary();
            file.setObject(PlString("File"), "Name");
            file.setObject(PlNumber::of(address + 1), "DmxAddressOneBased");
            flatParams.addObject(file);
        } else {
            flatParams.addObject(copy);
        }
    }
}

void PxPatchCommon::developmentBuildProfiles(const PlDictionary&, const PlDictionary&) {}
