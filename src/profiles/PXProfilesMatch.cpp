// Matching the fixture library to the installed device profiles through the
// quick patches that describe the server's current DMX layouts.

#include "profiles/PXProfiles.h"

#include "profiles/VConsoleProfiles.h"
#include "profiles/VProfile.h"
#include "profiles/VProfileDeviceInfo.h"
#include "profiles/VProfileParam.h"
#include "profiles/VProfileRepresentations.h"
#include "profiles/VQuickPatch.h"

#include "foundation/VLog.h"
#include "showdata/VShowData.h"

#include "platform/foundation/PlNumber.h"

#include <algorithm>
#include <vector>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

void Log(unsigned char level, const std::string& text) {
    VLog::Log(level, text.c_str());
}

PlNumber Number(int v) {
    return PlNumber::numberWithInt(v);
}

std::string NameOf(const PlDictionary& d) {
    return d.stringForKey("Name").str();
}

// The parameters of a profile in DMX order (stable for equal channels).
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

PlDictionary ComponentDict(const std::string& name, int channels, int parentOffset, int channelOffset,
                           bool withChannelOffset) {
    const PlDictionary d = PlDictionary::mutableDictionary();
    d.setObject(PlString(name), "VProfileName");
    d.setObject(Number(channels), "dmxChannelCount");
    d.setObject(Number(parentOffset), "parentDmxOffset");
    if (withChannelOffset) d.setObject(Number(channelOffset), "vChannelOffset");
    return d;
}

} // namespace

PXProfiles::PXProfiles() = default;

PXProfiles::~PXProfiles() = default;

// ---------------------------------------------------------------------------
// The installed library

void PXProfiles::setConsoleProfiles(TRef<VConsoleProfiles*> library) {
    mConsoleProfiles = library;
}

TRef<VConsoleProfiles*> PXProfiles::consoleProfiles() const {
    if (mConsoleProfiles) return mConsoleProfiles;
    VShowData* showData = VShowData::Instance();
    if (!showData) return nullptr;
    TRef<VHubProfileLibrary*> library = showData->GetConsoleProfiles();
    return TRef<VConsoleProfiles*>(dynamic_cast<VConsoleProfiles*>(library.Get()));
}

void PXProfiles::updateConsoleProfiles(bool rebuild) {
    if (rebuild)
        if (TRef<VConsoleProfiles*> library = consoleProfiles()) library->UpdateConsoleProfiles(false);
    mTempUpdatedProfiles = PlDictionary();
}

TRef<VProfile*> PXProfiles::lookupProfile(const std::string& name) const {
    TRef<VConsoleProfiles*> library = consoleProfiles();
    if (!library) return nullptr;
    try {
        return library->GetConsoleProfile(name, kConsoleProfileShowFirst);
    } catch (...) {
        // A stored record that no longer reads counts as a missing profile.
        Log(130, "ERROR: Profile " + name + " could not be read");
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Setting up

void PXProfiles::setupTempProfiles(const PlDictionary& library) {
    updateControlIdents();
    if (library.isNil() || !library.isPropertyList()) throw PXProfilesNotSerializable();
    const PlDictionary temp = library.deepMutableCopy().asDictionary();
    if (temp.isNil()) throw PXProfilesNotSerializable();
    mTempUpdatedProfiles = temp;

    const PlDictionary master = temp.dictionaryForKey("Pexa Master");
    if (!master.isNil()) {
        const PlDictionary dual = master.deepMutableCopy().asDictionary();
        dual.setObject(PlString("Orvel Lighting/PExaV3/Dual Output - Dual Panoramic"),
                       "DefaultQuickPatchName");
        dual.setObject(PlString("Pexa Master Panoramic Dual"), "Type");
        temp.setObject(dual, "Pexa Master Panoramic Dual");
    } else {
        Log(4, "The fixture library has no kind 'Pexa Master'; no 'Pexa Master Panoramic Dual' is made");
    }

    for (const std::string& key : temp.keys()) {
        const PlDictionary kind = temp.objectForKey(key).asDictionary();
        if (kind.isNil() || kind.objectForKey("Type").isNil()) continue;
        if (!kind.objectForKey("Type").isString()) {
            Log(2, "Fixture library kind '" + key + "' has a Type that is no text; left as it is");
            continue;
        }
        const std::string quickPatch = kind.stringForKey("DefaultQuickPatchName").str();
        PlDictionary matched;
        if (quickPatch.find("PExaV4") != std::string::npos) {
            mMatchingPexaV4 = true;
            matched = matchVProfile(kind, quickPatch);
        } else if (quickPatch.find("PExaV") != std::string::npos &&
                   quickPatch.find("PExaV3") == std::string::npos) {
            mMatchingPexaV4 = true;
            matched = matchVProfile(kind, quickPatch);
        } else {
            mMatchingPexaV4 = false;
            matched = deprecated_matchVProfile(kind, quickPatch);
        }
        if (!matched.isIdenticalTo(kind)) temp.setObject(matched, key);
    }
}

void PXProfiles::resetForNextProfile() {
    for (int slot = 0; slot < kGroupSlotCount; ++slot) {
        mDeprecatedFlatGroups[slot] = PlArray();
        mDeprecatedGroupInProfile[slot] = PlArray();
    }
    mCurrentGroup = PlArray();
    mCurrentMatchedIdents.clear();
    mDuplicateGroupIndex = 0;
}

// ---------------------------------------------------------------------------
// Group lookups

PlArray PXProfiles::findGroupByName(const std::string& name, const PlArray& groups) {
    for (const PlObject& o : groups.objects()) {
        if (o.isString() && o.asString().str() == name) return groups;
        if (o.isArray())
            if (PlArray found = findGroupByName(name, o.asArray()); !found.isNil()) return found;
    }
    return PlArray();
}

PlArray PXProfiles::findGroupForParam(const std::string& name, const PlArray& groups,
                                      PlDictionary* entryOut) {
    for (const PlObject& o : groups.objects()) {
        if (o.isDictionary() && NameOf(o.asDictionary()) == name) {
            if (entryOut) *entryOut = o.asDictionary();
            return groups;
        }
        if (o.isArray())
            if (PlArray found = findGroupForParam(name, o.asArray(), entryOut); !found.isNil()) return found;
    }
    return PlArray();
}

PlArray PXProfiles::findTab(const std::string& name, const PlArray& groups) {
    for (const PlObject& o : groups.objects()) {
        const PlArray group = o.asArray();
        if (group.isNil() || !group.isMutable()) continue;
        const PlObject first = group.firstObject();
        if (first.isString() && first.asString().str() == name) return group;
    }
    return PlArray();
}

// ---------------------------------------------------------------------------
// Version-4 matching

PlDictionary PXProfiles::matchVProfile(const PlDictionary& kind, const std::string& quickPatchName) {
    resetForNextProfile();
    if (kind.objectForKey("VProfileMatchInfo").isArray()) return kind;
    const PlDictionary copy = kind.deepMutableCopy().asDictionary();
    if (copy.isNil()) throw PXProfilesNotSerializable();
    const PlArray matchList = PlArray::mutableArray();

    TRef<VConsoleProfiles*> library = consoleProfiles();
    if (!library) {
        Log(130, "ERROR: Matching Profile not found for " + quickPatchName);
        return kind;
    }
    const VQuickPatchDevice device = library->GetQuickPatchDeviceForDevice(quickPatchName);

    const std::string type = copy.stringForKey("Type").str();
    std::vector<std::string> groupNames;
    if (type.rfind("Pexa Global Master", 0) == 0) {
        mMatchingPxFixId = kGlobalMasterFixId;
        groupNames.push_back("Master");
        if (quickPatchName.find("Bexi") == std::string::npos)
            for (int i = 0; i < 5; ++i) groupNames.push_back("Quillet Light");
    } else if (type.rfind("Pexa Master", 0) == 0) {
        mMatchingPxFixId = kOutputMasterFixId;
        groupNames = {"Camera", "Shutter", "Keystone"};
    } else if (type.rfind("Pexa Layer", 0) == 0) {
        mMatchingPxFixId = kLayerFixId;
        groupNames = {"Texture", "Effects"};
    } else {
        mMatchingPxFixId = 0;
    }

    if (!copy.objectForKey("VProfileRoot").isString()) return kind;
    const std::string root = copy.stringForKey("VProfileRoot").str();
    PlArray parameters = copy.arrayForKey("Parameters");
    if (copy.objectForKey("Parameters").isNil()) {
        parameters = PlArray::mutableArray();
        copy.setObject(parameters, "Parameters");
    } else if (parameters.isNil() || !parameters.isMutable()) {
        Log(2, "Fixture library kind " + type + " has Parameters that are no group structure; left as it is");
        return kind;
    }
    PlArray custom;
    if (PlObject c = copy.objectForKey("CustomParameters"); !c.isNil()) {
        custom = c.deepMutableCopy().asArray();
        copy.removeObjectForKey("CustomParameters");
        if (custom.isNil()) {
            Log(2, "Fixture library kind " + type +
                       " has CustomParameters that are no group structure; left as it is");
            return kind;
        }
    }

    std::set<std::size_t> used;
    std::size_t componentCount = 0;
    int firstOffset = -1;
    int footprint = 0;
    for (const VQuickPatchComponent& component : device.components()) {
        if (componentCount == groupNames.size()) break;
        mDuplicateGroupIndex = 0;
        std::size_t taken = groupNames.size();
        for (std::size_t i = 0; i < groupNames.size(); ++i) {
            if (component.option().find(groupNames[i]) == std::string::npos) continue;
            if (!used.count(i)) {
                taken = i;
                break;
            }
            ++mDuplicateGroupIndex;
        }
        if (taken == groupNames.size()) continue;
        used.insert(taken);
        if (groupNames[taken] == groupNames.front()) firstOffset = component.dmxOffset();

        const std::string profileName = root + component.option();
        TRef<VProfile*> profile = lookupProfile(profileName);
        ++componentCount;
        if (!profile) {
            Log(130, "ERROR: Matching Profile not found for " + quickPatchName + " " + profileName);
            continue;
        }
        mParentDmxOffset = component.dmxOffset() - firstOffset;
        const int channels = profile->mLumPInfo.mNumDMXAddresses;
        footprint = std::max(footprint, mParentDmxOffset + channels);
        const PlDictionary vProfileDict =
            ComponentDict(profileName, channels, mParentDmxOffset, component.channelOffset(), true);

        const std::vector<const VProfileParam*> params = SortedParams(*profile);
        PlArray layout;
        if (const VProfileDeviceInfo* info = profile->GetDeviceInfo())
            if (info->representations() && !info->representations()->helmarGroups().isNil())
                layout = info->representations()->helmarGroups().deepMutableCopy().asArray();
        if (layout.isNil()) {
            const PlArray group = PlArray::mutableArray();
            group.addObject(PlString(component.option()));
            group.addObject(PlString(".Tab"));
            for (const VProfileParam* p : params)
                group.addObject(PlDictionary::mutableDictionaryWith({{"Name", PlString(p->longLabel())}}));
            layout = group;
        }

        for (const PlObject& element : layout.objects()) {
            const PlArray array = element.asArray();
            if (!array.isNil() && array.count() > 0 && array.firstObject().isString()) {
                const PlArray existing = findGroupByName(array.firstObject().asString().str(), parameters);
                if (!existing.isNil()) {
                    for (const PlObject& member : array.objects())
                        if (member.isArray() || member.isDictionary()) {
                            existing.addObject(member);
                            layout.addObject(member);
                        }
                    layout.removeObjectIdenticalTo(element);
                    continue;
                }
            }
            if (element.isString() && element.asString().str().empty()) continue;
            parameters.addObject(element);
        }

        for (const VProfileParam* param : params) {
            if (!Usable(*param)) continue;
            PlDictionary entry;
            const PlArray group = findGroupForParam(param->longLabel(), layout, &entry);
            if (group.isNil() || entry.isNil()) {
                Log(130, "ERROR: VProfile Param '" + param->longLabel() +
                             "' not found in matching <helmar_groups>, profile " + profileName);
                return kind;
            }
            mCurrentGroup = group;
            bool merged = false;
            if (!custom.isNil()) merged = mergeWithCustomParameters(custom, *param, vProfileDict, entry);
            if (!merged) addVProfileParam(*param, vProfileDict, entry);
        }
        if (matchList.indexOfObjectIdenticalTo(vProfileDict) == platform::kPlNotFound)
            matchList.addObject(vProfileDict);
        copy.setObject(matchList, "VProfileMatchInfo");
    }

    bool failed = false;
    if (!custom.isNil()) failed = finishMergingCustomParameters(custom, parameters);
    if (used.size() == groupNames.size()) {
        copy.setObject(Number(footprint), "Channels");
        if (!failed) return copy;
    }
    return kind;
}

PlDictionary PXProfiles::addVProfileParam(const VProfileParam& param, const PlDictionary& vProfileDict,
                                          const PlDictionary& v4Param) {
    PlDictionary entry = v4Param;
    if (entry.isNil()) {
        entry = PlDictionary::mutableDictionary();
        if (!mCurrentGroup.isNil()) mCurrentGroup.addObject(entry);
    }
    entry.setObject(Number(mParentDmxOffset + param.info().mDmxChannelOffset + 1), "DmxAddressOneBased");
    if (mCurrentGroup.isNil()) Log(2, "Profile group not found for " + param.longLabel());
    update(entry, param, vProfileDict);
    if (mMatchingPexaV4 || mCurrentGroup.isNil()) return entry;

    // Older layouts keep their groups in identifier order, opacity first.
    const auto isOpacity = [](const PlDictionary& d) {
        return NameOf(d).find("pacity") != std::string::npos;
    };
    mCurrentGroup.removeObjectIdenticalTo(entry);
    std::size_t at = mCurrentGroup.count();
    for (std::size_t i = 0; i < mCurrentGroup.count(); ++i) {
        const PlDictionary other = mCurrentGroup.objectAtIndex(i).asDictionary();
        if (other.isNil() || isOpacity(other)) continue;
        const bool byAddress = other.intForKey("DuplicateGroupIndex") != 0;
        const char* key = byAddress ? "DmxAddressOneBased" : "ID";
        if (entry.intForKey(key) < other.intForKey(key)) {
            at = i;
            break;
        }
    }
    mCurrentGroup.insertObject(entry, at);
    if (isOpacity(entry)) {
        // In front of the group's parameters, behind its title and directives.
        mCurrentGroup.removeObjectIdenticalTo(entry);
        std::size_t front = 0;
        while (front < mCurrentGroup.count() && mCurrentGroup.objectAtIndex(front).isString()) ++front;
        mCurrentGroup.insertObject(entry, front);
    }
    return entry;
}

bool PXProfiles::mergeWithCustomParameters(const PlArray& custom, const VProfileParam& param,
                                           const PlDictionary& vProfileDict, const PlDictionary& v4Param) {
    const std::string name = NameOf(v4Param);
    const bool layer = mMatchingPxFixId == kLayerFixId;
    const std::string lookup = (layer && (name == "Library" || name == "Texture")) ? "Library" : name;
    PlDictionary customEntry;
    if (findGroupForParam(lookup, custom, &customEntry).isNil() || customEntry.isNil()) return false;
    if (mCurrentGroup.isNil()) return false;

    if (!(layer && name == "Texture")) {
        const PlDictionary copy = customEntry.deepMutableCopy().asDictionary();
        std::size_t at = mCurrentGroup.indexOfObjectIdenticalTo(v4Param);
        if (at == platform::kPlNotFound) at = mCurrentGroup.count();
        mCurrentGroup.insertObject(copy, at);
        copy.setObject(Number(mParentDmxOffset + param.info().mDmxChannelOffset + 1), "DmxAddressOneBased");
        update(copy, param, vProfileDict);
        mCurrentGroup.removeObjectIdenticalTo(v4Param);
    } else {
        PlDictionary library;
        for (const PlObject& o : mCurrentGroup.objects()) {
            const PlDictionary d = o.asDictionary();
            if (!d.isNil() && NameOf(d) == "Library") {
                library = d;
                break;
            }
        }
        if (library.isNil()) return false;
        update(library, param, vProfileDict);
        mCurrentGroup.removeObjectIdenticalTo(v4Param);
    }
    customEntry.setObject(PlString("1"), "sanity_mergeWithCustomParameters");
    return true;
}

bool PXProfiles::finishMergingCustomParameters(const PlArray& custom, const PlArray& groups) {
    bool error = false;
    std::string groupName;
    if (custom.count() > 0 && custom.firstObject().isString())
        groupName = custom.firstObject().asString().str();
    for (const PlObject& o : custom.objects()) {
        if (o.isDictionary() && o.isMutable()) {
            const PlDictionary entry = o.asDictionary();
            if (!entry.objectForKey("sanity_mergeWithCustomParameters").isNil()) continue;
            if (!entry.objectForKey("DmxAddressOneBased").isNil()) {
                Log(6, "ERROR: unmatched profile custom parameter '" + NameOf(entry) + "'");
                error = true;
                continue;
            }
            const PlArray group = findGroupByName(groupName, groups);
            if (group.isNil()) {
                Log(6, "ERROR: no group for custom parameter '" + NameOf(entry) + "'");
                error = true;
                continue;
            }
            mCurrentGroup = group;
            group.addObject(entry);
        } else if (o.isArray() && o.isMutable()) {
            error = finishMergingCustomParameters(o.asArray(), groups) || error;
        }
    }
    return error;
}
