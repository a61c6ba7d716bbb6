#include "servers/prefs/PxPrefEntries.h"

#include "foundation/OvLog.h"
#include "foundation/SaturatedInt.h"
#include "platform/foundation/PlGeometry.h"
#include "platform/foundation/PlPropertyList.h"
#include "platform/net/NetSystem.h"
#include "servers/net/PexaNetworkInterface.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace pxprefs {

using platform::PlComparisonResult;
using platform::PlNumber;

namespace {

// Values from the server are bounded; a preference value is never this big.
platform::PlReadLimits ValueLimits() {
    platform::PlReadLimits limits;
    limits.maxBytes = std::size_t(4) << 20;
    return limits;
}

PlObject ParsePlist(const PlString& text) {
    if (text.isNil()) return {};
    const std::string& s = text.str();
    return platform::PlPropertyList::propertyListWithBytes(s.data(), s.size(),
                                                           platform::PlMutability::MutableContainersAndLeaves, nullptr,
                                                           nullptr, ValueLimits());
}

PlString TextOf(const PlObject& o) {
    if (o.isString()) return PlString::cast(o);
    return o.description();
}

PlString GroupOf(const PlDictionary& dictionary, const PlString& key) {
    return dictionary.dictionaryForKey(key).stringForKey("_group");
}

int GroupRank(const std::string& name) {
    const auto& order = sGroupOrdering();
    const auto it = std::find(order.begin(), order.end(), name);
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
}

// A merge sort, so a comparison that is not transitive (unlisted groups
// compare by name, listed ones by place) still ends with every key once.
void MergeSort(std::vector<PlString>& keys, const PlDictionary& dictionary) {
    if (keys.size() < 2) return;
    std::vector<PlString> left(keys.begin(), keys.begin() + static_cast<long>(keys.size() / 2));
    std::vector<PlString> right(keys.begin() + static_cast<long>(keys.size() / 2), keys.end());
    MergeSort(left, dictionary);
    MergeSort(right, dictionary);
    size_t i = 0, j = 0, k = 0;
    while (i < left.size() && j < right.size())
        keys[k++] = sortKeys(right[j], left[i], dictionary) == PlComparisonResult::Ascending ? right[j++] : left[i++];
    while (i < left.size()) keys[k++] = left[i++];
    while (j < right.size()) keys[k++] = right[j++];
}

// Whole-text integer and number reads, for the soundness of held values.
bool ReadsAsInteger(const std::string& s) {
    const char* p = s.c_str();
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '\0') return false;
    char* end = nullptr;
    errno = 0;
    (void)std::strtoll(p, &end, 10);
    if (errno != 0 || end == p) return false;
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    return *end == '\0';
}
bool ReadsAsNumber(const std::string& s) {
    const char* p = s.c_str();
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '\0') return false;
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    if (end == p || !std::isfinite(v)) return false;
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    return *end == '\0';
}

PlDictionary WithoutScreenUids(const PlDictionary& d) {
    const PlDictionary copy = PlDictionary::cast(d.deepMutableCopy());
    for (const auto& [key, value] : copy.entries())
        if (value.isDictionary()) PlDictionary::cast(value).removeObjectForKey("screen_uid");
    return copy;
}

// The leading decimal number of a text (0 without one), read whole: one
// past an int stays the number typed rather than the int it would wrap to,
// and one past even this type is its nearest end.
long long DecimalInteger(const PlString& text) {
    return std::strtoll(text.UTF8String(), nullptr, 10);
}
double DecimalNumber(const PlString& text) {
    return std::strtod(text.UTF8String(), nullptr);
}

} // namespace

const std::vector<std::string>& sGroupOrdering() {
    static const std::vector<std::string> order = {
        "Identity", "Network",     "Core",        "Pexa/Preferences/PexaPatch", "Output",      "3D",        "Misc",
        "Audio",    "Pixel Mapping", "Video Input", "Pexa/Preferences/PexaIO",  "Development", "Deprecated"};
    return order;
}

PlComparisonResult sortKeys(const PlString& a, const PlString& b, const PlDictionary& dictionary) {
    const PlString ga = GroupOf(dictionary, a), gb = GroupOf(dictionary, b);
    if (!ga.isNil() && gb.isNil()) return PlComparisonResult::Ascending;
    if (ga.isNil() && !gb.isNil()) return PlComparisonResult::Descending;
    if (!ga.isNil() && !gb.isNil() && !ga.isEqualToString(gb)) {
        const int ra = GroupRank(ga.str()), rb = GroupRank(gb.str());
        if (ra < 0 || rb < 0) return ga.compare(gb);
        return ra < rb ? PlComparisonResult::Ascending : PlComparisonResult::Descending;
    }
    const PlDictionary ea = dictionary.dictionaryForKey(a), eb = dictionary.dictionaryForKey(b);
    const int ia = ea.intForKey("_idx"), ib = eb.intForKey("_idx");
    if (ia == ib) {
        const PlString aa = ea.stringForKey("_alias");
        if (aa.isNil()) return PlComparisonResult::Same;
        return aa.compare(eb.stringForKey("_alias"));
    }
    if (ia != 0 && ib != 0) return ia < ib ? PlComparisonResult::Ascending : PlComparisonResult::Descending;
    return ia > ib ? PlComparisonResult::Ascending : PlComparisonResult::Descending;
}

PlArray sortedKeysFor(const PlDictionary& dictionary) {
    std::vector<PlString> keys;
    for (const auto& [key, value] : dictionary.entries()) {
        if (key.str() == kSortedKeys) continue;
        if (!value.isDictionary()) {
            OvLogNoFlood(kOvLogWarning, "[Preferences] entry '%s' is no dictionary; not listed", key.UTF8String());
            continue;
        }
        keys.push_back(key);
    }
    MergeSort(keys, dictionary);
    const PlArray result = PlArray::mutableArray();
    std::set<std::string> seen;
    for (const PlString& key : keys) {
        const PlDictionary entry = dictionary.dictionaryForKey(key);
        if (entry.containsKey("_dprct")) continue;
        const PlString group = entry.stringForKey("_group");
        if (!group.isNil() && seen.insert(group.str()).second) result.addObject(group);
        result.addObject(key);
    }
    return result;
}

void orderDictionary(const PlDictionary& dictionary) {
    if (dictionary.isNil() || dictionary.objectForKey(kSortedKeys).isArray()) return;
    dictionary.setObject(sortedKeysFor(dictionary), kSortedKeys);
}

PlArray sortedKeys(const PlDictionary& dictionary) {
    return dictionary.arrayForKey(kSortedKeys);
}

PlDictionary entryForKey(const PlDictionary& dictionary, const PlString& key) {
    if (key.isNil() || key.str() == kSortedKeys) return {};
    return dictionary.dictionaryForKey(key);
}

PrefType typeOf(const PlDictionary& entry) {
    const std::string t = entry.stringForKey("_type").str();
    if (t == "bool") return PrefType::kBool;
    if (t == "int") return PrefType::kInt;
    if (t == "float") return PrefType::kFloat;
    if (t == "str") return PrefType::kStr;
    if (t == "list") return PrefType::kList;
    if (t == "s_array") return PrefType::kSArray;
    if (t == "dict") return PrefType::kDict;
    return PrefType::kUnknown;
}

PrefType drawnTypeOf(const PlDictionary& entry) {
    const PrefType t = typeOf(entry);
    if (t == PrefType::kDict && entry.intForKey("_local") == 3) return PrefType::kStr;
    return t;
}

bool isPopupEntry(const PlDictionary& entry) {
    const PrefType t = typeOf(entry);
    return t == PrefType::kList || (t == PrefType::kInt && entry.containsKey("_list"));
}

bool isValueValid(const PlObject& value, const PlDictionary& entry) {
    const PrefType t = typeOf(entry);
    if (t == PrefType::kSArray) return value.isArray() || ParsePlist(TextOf(value)).isArray();
    if (t == PrefType::kDict) return value.isDictionary() || ParsePlist(TextOf(value)).isDictionary();
    return !value.isNil();
}

bool isValueEqual(const PlObject& candidate, const PlDictionary& entry) {
    const PlObject value = entry.objectForKey("_value");
    const PlString text = candidate.isNil() ? PlString() : TextOf(candidate);
    switch (typeOf(entry)) {
    case PrefType::kBool:
        return text.boolValue() == value.boolValue();
    case PrefType::kInt:
        return text.integerValue() == value.integerValue();
    case PrefType::kFloat:
        return text.floatValue() == value.floatValue();
    case PrefType::kStr:
    case PrefType::kList:
        return !text.isNil() && text.isEqual(value);
    case PrefType::kSArray: {
        if (candidate.isNil() && value.isNil()) return true;
        const PlObject parsed = ParsePlist(text);
        if (!parsed.isArray()) return false;
        if (parsed.isEqual(value)) return true;
        if (!value.isNil()) return false;
        return PlArray::cast(parsed).count() == 0 && candidate.isIdenticalTo(entry.objectForKey("_dflt"));
    }
    case PrefType::kDict: {
        if (candidate.isNil() && value.isNil()) return true;
        const PlObject parsed = ParsePlist(text);
        if (!parsed.isDictionary()) return false;
        if (entry.stringForKey("_alias").str() == "Outputs & Mixes") {
            const PlObject held = value.isString() ? ParsePlist(PlString::cast(value)) : value;
            if (!held.isDictionary()) return false;
            if (WithoutScreenUids(PlDictionary::cast(parsed)).isEqual(WithoutScreenUids(PlDictionary::cast(held))))
                return true;
        }
        return parsed.isEqual(value);
    }
    case PrefType::kUnknown:
        break;
    }
    OvLogNoFlood(kOvLogError, "[Preferences] unknown type '%s' for preference '%s'",
                 entry.stringForKey("_type").UTF8String(), entry.description().UTF8String());
    return true;
}

bool isValueSoundForType(const PlObject& value, const PlDictionary& entry) {
    if (value.isNil()) return false;
    const PlString text = TextOf(value);
    switch (typeOf(entry)) {
    case PrefType::kBool: {
        if (value.isNumber()) return true;
        const std::string s = text.str();
        return s == "0" || s == "1" || s == "YES" || s == "NO" || s == "true" || s == "false";
    }
    case PrefType::kInt:
        return value.isNumber() || ReadsAsInteger(text.str());
    case PrefType::kFloat:
        return value.isNumber() || ReadsAsNumber(text.str());
    case PrefType::kSArray:
        return value.isArray() || ParsePlist(text).isArray();
    case PrefType::kDict:
        return value.isDictionary() || ParsePlist(text).isDictionary();
    case PrefType::kStr:
    case PrefType::kList:
        return value.isString() || value.isNumber();
    case PrefType::kUnknown:
        return true;
    }
    return true;
}

bool isHeldValueSound(const PlDictionary& entry) {
    const PlObject value = entry.objectForKey("_value");
    if (value.isNil()) return true;
    // Arrays and dictionaries arrive parsed: a text left in their place did not parse.
    const PrefType t = typeOf(entry);
    if (t == PrefType::kSArray) return value.isArray();
    if (t == PrefType::kDict) return value.isDictionary();
    return isValueSoundForType(value, entry);
}

PlString displayAlias(const PlDictionary& entry) {
    const PlString alias = entry.stringForKey("_alias");
    const PlString group = entry.stringForKey("_group");
    if (!group.isNil() && alias.hasPrefix(group.str() + ": ")) return alias.substringFromIndex(group.length() + 2);
    return alias;
}

PlString displayText(const PlDictionary& entry) {
    const PlObject value = entry.objectForKey("_value");
    if (value.isNil()) return PlString::string();
    if (!isHeldValueSound(entry)) return PlString(kInvalidValueText);
    switch (typeOf(entry)) {
    case PrefType::kSArray:
        return PlString::stringWithFormat("%d items", static_cast<int>(PlArray::cast(value).count()));
    case PrefType::kFloat:
        return PlString::stringWithFormat("%0.3f", value.doubleValue());
    case PrefType::kDict: {
        if (entry.intForKey("_local") == 3) return PlString("C-K-S");
        if (entry.containsKey("_direct_summary")) return entry.stringForKey("_direct_summary");
        const PlDictionary d = PlDictionary::cast(value);
        std::string out;
        for (const PlObject& key : entry.arrayForKey("_summary"))
            out += PlString::stringWithFormat(" %@", d.objectForKey(TextOf(key))).str();
        return PlString(out);
    }
    default:
        return TextOf(value);
    }
}

double inlineWidth(const PlDictionary& entry) {
    const PrefType t = drawnTypeOf(entry);
    if (t == PrefType::kInt) {
        const double maximum = platform::PlPointFromString(entry.stringForKey("_rng").str()).y;
        return maximum < 1000 ? 27 : maximum < 10000 ? 33 : 39;
    }
    if (t == PrefType::kFloat) return 40;
    const double w = entry.doubleForKey("_textWidth");
    return w == 0 ? 100 : w;
}

EditorKind editorFor(const PlDictionary& entry) {
    const PlObject editor = entry.objectForKey("_editor");
    if (!editor.isNil()) {
        const std::string e = editor.stringValue().str();
        if (e == "effect") return EditorKind::kEffect;
        if (e == "alignment_rects") return EditorKind::kAlignment;
        if (e == "camera_settings") return EditorKind::kCamera;
        return EditorKind::kNone;
    }
    if (typeOf(entry) == PrefType::kList || entry.containsKey("_list")) return EditorKind::kListSelector;
    if (typeOf(entry) == PrefType::kSArray) return EditorKind::kStringList;
    return EditorKind::kNone;
}

PopupChoices loadPopupValues(const PlDictionary& entry) {
    PopupChoices out;
    const PlArray titles = entry.arrayForKey("_list");
    const PlArray tags = entry.arrayForKey("_list_tags");
    const PlArray reps = entry.arrayForKey("_list_reps");
    const PlArray addrs = entry.arrayForKey("_list_addr");
    const bool isInt = typeOf(entry) == PrefType::kInt;
    const PlObject value = entry.objectForKey("_value");
    const bool withReps = !reps.isNil() && !isInt;
    if (!reps.isNil()) out.autoenables = false;
    for (size_t i = 0; i < titles.count(); ++i) {
        PopupItem item;
        item.title = TextOf(titles[i]).str();
        if (isInt) {
            if (!tags.isNil())
                item.tag = tags[i].intValue();
            else
                item.tag = PlString(item.title).intValue() != 0 ? PlString(item.title).intValue() : static_cast<int>(i);
        }
        if (withReps) {
            item.represented = reps[i];
            if (!item.represented.isNil() && item.represented.isEqual(value) && out.selected < 0)
                out.selected = static_cast<int>(i);
        }
        out.items.push_back(item);
    }
    if (withReps) {
        if (out.selected < 0 && entry.containsKey("_value_name")) {
            out.items.push_back({entry.stringForKey("_value_name").str(), 0, {}, false});
            out.selected = static_cast<int>(out.items.size()) - 1;
        }
    } else {
        if (isInt) {
            for (size_t i = 0; i < out.items.size() && out.selected < 0; ++i)
                if (out.items[i].tag == value.intValue()) out.selected = static_cast<int>(i);
        } else {
            const std::string v = value.isNil() ? std::string() : TextOf(value).str();
            for (size_t i = 0; i < out.items.size() && out.selected < 0; ++i)
                if (out.items[i].title == v) out.selected = static_cast<int>(i);
            if (out.selected < 0 && !value.isNil()) {
                out.autoenables = false;
                out.items.push_back({v, 0, {}, false});
                out.selected = static_cast<int>(out.items.size()) - 1;
            }
        }
        if (!addrs.isNil())
            for (size_t i = 0; i < out.items.size() && i < addrs.count(); ++i) {
                const std::string a = TextOf(addrs[i]).str();
                if (addrs[i].isNil() || out.items[i].title == "Local" || out.items[i].title == "None") continue;
                out.items[i].title += ": " + a;
            }
    }
    if (out.selected >= 0) out.titleYellow = out.items[static_cast<size_t>(out.selected)].title.find("(missing)") !=
                                             std::string::npos;
    return out;
}

PlString popupChoiceValue(const PlDictionary& entry, const PopupItem& item) {
    if (!item.represented.isNil()) return TextOf(item.represented);
    std::string text = typeOf(entry) == PrefType::kInt ? std::to_string(item.tag) : item.title;
    if (entry.containsKey("_list_addr")) {
        const size_t colon = text.find(':');
        if (colon != std::string::npos) text.resize(colon);
    }
    return PlString(text);
}

std::optional<std::string> rangeMessage(const PlObject& value, const PlDictionary& entry) {
    if (!entry.containsKey("_rng") || value.isNil()) return std::nullopt;
    const platform::PlPoint range = platform::PlPointFromString(entry.stringForKey("_rng").str());
    const float minimum = static_cast<float>(range.x), maximum = static_cast<float>(range.y);
    const PlString text = TextOf(value);
    const PrefType t = typeOf(entry);
    if (t == PrefType::kFloat) {
        const float v = static_cast<float>(DecimalNumber(text));
        if (v < minimum || v > maximum)
            return PlString::stringWithFormat("New value %0.3f out of range.\nMinimum is %0.3f, Maximum is %0.3f",
                                              static_cast<double>(v), static_cast<double>(minimum),
                                              static_cast<double>(maximum))
                .str();
    } else if (t == PrefType::kInt) {
        const long long v = DecimalInteger(text);
        const int lo = SaturatedInt<int>(range.x), hi = SaturatedInt<int>(range.y);
        if (v < lo || v > hi)
            return PlString::stringWithFormat("New value %lld out of range.\nMinimum is %d, Maximum is %d", v,
                                              lo, hi)
                .str();
    }
    return std::nullopt;
}

bool canReset(const PlDictionary& entry, bool listEditable) {
    if (!listEditable || !entry.containsKey("_value") || !entry.containsKey("_dflt")) return false;
    const PlObject dflt = entry.objectForKey("_dflt");
    return isValueValid(dflt, entry) && !isValueEqual(dflt, entry);
}

PlString arrayItemTitle(const PlDictionary& entry, size_t position) {
    const PlString format = entry.containsKey("_format") ? entry.stringForKey("_format") : PlString("Item %d");
    return PlString::stringWithFormat(
        format.str(), SumClamped(entry.intForKey("_1_based"), static_cast<std::int64_t>(position)));
}

int addOrRemoveItem(const PlArray& items, bool alignment, int segment, int chosen) {
    if (items.isNil() || !items.isMutable()) return -1;
    if (segment != 0) {
        items.addObject(alignment ? PlObject(newAlignmentItem()) : PlObject(PlString::mutableString()));
        return static_cast<int>(items.count()) - 1;
    }
    if (chosen < 0 || items.count() == 0) return items.count() == 0 ? -1 : chosen;
    if (static_cast<size_t>(chosen) < items.count()) items.removeObjectAtIndex(static_cast<size_t>(chosen));
    if (items.count() == 0) return -1;
    return static_cast<size_t>(chosen) < items.count() ? chosen : static_cast<int>(items.count()) - 1;
}

PlDictionary newAlignmentItem() {
    return PlDictionary::mutableDictionaryWith({{"col", PlString("{1.00, 1.00, 1.00, 1.00}")},
                                                {"flipped", PlString("1")},
                                                {"group", PlString("0")},
                                                {"has_cross", PlString("1")},
                                                {"linewidth", PlString("1")},
                                                {"rect", PlString("{{0, 0},{100, 100}}")},
                                                {"rhs", PlString("0")}});
}

bool isAmongChoices(const PlDictionary& entry, const PlString& text) {
    const PlArray list = entry.arrayForKey("_s_array_list");
    if (list.isNil() || text.length() == 0) return true;
    return list.containsObject(text);
}

std::array<int, 5> parseEffect(const PlString& text) {
    std::array<int, 5> n{};
    if (!text.isNil()) std::sscanf(text.UTF8String(), "%d,%d,%d,%d,%d", &n[0], &n[1], &n[2], &n[3], &n[4]);
    return n;
}

PlString formatEffect(const std::array<int, 5>& n) {
    return PlString::stringWithFormat("%d,%d,%d,%d,%d", n[0], n[1], n[2], n[3], n[4]);
}

std::array<double, 4> parseColour(const PlString& text) {
    float c[4] = {0, 0, 0, 0};
    if (!text.isNil()) std::sscanf(text.UTF8String(), "{%f,%f,%f,%f", &c[0], &c[1], &c[2], &c[3]);
    return {c[0], c[1], c[2], c[3]};
}

PlString formatColour(const std::array<double, 4>& c) {
    return PlString::stringWithFormat("{%0.3f,%0.3f,%0.3f,%0.3f}", c[0], c[1], c[2], c[3]);
}

bool prefIncrMatches(const PlDictionary& entry, int type) {
    const PlString text = entry.stringForKey("_pref_incr_t");
    if (text.isNil() || text.length() == 0) return false;
    char* end = nullptr;
    const long v = std::strtol(text.UTF8String(), &end, 16);
    if (end == text.UTF8String()) return false;
    return v == type;
}

PlString firstMismatchedID(const PlArray& left, const PlArray& right) {
    const size_t n = std::min(left.count(), right.count());
    for (size_t i = 0; i < n; ++i)
        if (!left[i].isEqual(right[i])) return TextOf(right[i]);
    if (right.count() < left.count()) return TextOf(left[n]);
    if (left.count() < right.count()) return TextOf(right.lastObject());
    return {};
}

std::string compareMessage(int leftMajor, int leftMinor, int rightMajor, int rightMinor, const PlArray& left,
                           const PlArray& right) {
    if (leftMajor != rightMajor || leftMinor != rightMinor)
        return PlString::stringWithFormat(
                   "Cannot Compare!\nPexa Version Mismatch\nleft\t\tv%d.%d\nright\tv%d.%d", leftMajor, leftMinor,
                   rightMajor, rightMinor)
            .str();
    if (left.isEqual(right) && !left.isNil()) return {};
    if (left.count() == 0) return "Left Side Preferences Unavailable";
    if (right.count() == 0) return "Pexa Preferences Unavailable";
    return PlString::stringWithFormat("Cannot Compare!\nPreference names/ordering does not match.\n(first mismatched "
                                      "ID '%@').\n\nTo compare,\nservers must run the same software product\nand "
                                      "same version.",
                                      firstMismatchedID(left, right))
        .str();
}

std::string serverStatusMessage(bool haveServer, bool haveAddress, int major, int minor, bool haveDictionary) {
    if (!haveServer) return "No Server Selected";
    if (!haveAddress) return "Pexa Server Offline";
    if (major == 0) return "Pexa Server Version Unavailable";
    if (major < 4) return PlString::stringWithFormat("Pexa Version %d.%d too old\n(must be at least 4.0)", major, minor)
                       .str();
    if (!haveDictionary) return "Pexa Preferences Unavailable";
    return {};
}

std::optional<std::string> troubleShootText(const TroubleServer& server, const std::vector<TroublePort>& ports,
                                            bool shortForm) {
    if (server.local || server.address == 0 || ports.empty()) return std::nullopt;
    const TroublePort* detecting = nullptr;
    for (const TroublePort& port : ports)
        if (!server.detectionInterface.empty() && port.description == server.detectionInterface) {
            detecting = &port;
            break;
        }
    if (!detecting) return std::nullopt;
    const TroublePort* matching = nullptr;
    for (const TroublePort& port : ports)
        if ((port.address & port.mask) == (server.address & port.mask) && (!matching || port.mask > matching->mask))
            matching = &port;
    auto ip = [](uint32_t a) { return platform::IPv4ToText(a); };
    auto subnet = [](uint32_t a, uint32_t mask) { return PexaNetworkInterface::subnetStringForIP(a, mask); };

    std::string text;
    if (server.multipleInterfaces) {
        if (shortForm) return std::string("multiple interfaces!");
        text = "\nReceiving Management/CITP traffic from\nmore than 1 interface!\nThis can cause erratic behavior.\n"
               "Check network cables.\n\n";
    }
    if (matching != detecting) {
        if (shortForm) return "wrong subnet " + detecting->name;
        if (matching) {
            text += "Detected '" + server.displayName + "' (" + ip(server.address) + ")\non '" + detecting->name +
                    "',\nbut cannot reply because of subnet mismatch.\nAre your cables swapped?\n... Your '" +
                    matching->name + "' subnet, however,\nDOES match (" + ip(matching->address) + ")";
        } else {
            const std::string portSubnet = subnet(detecting->address, detecting->mask);
            text += "1) Are your network cables swapped?\n2) Wrong subnet or 'Subnet Mask:'.\n'" + detecting->name +
                    "' subnet '" + portSubnet + "' filters out '" + ip(server.address) + "' !\n";
            text += "\nDetected '" + server.displayName + "' (" + ip(server.address) + ")\non " + detecting->name + " (" +
                    ip(detecting->address) + "),\nbut cannot reply because of subnet mismatch.";
            text += "\n'" + detecting->name + "' subnet '" + portSubnet + "' must match\nPexa subnet '" +
                    subnet(server.address, detecting->mask) + "'\n";
        }
    } else if ((detecting->address & server.ownMask) != (server.address & server.ownMask)) {
        if (shortForm) return std::string("wrong *PEXA* subnet");
        text += "Detected '" + server.displayName + "' (" + ip(server.address) + ") on " + detecting->name + " (" +
                ip(detecting->address) + "),\nbut Pexa filters out replies.\n\n";
        text += "Check ***PEXA MACHINE's System Preferences***\nPEXA MACHINE subnet '" +
                subnet(server.address, server.ownMask) + "' must match\nthis machine's IP address '" +
                subnet(detecting->address, server.ownMask) + "'.\n";
    }
    if (shortForm || text.empty()) return std::nullopt;
    return text;
}

SearchResult search(const PlDictionary& dictionary, const PlString& selectedKey, const PlString& text) {
    SearchResult out;
    const PlArray keys = sortedKeys(dictionary);
    if (text.isNil() || text.length() == 0 || keys.count() == 0) return out;
    const size_t n = keys.count();
    size_t start = 1;
    if (!selectedKey.isNil()) {
        const size_t at = keys.indexOfObject(selectedKey);
        start = at == platform::kPlNotFound ? 0 : at + 1;
    }
    for (size_t step = 0; step < n; ++step) {
        const size_t row = (start + step) % n;
        const PlString key = TextOf(keys[row]);
        const PlDictionary entry = entryForKey(dictionary, key);
        const bool match = key.rangeOfString(text, platform::kPlCaseInsensitiveSearch).found() ||
                           (!entry.isNil() &&
                            entry.description().rangeOfString(text, platform::kPlCaseInsensitiveSearch).found());
        if (!match) continue;
        out.rows.push_back(row);
        if (out.firstEntryKey.isNil() && !entry.isNil()) out.firstEntryKey = key;
    }
    return out;
}

} // namespace pxprefs
