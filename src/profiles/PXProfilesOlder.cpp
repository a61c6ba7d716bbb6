// Matching of the older server layouts, whose library entries carry their
// DMX addresses and are tied to the profile parameters on those addresses,
// and the developers' profile-date checks.

#include "profiles/PXProfiles.h"

#include "profiles/VConsoleProfiles.h"
#include "profiles/VProfile.h"
#include "profiles/VProfileDeviceInfo.h"
#include "profiles/VProfileParam.h"
#include "profiles/VQuickPatch.h"

#include "foundation/OvLog.h"
#include "foundation/VAlert.h"
#include "foundation/VLog.h"
#include "foundation/VNSDateCategory.h"
#include "foundation/VStr255.h"

#include "platform/foundation/PlBundle.h"
#include "platform/foundation/PlNumber.h"
#include "platform/foundation/PlUserDefaults.h"
#include "platform/process/Subprocess.h"
#include "platform/runloop/MainThread.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <thread>
#include <vector>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

constexpr const char* kDefaultOlderRoot = "Orvel Lighting-PexaV3-";
constexpr const char* kRawProfilesTail = "CommonUI/Hollin/Application Deployment/Raw-Profiles";
constexpr const char* kHeaderInTree = "Helmar/HollinGlue/PXProfiles.h";
constexpr const char* kSourceControlTool = "/usr/bin/svn";

void Log(unsigned char level, const std::string& text) {
    VLog::Log(level, text.c_str());
}

PlNumber Number(int v) {
    return PlNumber::numberWithInt(v);
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

std::vector<const VProfileParam*> SortedParams(const VProfile& profile) {
    std::vector<const VProfileParam*> params;
    if (const VProfileDeviceInfo* info = profile.GetDeviceInfo())
        for (const auto& [name, param] : info->params())
            if (param) params.push_back(param.get());
    std::stable_sort(params.begin(), params.end(), PXProfiles::sortByVParamDmxChannel);
    return params;
}

bool Usable(const VProfileParam& param) {
    return param.info().mDmxChannelOffset >= 0 && param.info().mParamID != 0;
}

PlArray Flatten(const PlObject& group) {
    const PlArray flat = PlArray::mutableArray();
    PXProfiles::deprecated_recursiveFlattenObjects(group, flat);
    return flat;
}

// The name of a flattened group: the last plain string before ".Tab" in a
// tab group, else its last plain string.
std::string GroupName(const PlArray& flat, bool* isTab) {
    std::string name;
    bool tab = false;
    for (const PlObject& o : flat.objects()) {
        if (!o.isString()) continue;
        const std::string s = o.asString().str();
        if (s == ".Tab") {
            tab = true;
            break;
        }
        if (!s.empty() && s[0] != '.') name = s;
    }
    if (!tab) {
        name.clear();
        for (const PlObject& o : flat.objects())
            if (o.isString() && !o.asString().str().empty() && o.asString().str()[0] != '.')
                name = o.asString().str();
    }
    if (isTab) *isTab = tab;
    return name;
}

int SlotForGroupName(const std::string& name) {
    static const std::map<std::string, int> kSlots = {
        {"Media", 1},  {"Geometry", 2},  {"Size", 3},   {"Position", 4}, {"Effects", 5},
        {"Object", 6}, {"Animation", 7}, {"Rotate", 8}, {"Spin", 9},     {"Sync", 10},
    };
    auto it = kSlots.find(name);
    return it == kSlots.end() ? 0 : it->second;
}

PlArray Group(std::initializer_list<const char*> strings) {
    const PlArray g = PlArray::mutableArray();
    for (const char* s : strings) g.addObject(PlString(s));
    return g;
}

std::size_t LastGroupIndex(const PlArray& parameters) {
    std::size_t last = 0;
    for (std::size_t i = 0; i < parameters.count(); ++i)
        if (parameters.objectAtIndex(i).isArray()) last = i;
    return last;
}

PlDictionary ComponentDict(const std::string& name, int channels, int parentOffset) {
    const PlDictionary d = PlDictionary::mutableDictionary();
    d.setObject(PlString(name), "VProfileName");
    d.setObject(Number(channels), "dmxChannelCount");
    d.setObject(Number(parentOffset), "parentDmxOffset");
    return d;
}

void AddOnce(const PlArray& list, const PlDictionary& d) {
    if (list.indexOfObjectIdenticalTo(d) == platform::kPlNotFound) list.addObject(d);
}

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

double ModificationTime(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return 0;
    return static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string LastComponent(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const std::size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// A source-server address a source-control client can be pointed at.
bool IsUsableServerURL(const std::string& url) {
    for (const char* scheme : {"https://", "http://", "svn://", "svn+ssh://"}) {
        const std::string s = scheme;
        if (url.rfind(s, 0) != 0) continue;
        const std::string rest = url.substr(s.size());
        const std::string host = rest.substr(0, rest.find('/'));
        return !host.empty() && host.find_first_of(" \t\r\n") == std::string::npos;
    }
    return false;
}

} // namespace

// One component profile's ties: the library entry each parameter ID was
// tied to.
struct PXProfiles::OlderTying {
    std::map<int, PlDictionary> byParamID;
    bool overlap = false;
};

void PXProfiles::deprecated_recursiveFlattenObjects(const PlObject& object, const PlArray& group) {
    if (object.isArray() && object.isMutable()) {
        for (const PlObject& o : object.asArray().objects()) deprecated_recursiveFlattenObjects(o, group);
    } else if ((object.isDictionary() && object.isMutable()) || object.isString()) {
        group.addObject(object);
    } else {
        VLog::Log(6, "profile not mutable");
    }
}

int PXProfiles::profileGroupForLayerParam(const VProfileParam& param) {
    const std::string label = Lower(param.longLabel());
    const auto has = [&](const char* part) { return label.find(Lower(part)) != std::string::npos; };
    if (has("pos")) return 4;
    if (has("size") || has("scale") || has("aspect")) return 3;
    if (has("anim")) return 7;
    if (has("spin")) return 9;
    if (has("obj")) return 6;
    if (has("effect") || has("FX")) return 5;
    if (has("rotat")) return 8;
    if (has("draw mode") || has("blend mode") || has("frame blend") || has("drevik blend") || has("blend"))
        return 5;
    if (has("play mode")) return 1;
    if (has("play speed") || has("xfade") || has("trans")) return 1;
    return 0;
}

bool PXProfiles::tieEntries(const PlArray& entries, VProfile& profile, const PlDictionary& vProfileDict,
                            OlderTying& tying) {
    const std::vector<const VProfileParam*> params = SortedParams(profile);
    for (const PlObject& o : entries.objects()) {
        const PlDictionary entry = o.asDictionary();
        if (entry.isNil() || entry.objectForKey("DmxAddressOneBased").isNil() ||
            !entry.objectForKey("FixState").isNil())
            continue;
        const int address = entry.intForKey("DmxAddressOneBased");
        const bool pair = entry.intForKey("Type") == 10;
        for (const VProfileParam* param : params) {
            if (!Usable(*param)) continue;
            const int at = param->info().mDmxChannelOffset + mParentDmxOffset;
            if (address != at + 1 && !(pair && address == at)) continue;
            const int id = param->info().mParamID;
            auto it = tying.byParamID.find(id);
            if (it != tying.byParamID.end()) {
                if (it->second.isIdenticalTo(entry)) continue;
                Log(6, "overlap dmx addr " + std::to_string(at) + " " + entry.description().str() + " " +
                           it->second.description().str());
                tying.overlap = true;
                continue;
            }
            entry.setObject(vProfileDict, "VProfileDict");
            tying.byParamID[id] = entry;
        }
    }
    return tying.overlap;
}

void PXProfiles::completeFromProfile(VProfile& profile, const PlDictionary& vProfileDict, OlderTying& tying,
                                     const std::function<PlArray(const VProfileParam&)>& groupFor,
                                     const PlArray& matchList, bool findTiedGroup) {
    for (const VProfileParam* param : SortedParams(profile)) {
        if (!Usable(*param)) continue;
        auto it = tying.byParamID.find(param->info().mParamID);
        if (it != tying.byParamID.end()) {
            // A tied entry's timing channel goes into the group that holds it.
            if (findTiedGroup) mCurrentGroup = PlArray();
            update(it->second, *param, vProfileDict);
            continue;
        }
        const PlArray group = groupFor(*param);
        if (group.isNil()) {
            Log(2, "Profile group not found for " + param->longLabel());
            continue;
        }
        mCurrentGroup = group;
        addVProfileParam(*param, vProfileDict, PlDictionary());
    }
    if (!matchList.isNil()) AddOnce(matchList, vProfileDict);
}

PlDictionary PXProfiles::deprecated_matchVProfile(const PlDictionary& kind,
                                                  const std::string& quickPatchName) {
    resetForNextProfile();
    if (kind.objectForKey("VProfileMatchInfo").isArray()) return kind;
    const PlDictionary copy = kind.deepMutableCopy().asDictionary();
    if (copy.isNil()) throw PXProfilesNotSerializable();
    const std::string type = copy.stringForKey("Type").str();
    if (type.rfind("Pexa Master", 0) == 0) {
        mMatchingPxFixId = kOutputMasterFixId;
        mOlderOverlap = false;
        const PlDictionary matched = deprecated_matchMasterProfiles(copy, quickPatchName);
        return mOlderOverlap ? kind : matched;
    }
    if (type.rfind("Pexa Layer", 0) == 0) return olderLayer(kind, copy);
    return olderSingle(kind, copy);
}

PlDictionary PXProfiles::olderLayer(const PlDictionary& kind, const PlDictionary& copy) {
    mMatchingPxFixId = kLayerFixId;
    const std::string root = copy.objectForKey("VProfileRoot").isString()
                                 ? copy.stringForKey("VProfileRoot").str()
                                 : kDefaultOlderRoot;
    const std::string mainName = root.rfind("Orvel Lighting-PExa Helmar", 0) == 0
                                     ? std::string("Orvel Lighting-PExa Helmar")
                                     : root + "Texture";
    const bool edition = Contains(root, "Halvor") || Contains(root, "Bexi");
    TRef<VProfile*> object;
    std::string objectName;
    if (!edition) {
        objectName = mMatchingPexaV4 ? "Orvel Lighting-PExaV4-Effects" : "Orvel Lighting-PExaV3-Object";
        object = lookupProfile(objectName);
        if (!object) {
            Log(130, "ERROR: Matching Profile not found for " + objectName);
            return kind;
        }
    }
    TRef<VProfile*> main = lookupProfile(mainName);
    if (!main) {
        Log(130, "ERROR: Matching Profile not found for " + mainName);
        return copy;
    }
    const PlArray parameters = copy.arrayForKey("Parameters");
    if (parameters.isNil() || !parameters.isMutable()) {
        Log(2, "Fixture library kind " + copy.stringForKey("Type").str() +
                   " has Parameters that are no group structure; left as it is");
        return kind;
    }
    const int mainChannels = main->mLumPInfo.mNumDMXAddresses;
    const int objectChannels = object ? object->mLumPInfo.mNumDMXAddresses : 0;
    copy.setObject(Number(mainChannels + objectChannels), "Channels");
    const PlDictionary mainDict = ComponentDict(mainName, mainChannels, 0);
    const PlDictionary objectDict =
        object ? ComponentDict(objectName, objectChannels, mainChannels) : PlDictionary();

    std::size_t insertAt = LastGroupIndex(parameters);
    OlderTying mainTies, objectTies;
    const std::vector<PlObject> groups = parameters.objects();
    for (std::size_t index = 0; index < groups.size(); ++index) {
        if (!groups[index].isArray()) continue;
        const PlArray group = groups[index].asArray();
        PlArray flat = Flatten(group);
        bool isTab = false;
        std::string name = GroupName(flat, &isTab);
        int slot = 0;
        if (isTab) {
            if (name == "3D") {
                name = "Object";
                flat.removeObject(PlString("3D"));
                flat.insertObject(PlString("Object"), 0);
            }
            if (name == "Effects") insertAt = index;
            slot = SlotForGroupName(name);
        } else if (name == "Media") {
            slot = 1;
        }
        if (slot) {
            mDeprecatedFlatGroups[slot] = flat;
            mDeprecatedGroupInProfile[slot] = group;
        }
        const PlArray mainEntries = PlArray::mutableArray(), objectEntries = PlArray::mutableArray();
        for (const PlObject& o : flat.objects()) {
            const PlDictionary e = o.asDictionary();
            if (e.isNil()) continue;
            // Addresses count from 1: the main profile's channels are 1 to its footprint.
            (e.intForKey("DmxAddressOneBased") <= mainChannels ? mainEntries : objectEntries).addObject(e);
        }
        mParentDmxOffset = 0;
        tieEntries(mainEntries, *main, mainDict, mainTies);
        if (object) {
            mParentDmxOffset = mainChannels;
            tieEntries(objectEntries, *object, objectDict, objectTies);
        }
    }
    if (mainTies.overlap || objectTies.overlap) return kind;

    const bool halvorOrBexi = Contains(root, "Halvor") || Contains(root, "Bexi");
    const auto place = [&](int slot, const PlArray& group, std::size_t at) {
        if (!mDeprecatedGroupInProfile[slot].isNil()) return;
        mDeprecatedGroupInProfile[slot] = group;
        mDeprecatedFlatGroups[slot] = PlArray::mutableArray();
        parameters.insertObject(group, std::min(at, parameters.count()));
    };
    place(2, Group({"Geometry", ".Tab", ".Summary,0"}), insertAt);
    for (auto [slot, group] : {std::pair{3, Group({"Size", ".Summary,0"})},
                               std::pair{4, Group({"Position", ".Summary,1000,1"})}}) {
        if (!mDeprecatedGroupInProfile[slot].isNil()) continue;
        mDeprecatedGroupInProfile[slot] = group;
        mDeprecatedFlatGroups[slot] = PlArray::mutableArray();
        mDeprecatedGroupInProfile[2].addObject(group);
    }
    place(5, Group({"Effects", ".Tab", ".Summary,0"}), insertAt + 1);
    place(6, Group({"Object", ".Tab"}), insertAt + 2);
    if (!Contains(root, "PExaV3 Halvor") && !Contains(root, "Bexi"))
        place(7, Group({"Animation", ".Tab", ".Summary,1000,1001,2"}), insertAt + 3);
    place(8, Group({"Rotate", ".Tab", ".Summary,1000,1001,2"}), halvorOrBexi ? insertAt + 3 : insertAt + 4);
    if (!halvorOrBexi) place(9, Group({"Spin", ".Tab", ".Summary,1000,1001,2"}), insertAt + 5);
    place(10, Group({"Sync", ".Tab"}), parameters.count());

    const PlArray matchList = PlArray::mutableArray();
    const auto slotGroup = [&](int fallback) {
        return [this, fallback](const VProfileParam& param) {
            const int slot = profileGroupForLayerParam(param);
            const PlArray group = slot ? mDeprecatedGroupInProfile[slot] : PlArray();
            return group.isNil() ? mDeprecatedGroupInProfile[fallback] : group;
        };
    };
    mParentDmxOffset = 0;
    mCurrentGroup = PlArray();
    completeFromProfile(*main, mainDict, mainTies, slotGroup(1), matchList, true);
    if (object) {
        mParentDmxOffset = mainChannels;
        mCurrentGroup = PlArray();
        completeFromProfile(*object, objectDict, objectTies, slotGroup(6), matchList, true);
    }
    copy.setObject(matchList, "VProfileMatchInfo");
    return copy;
}

PlDictionary PXProfiles::olderSingle(const PlDictionary& kind, const PlDictionary& copy) {
    // The identifiers of other kinds are their own.
    mMatchingPxFixId = 0;
    if (!copy.objectForKey("VProfileRoot").isString()) return kind;
    const std::string name = copy.stringForKey("VProfileRoot").str();
    TRef<VProfile*> profile = lookupProfile(name);
    if (!profile) return copy;
    const PlArray parameters = copy.arrayForKey("Parameters");
    const int channels = profile->mLumPInfo.mNumDMXAddresses;
    const PlDictionary dict = ComponentDict(name, channels, 0);
    dict.setObject(Number(0), "vChannelOffset");
    mParentDmxOffset = 0;
    OlderTying ties;
    for (const PlObject& group : parameters.objects())
        if (group.isArray()) tieEntries(Flatten(group), *profile, dict, ties);
    mCurrentGroup = PlArray();
    completeFromProfile(
        *profile, dict, ties, [](const VProfileParam&) { return PlArray(); }, PlArray(), true);
    copy.setObject(Number(channels), "Channels");
    return ties.overlap ? kind : copy;
}

PlDictionary PXProfiles::deprecated_matchMasterProfiles(const PlDictionary& copy,
                                                        const std::string& quickPatchName) {
    static const char* const kGroupNames[] = {"Camera",   "Pixel",         "Shutter",
                                              "Keystone", "Ambient Light", "Spot Light"};
    TRef<VConsoleProfiles*> library = consoleProfiles();
    if (!library) {
        Log(130, "ERROR: Matching Profile not found for " + quickPatchName);
        return copy;
    }
    const VQuickPatchDevice device = library->GetQuickPatchDeviceForDevice(quickPatchName);
    if (device.empty()) {
        copy.setObject(Number(0), "Channels");
        return copy;
    }
    const std::string root = copy.objectForKey("VProfileRoot").isString()
                                 ? copy.stringForKey("VProfileRoot").str()
                                 : kDefaultOlderRoot;
    const PlArray parameters = copy.arrayForKey("Parameters");
    if (parameters.isNil() || !parameters.isMutable()) {
        Log(2, "Fixture library kind " + copy.stringForKey("Type").str() +
                   " has Parameters that are no group structure; left as it is");
        mOlderOverlap = true;
        return copy;
    }
    const PlArray matchList = PlArray::mutableArray();
    int firstOffset = 0;
    int footprint = 0;
    std::size_t insertAt = LastGroupIndex(parameters);
    for (const VQuickPatchComponent& component : device.components()) {
        const std::string& option = component.option();
        std::string groupName;
        for (const char* name : kGroupNames)
            if (option.find(name) != std::string::npos) {
                groupName = name;
                break;
            }
        if (groupName.empty()) continue;
        if (groupName == "Camera") firstOffset = component.dmxOffset();
        const std::string profileName = root + option;
        TRef<VProfile*> profile = lookupProfile(profileName);
        if (!profile) {
            Log(130, "ERROR: Matching Profile not found for " + quickPatchName + " " + profileName);
            continue;
        }
        mParentDmxOffset = component.dmxOffset() - (mMatchingPexaV4 ? firstOffset : 0);
        const int channels = profile->mLumPInfo.mNumDMXAddresses;
        footprint = std::max(footprint, mParentDmxOffset + channels);
        const PlDictionary dict = ComponentDict(profileName, channels, mParentDmxOffset);
        dict.setObject(Number(component.channelOffset()), "vChannelOffset");

        mCurrentGroup = PlArray();
        OlderTying ties;
        for (const PlObject& element : parameters.objects()) {
            if (!element.isArray()) continue;
            const PlArray group = element.asArray();
            const PlArray flat = Flatten(group);
            bool isTab = false;
            const std::string name = GroupName(flat, &isTab);
            if (groupName == "Ambient Light" || groupName == "Spot Light") {
                if (name != "Lighting") continue;
                PlArray chosen;
                if (groupName == "Ambient Light") {
                    const PlArray third = group.objectAtIndex(2).asArray();
                    if (third.isNil()) continue;
                    chosen = Flatten(third);
                    mCurrentGroup = third;
                } else {
                    static const std::map<int, std::size_t> kSpotIndex = {{4, 3}, {8, 4}, {12, 5}, {16, 6}};
                    auto it = kSpotIndex.find(component.dmxOffset());
                    const PlArray element = (it != kSpotIndex.end() && it->second < group.count())
                                                ? group.objectAtIndex(it->second).asArray()
                                                : PlArray();
                    chosen = element.isNil() ? flat : Flatten(element);
                }
                tieEntries(chosen, *profile, dict, ties);
                break;
            }
            if (isTab && name == option) mDuplicateGroupIndex = 1;
            tieEntries(flat, *profile, dict, ties);
        }
        if (ties.overlap) mOlderOverlap = true;
        if (mOlderOverlap) continue;

        const PlArray chosenGroup = mCurrentGroup;
        PlArray ownGroup;
        const auto groupFor = [&](const VProfileParam&) {
            if (!chosenGroup.isNil()) return chosenGroup;
            if (ownGroup.isNil()) {
                ownGroup = Group({option.c_str(), ".Tab", ".Summary,0"});
                parameters.insertObject(ownGroup, std::min(insertAt, parameters.count()));
                ++insertAt;
            }
            return ownGroup;
        };
        completeFromProfile(*profile, dict, ties, groupFor, matchList, false);
        copy.setObject(matchList, "VProfileMatchInfo");
    }
    copy.setObject(Number(footprint), "Channels");
    return copy;
}

// ---------------------------------------------------------------------------
// Profile dates

void PXProfiles::setDeveloperHooks(DeveloperHooks hooks) {
    mHooks = std::move(hooks);
}

bool PXProfiles::compareXmlProfileDates(PlDictionary* datesOut, const PlDictionary& showData) {
    PlDictionary dates;
    bool changed = false;
    if (TRef<VConsoleProfiles*> library = consoleProfiles()) {
        const auto& fresh = library->GetNewXmlProfileDates();
        if (!fresh.empty()) {
            dates = PlDictionary::mutableDictionary();
            for (const auto& [key, date] : fresh) dates.setObject(PlString(date), key);
        }
    }
    if (!dates.isNil()) {
        reminder_to_update_PXProfiles_h(dates);
        changed = true;
    } else {
        dates = platform::PlUserDefaults::standardUserDefaults()->dictionaryForKey("profileDates");
    }
    if (!dates.isNil() && !dates.isEqual(showData.dictionaryForKey("profileDates"))) changed = true;
    if (changed) OvLogNoFlood(2, "Profile dates differ in show data.  Forcing profiles update.");
    if (datesOut) *datesOut = dates;
    return changed;
}

void PXProfiles::reminder_to_update_PXProfiles_h(const PlDictionary& dates) {
    if (!platform::PlUserDefaults::standardUserDefaults()->boolForKey(kDeveloperChecksKey)) return;
    const std::string bundle =
        mHooks.bundlePath ? mHooks.bundlePath() : platform::PlBundle::mainBundle().bundlePath().str();
    if (LastComponent(FolderOf(bundle)) != "Application Deployment") return;
    const auto exists = mHooks.fileExists ? mHooks.fileExists : FileExists;
    const auto modified = mHooks.modificationTime ? mHooks.modificationTime : ModificationTime;
    // The folder service knows no raw-profile folder in this system.
    const std::string raw = mHooks.rawProfileFolder ? mHooks.rawProfileFolder() : std::string();
    std::string header;
    if (!raw.empty() && exists(raw)) {
        std::string trimmed = raw;
        while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
        const std::string tail = kRawProfilesTail;
        if (trimmed.size() >= tail.size() &&
            trimmed.compare(trimmed.size() - tail.size(), tail.size(), tail) == 0)
            header = trimmed.substr(0, trimmed.size() - tail.size()) + kHeaderInTree;
    }
    if (header.empty() || !exists(header)) {
        OvLogNoFlood(1, "unexpected Raw-Profiles path %s\n --- OR ---\nunexpected PXProfiles path %s",
                     raw.c_str(), header.c_str());
        const std::string text = "The raw-profile folder was detected and the profile dates differ, but the "
                                 "fixture-library header cannot be verified.";
        if (mHooks.showNote)
            mHooks.showNote("Software Dev Note", text);
        else
            VAlert::VAlertAsync(0, VStr255("Software Dev Note"), VStr255(text.c_str()), false, 0, 0, 0, 0, 0);
        return;
    }
    double newest = 0;
    for (const auto& [key, value] : dates.entries()) {
        const platform::PlDate date = VNSDateCategory::dateWithXMLDateString(value.asString());
        if (!date.isNil()) newest = std::max(newest, date.timeIntervalSince1970());
    }
    if (!(modified(header) < newest) || mSubversionCheckStarted) return;
    mSubversionCheckStarted = true;
    const PlDictionary paths =
        PlDictionary::dictionaryWith({{"pxProfilesCode", PlString(header)}, {"theRawPath", PlString(raw)}});
    const auto run = [this, paths] { subversionCheck(paths); };
    if (mHooks.runInBackground)
        mHooks.runInBackground(run);
    else
        std::thread(run).detach();
}

void PXProfiles::subversionCheck(const PlDictionary& paths) {
    if (!platform::PlUserDefaults::standardUserDefaults()->boolForKey(kDeveloperChecksKey)) return;
    const auto exists = mHooks.fileExists ? mHooks.fileExists : FileExists;
    if (!exists(kSourceControlTool)) return;
    const std::string server =
        platform::PlUserDefaults::standardUserDefaults()->stringForKey(kSourceServerKey).str();
    if (!IsUsableServerURL(server)) return;
    const auto runTool = mHooks.runTool ? mHooks.runTool : [](const std::vector<std::string>& argv) {
        platform::CommandOptions options;
        options.timeout = std::chrono::seconds(30);
        options.discardStandardError = true;
        return platform::RunCommand(argv, options).output;
    };
    const auto diff = [&](const std::string& path) {
        return runTool({kSourceControlTool, "diff", "--internal-diff", path});
    };
    const std::string headerDiff = diff(paths.stringForKey("pxProfilesCode").str());
    std::size_t start = 0;
    while (start < headerDiff.size()) {
        std::size_t end = headerDiff.find('\n', start);
        if (end == std::string::npos) end = headerDiff.size();
        const std::string line = headerDiff.substr(start, end - start);
        if (!line.empty() && line[0] == '+' && line.find("kPxProfilesVersion") != std::string::npos) return;
        start = end + 1;
    }
    const std::string rawDiff = diff(paths.stringForKey("theRawPath").str());
    if (rawDiff.find(".VCtrl") == std::string::npos && rawDiff.find("VQpat") == std::string::npos) return;
    const auto warn = [this] { subversionWarning(PlObject()); };
    if (mHooks.runOnMainThread)
        mHooks.runOnMainThread(warn);
    else
        platform::PerformOnMainThread(warn);
}

void PXProfiles::subversionWarning(const PlObject&) {
    const std::string title = "Pexa Helmar-[Debug] PXProfiles reminder!";
    const std::string text = "Profile files changed since the fixture-library header was last changed: raise "
                             "kPxProfilesVersion so that shows pick up the new profiles.";
    if (mHooks.showNote)
        mHooks.showNote(title, text);
    else
        VAlert::VAlertAsync(0, VStr255(title.c_str()), VStr255(text.c_str()), false, 0, 0, 0, 0, 0);
}
