// The fixture library's control identifiers: the two tables and their name
// indices, identifier assignment and the filling of parameter entries from
// profile parameters.

#include "profiles/PXProfiles.h"

#include "profiles/VProfileParam.h"
#include "profiles/VProfileValueRange.h"

#include "foundation/VLog.h"
#include "foundation/VNSDataCategory.h"

#include "platform/archive/KeyedArchive.h"
#include "platform/foundation/PlBundle.h"
#include "platform/foundation/PlData.h"
#include "platform/foundation/PlNumber.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

using platform::PlArray;
using platform::PlComparisonResult;
using platform::PlData;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

// A fixture holds control identifiers 0 to 2047.
constexpr int kMaxFixtureControlIdent = 2047;

std::string Text(const PlObject& o) {
    return o.isString() ? o.asString().str() : std::string();
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && Lower(a) == Lower(b);
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string LastDashPart(const std::string& text) {
    const std::size_t dash = text.rfind('-');
    return dash == std::string::npos ? text : text.substr(dash + 1);
}

void Log(unsigned char level, const std::string& text) {
    VLog::Log(level, text.c_str());
}

int IntOf(const PlObject& o) {
    return o.intValue();
}

PlNumber Number(int v) {
    return PlNumber::numberWithInt(v);
}

PlComparisonResult Compare(long long a, long long b) {
    return a < b ? PlComparisonResult::Ascending
                 : (a > b ? PlComparisonResult::Descending : PlComparisonResult::Same);
}

// Positive values ascending, then 0 and below ascending.
PlComparisonResult CompareIntValues(int a, int b) {
    const bool aPositive = a > 0, bPositive = b > 0;
    if (aPositive != bPositive)
        return aPositive ? PlComparisonResult::Ascending : PlComparisonResult::Descending;
    return Compare(a, b);
}

std::vector<std::string> SortedKeys(const PlDictionary& table) {
    std::vector<std::string> keys = table.keys();
    std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
        return PXProfiles::sortByIntValue(PlString(a), PlString(b)) == PlComparisonResult::Ascending;
    });
    return keys;
}

void RegisterRangeCoders() {
    static std::once_flag once;
    std::call_once(once, [] {
        VProfileValue::RegisterCoder();
        VProfileValueRange::RegisterCoder();
    });
}

bool ContainsIdentical(const PlArray& group, const PlObject& o) {
    return !group.isNil() && group.indexOfObjectIdenticalTo(o) != platform::kPlNotFound;
}

} // namespace

PXProfiles& PXProfiles::instance() {
    static PXProfiles* sInstance = new PXProfiles();
    return *sInstance;
}

// ---------------------------------------------------------------------------
// Tables

void PXProfiles::setControlIdentTables(const PlDictionary& master, const PlDictionary& layer) {
    mMasterControlIdents = master;
    mLayerControlIdents = layer;
    mTablesLoaded = true;
}

void PXProfiles::updateControlIdents() {
    if (!mTablesLoaded) {
        mTablesLoaded = true;
        for (auto [name, table] : {std::pair{"MasterControlIdents", &mMasterControlIdents},
                                   std::pair{"LayerControlIdents", &mLayerControlIdents}}) {
            const PlString path = platform::PlBundle::mainBundle().pathForResource(name, "plist");
            *table = path.isNil() ? PlDictionary() : PlDictionary::mutableDictionaryWithContentsOfFile(path);
            if (table->isNil())
                Log(2, std::string("The control-identifier table ") + name + " could not be read");
        }
    }
    mMasterControlNames = mMasterControlIdents.isNil() ? PlDictionary() : PlDictionary::mutableDictionary();
    mLayerControlNames = mLayerControlIdents.isNil() ? PlDictionary() : PlDictionary::mutableDictionary();
    indexTable(mMasterControlIdents, mMasterControlNames, "master");
    indexTable(mLayerControlIdents, mLayerControlNames, "layer");
}

void PXProfiles::indexTable(const PlDictionary& table, const PlDictionary& names, const char* which) {
    if (table.isNil()) return;
    for (const std::string& key : SortedKeys(table)) {
        const PlObject value = table.objectForKey(key);
        const PlDictionary entry = value.asDictionary();
        // Rows that cannot serve as identifiers leave the table, so that
        // neither lookups nor scoring meet them.
        std::string fault;
        const int keyIdent = PlString(key).intValue();
        if (entry.isNil() || !entry.isMutable())
            fault = "is not a mutable dictionary";
        else if (keyIdent <= 0 || keyIdent > kMaxFixtureControlIdent || std::to_string(keyIdent) != key)
            fault = "has a key that is no control identifier";
        else if (!entry.objectForKey("ID").isNumber() || entry.intForKey("ID") != keyIdent)
            fault = "has an ID other than its key";
        else if (!entry.objectForKey("Name").isString())
            fault = "has no Name";
        if (!fault.empty()) {
            Log(2, std::string("Control identifier '") + key + "' of the " + which + " table " + fault +
                       "; left out");
            table.removeObjectForKey(key);
            continue;
        }
        const PlArray ranges = decodedValueRanges(entry);
        if (ranges.isNil())
            entry.removeObjectForKey("decodedValueRanges");
        else
            entry.setObject(ranges, "decodedValueRanges");
        const std::string name = entry.stringForKey("Name").str();
        PlArray list = names.arrayForKey(name);
        if (list.isNil()) {
            list = PlArray::mutableArray();
            names.setObject(list, name);
        }
        list.addObject(entry);
        mMaxControlIdent = std::max(mMaxControlIdent, keyIdent);
    }
}

PlDictionary PXProfiles::tableForFixId(int fixId) const {
    if (fixId == kOutputMasterFixId || fixId == kGlobalMasterFixId) return mMasterControlIdents;
    if (fixId == kLayerFixId) return mLayerControlIdents;
    return PlDictionary();
}

PlDictionary PXProfiles::namesForFixId(int fixId) const {
    if (fixId == kOutputMasterFixId || fixId == kGlobalMasterFixId) return mMasterControlNames;
    if (fixId == kLayerFixId) return mLayerControlNames;
    return PlDictionary();
}

PlDictionary PXProfiles::pxProfileDictForControlIdent(int ident, int pxFixId) const {
    return tableForFixId(pxFixId).dictionaryForKey(std::to_string(ident));
}

PlString PXProfiles::nameForControlIdent(int ident, int pxFixId) const {
    return pxProfileDictForControlIdent(ident, pxFixId).stringForKey("Name");
}

// ---------------------------------------------------------------------------
// Entry helpers

void PXProfiles::getVParamInfo(ParamInfo* info, const PlDictionary& dict) {
    if (!info) return;
    const PlObject value = dict.objectForKey("mEncoderSensitivity");
    std::memset(info, 0, sizeof(ParamInfo));
    if (value.isNil()) return;
    const PlData data = value.asData();
    if (data.length() != sizeof(ParamInfo)) {
        VLog::Log(6, "bad ParamInfo length in profile!");
        // What a short record holds is copied; the rest stays zero.
        if (!data.isNil()) std::memcpy(info, data.bytes(), std::min(data.length(), sizeof(ParamInfo)));
        return;
    }
    std::memcpy(info, data.bytes(), sizeof(ParamInfo));
}

std::string PXProfiles::getVProfileComponentName(const PlDictionary& entry) {
    return LastDashPart(entry.dictionaryForKey("VProfileDict").stringForKey("VProfileName").str());
}

bool PXProfiles::isComponentMatch(const std::string& componentName, const PlDictionary& entry) {
    if (componentName == getVProfileComponentName(entry)) return true;
    const PlDictionary v4 = entry.dictionaryForKey("VProfileDict_V4");
    return !v4.isNil() && componentName == LastDashPart(v4.stringForKey("VProfileName").str());
}

PlArray PXProfiles::decodedValueRanges(const PlDictionary& entry) {
    const PlData stored = entry.dataForKey("valueRanges");
    if (stored.isNil()) return PlArray();
    const PlData archive = VNSDataCategory::decompress(stored);
    if (archive.isNil()) return PlArray();
    RegisterRangeCoders();
    const PlArray ranges =
        platform::KeyedUnarchiver::unarchivedObject(archive, VProfileValueRange::ArchiveClassNames())
            .asArray();
    if (ranges.isNil()) return PlArray();
    for (const PlObject& r : ranges.objects())
        if (!r.isKindOf<VProfileValueRange>()) return PlArray();
    return ranges;
}

PlData PXProfiles::encodedValueRanges(const VProfileParam& param) {
    // Every opening of a show matches the whole library again and packs the
    // same ranges the same way; the packing of each set of range objects is
    // made once. The entry keeps its ranges alive, so that no other ones can
    // come to stand at the same addresses.
    struct Packed {
        std::vector<platform::PlRef<VProfileValueRange>> ranges;
        PlData data;
    };
    static std::mutex lock;
    static auto& packed = *new std::map<std::vector<const void*>, Packed>;
    constexpr std::size_t kMaxKept = 4096;
    std::vector<const void*> key;
    for (const auto& r : param.valueRanges()) key.push_back(r.get());
    {
        std::lock_guard guard(lock);
        if (auto it = packed.find(key); it != packed.end()) return it->second.data;
    }

    RegisterRangeCoders();
    std::vector<PlObject> ranges;
    for (const auto& r : param.valueRanges()) ranges.push_back(PlObject(r));
    const PlData archive =
        platform::KeyedArchiver::archivedDataWithRootObject(PlArray::arrayWithVector(ranges));
    if (archive.isNil()) return PlData();
    PlData data;
    try {
        data = VNSDataCategory::compress(archive);
    } catch (const VNamedException&) {
        return PlData();
    }
    std::lock_guard guard(lock);
    if (packed.size() >= kMaxKept) packed.clear();
    packed[std::move(key)] = Packed{param.valueRanges(), data};
    return data;
}

PlComparisonResult PXProfiles::sortByIntValue(const PlObject& a, const PlObject& b) {
    return CompareIntValues(IntOf(a), IntOf(b));
}

PlComparisonResult PXProfiles::sortByDmxChannel(const PlObject& a, const PlObject& b) {
    return CompareIntValues(a.asDictionary().intForKey("DmxAddressOneBased"),
                            b.asDictionary().intForKey("DmxAddressOneBased"));
}

PlComparisonResult PXProfiles::sortByLParam(const PlObject& a, const PlObject& b) {
    ParamInfo ia, ib;
    getVParamInfo(&ia, a.asDictionary());
    getVParamInfo(&ib, b.asDictionary());
    if ((ia.mParamID == 0) != (ib.mParamID == 0))
        return ia.mParamID == 0 ? PlComparisonResult::Descending : PlComparisonResult::Ascending;
    return Compare(ia.mParamID, ib.mParamID);
}

bool PXProfiles::sortByVParamDmxChannel(const VProfileParam* a, const VProfileParam* b) {
    const int ca = a ? a->info().mDmxChannelOffset : 0;
    const int cb = b ? b->info().mDmxChannelOffset : 0;
    return ca < cb;
}

// ---------------------------------------------------------------------------
// Identifier assignment

int PXProfiles::newControlIdent(const PlDictionary& entry) {
    PlDictionary table = tableForFixId(mMatchingPxFixId);
    if (table.isNil()) {
        // Without its table a kind still needs identifiers that differ; they
        // live in memory only, as every new identifier does.
        table = PlDictionary::mutableDictionary();
        if (mMatchingPxFixId == kLayerFixId)
            mLayerControlIdents = table;
        else
            mMasterControlIdents = table;
    }
    int last = 0;
    for (const std::string& key : table.keys()) last = std::max(last, PlString(key).intValue());
    const int ident = last + 1;
    const PlDictionary row = entry.deepMutableCopy().asDictionary();
    if (mDuplicateGroupIndex != 0) row.setObject(Number(mDuplicateGroupIndex), "DuplicateGroupIndex");
    row.setObject(Number(ident), "ID");
    table.setObject(row, std::to_string(ident));
    updateControlIdents();
    return ident;
}

void PXProfiles::setControlIdent(const PlDictionary& entry, const VProfileParam* param) {
    if (entry.isNil()) return;
    const std::string name = entry.stringForKey("Name").str();
    int ident = 0;
    if (mMatchingPxFixId != kOutputMasterFixId && mMatchingPxFixId != kLayerFixId &&
        mMatchingPxFixId != kGlobalMasterFixId) {
        ident = entry.intForKey("ID");
        const std::string where = entry.objectForKey("VProfileDict").description().str();
        if (ident == 0) {
            Log(2, "Missing ID for " + name + " in Profile " + where);
            return;
        }
        if (mCurrentMatchedIdents.count(ident)) {
            Log(2, "Duplicate ID " + std::to_string(ident) + " for " + name + " in Profile " + where);
            return;
        }
    } else {
        const std::string component = getVProfileComponentName(entry);
        if (EndsWith(component, "Spot Light")) {
            ident = entry.intForKey("DmxAddressOneBased");
        } else {
            const int own = entry.intForKey("ID");
            for (const PlObject& o : namesForFixId(mMatchingPxFixId).arrayForKey(name).objects()) {
                const PlDictionary row = o.asDictionary();
                if (component.find(getVProfileComponentName(row)) == std::string::npos) continue;
                if (row.intForKey("DuplicateGroupIndex") != mDuplicateGroupIndex) continue;
                const int candidate = row.intForKey("ID");
                ident = (mCurrentMatchedIdents.count(candidate) && candidate != own) ? 0 : candidate;
            }
            if (ident == 0) {
                const PlDictionary table = tableForFixId(mMatchingPxFixId);
                int best = 0;
                PlDictionary winner;
                for (const std::string& key : SortedKeys(table)) {
                    const PlDictionary row = table.dictionaryForKey(key);
                    if (row.intForKey("DuplicateGroupIndex") != mDuplicateGroupIndex) continue;
                    const bool componentMatch = isComponentMatch(component, row);
                    if (mDuplicateGroupIndex != 0 && !componentMatch) continue;
                    // An identifier already given out in this kind would
                    // make two parameters of one fixture share it.
                    const int rowIdent = row.intForKey("ID");
                    if (mCurrentMatchedIdents.count(rowIdent) && rowIdent != own) continue;
                    int score = 0;
                    if (param) {
                        const PlArray decoded = row.arrayForKey("decodedValueRanges");
                        for (const auto& mine : param->valueRanges())
                            for (const PlObject& o : decoded.objects()) {
                                const auto theirs = o.as<VProfileValueRange>();
                                if (theirs && theirs->globalID() == mine->globalID())
                                    score += mine->globalID().find("volume") != std::string::npos ? 2 : 1;
                            }
                    }
                    if (EqualIgnoringCase(Text(row.objectForKey("Name")), name)) score += 2;
                    if (EqualIgnoringCase(Text(row.objectForKey("LegacyName")), name)) score += 2;
                    if (EqualIgnoringCase(Text(row.objectForKey("V4Name")), name)) score += 10;
                    if (score > 0 && componentMatch) {
                        score += 10;
                        if (row.intForKey("DmxAddressOneBased") == entry.intForKey("DmxAddressOneBased"))
                            score += 1;
                    }
                    if (score > best) {
                        best = score;
                        winner = row;
                    }
                }
                if (!winner.isNil() && best >= 2) ident = winner.intForKey("ID");
            }
            if (ident == 0) ident = newControlIdent(entry);
        }
    }
    if (mDuplicateGroupIndex != 0) entry.setObject(Number(mDuplicateGroupIndex), "DuplicateGroupIndex");
    mCurrentMatchedIdents.insert(ident);
    entry.setObject(Number(ident), "ID");
}

// ---------------------------------------------------------------------------
// Entry filling

void PXProfiles::update(const PlDictionary& entry, const VProfileParam& param,
                        const PlDictionary& vProfileDict) {
    if (entry.isNil()) return;
    if (mCurrentGroup.isNil()) {
        for (int slot = 0; slot < kGroupSlotCount; ++slot)
            if (ContainsIdentical(mDeprecatedFlatGroups[slot], entry)) {
                mCurrentGroup = mDeprecatedGroupInProfile[slot];
                break;
            }
    }
    const ParamInfo& record = param.info();
    const PlData recordData = PlData::dataWithBytes(&record, sizeof(ParamInfo));
    entry.setObject(Number(record.mHomeVal), "VDefault");
    if (record.mParamFlags & kParamFlagSnap) entry.setObject(Number(1), "Snap");
    const PlData ranges = encodedValueRanges(param);
    if (!ranges.isNil()) entry.setObject(ranges, "valueRanges");
    entry.setObject(vProfileDict, "VProfileDict");

    const int base = record.mDmxChannelOffset + mParentDmxOffset;
    const int type = entry.intForKey("Type");
    if (type == 10) {
        const int address = entry.intForKey("DmxAddressOneBased");
        if (address == base + 1) {
            entry.setObject(PlString(param.longLabel()), "Name");
            entry.setObject(PlString(param.encoderLabel()), "encoderLabel");
            entry.setObject(recordData, "mEncoderSensitivity");
        } else if (address == base) {
            entry.setObject(recordData, "ParamInfo2");
        } else {
            VLog::Log(130, "lib/file dmx address mismatch.  FixtureLibrary.plist does not match VProfile");
        }
    } else {
        entry.setObject(PlString(param.longLabel()), "Name");
        entry.setObject(PlString(param.encoderLabel()), "encoderLabel");
        entry.setObject(recordData, "mEncoderSensitivity");
        if (type == 0 || type == 1 || type == 2)
            entry.setObject(Number((record.mParamFlags & kParamFlagTwoChannels) ? 2 : 1), "Type");
    }
    setControlIdent(entry, &param);
    if (record.mExtraCode == kExtraCodeTimingChannel) addTimingChannel(entry, param, vProfileDict);
}

void PXProfiles::addTimingChannel(const PlDictionary& entry, const VProfileParam& param,
                                  const PlDictionary& vProfileDict) {
    const ParamInfo& record = param.info();
    const int address = mParentDmxOffset + record.mExtraValue + 1;
    entry.setObject(Number(1), "Snap");
    PlDictionary timing;
    for (const PlObject& o : mCurrentGroup.objects()) {
        const PlDictionary d = o.asDictionary();
        if (!d.isNil() && d.objectForKey("ID").isNumber() && d.intForKey("ID") == address) {
            timing = d;
            break;
        }
    }
    const bool isNew = timing.isNil();
    if (!isNew && timing.intForKey("Type") != 11)
        Log(2, "Profile timing channel conflict.  " + timing.description().str());
    if (isNew) timing = PlDictionary::mutableDictionary();
    timing.setObject(vProfileDict, "VProfileDict");
    timing.setObject(Number(address), "DmxAddressOneBased");
    timing.setObject(Number(11), "Type");
    timing.setObject(PlData::dataWithBytes(&record, sizeof(ParamInfo)), "mEncoderSensitivity");
    const bool object = param.longLabel().rfind("Obj", 0) == 0;
    timing.setObject(PlString(object ? "Object xFade Time" : "xFade Time"), "Name");
    setControlIdent(timing, nullptr);
    if (!isNew) return;
    if (mCurrentGroup.isNil()) {
        Log(2, "Profile group not found for " + timing.stringForKey("Name").str());
        return;
    }
    const std::size_t count = mCurrentGroup.count();
    for (std::size_t i = 0; i < count; ++i) {
        const PlDictionary d = mCurrentGroup.objectAtIndex(i).asDictionary();
        if (!d.isNil() && Lower(Text(d.objectForKey("Name"))).find("fade type") != std::string::npos) {
            mCurrentGroup.insertObject(timing, i);
            return;
        }
    }
    mCurrentGroup.addObject(timing);
}
