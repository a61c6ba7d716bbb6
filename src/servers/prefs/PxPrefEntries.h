#pragma once

// The rules of a server's preference entries: a server describes each of
// its preferences (value, type, default, range, name, group, place) and the
// controller knows nothing of them beyond these rules. Display order with
// group headers, the seven types' validity and equality, the shown text,
// inline control widths, popup choices, the range check, the reset rule,
// the value formats of the editor views, and the checks that decide whether
// two servers' preference lists can be compared. No drawing here: the
// editor (PxRemoteControlList) and tests use these directly.

#include "platform/foundation/Foundation.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace pxprefs {

using platform::PlArray;
using platform::PlDictionary;
using platform::PlObject;
using platform::PlString;

// The key the editor adds to a server's dictionary: the display order.
inline constexpr const char* kSortedKeys = "_sorted_keys_";

// The fixed order of the known groups.
const std::vector<std::string>& sGroupOrdering();

// The ordering of two keys of the dictionary (see the group and index rules).
platform::PlComparisonResult sortKeys(const PlString& a, const PlString& b, const PlDictionary& dictionary);

// The display order of a dictionary: sorted keys with a header (the group
// name) before the first listed entry of each group, deprecated entries and
// values that are no entry at all left out.
PlArray sortedKeysFor(const PlDictionary& dictionary);
// Stores the display order in the dictionary when it has none yet.
void orderDictionary(const PlDictionary& dictionary);
// The display order stored in the dictionary (nil when none).
PlArray sortedKeys(const PlDictionary& dictionary);
// The entry of a row, or nil for a header row (a string that is no key).
PlDictionary entryForKey(const PlDictionary& dictionary, const PlString& key);

// ---- Types ----
enum class PrefType { kBool, kInt, kFloat, kStr, kList, kSArray, kDict, kUnknown };
PrefType typeOf(const PlDictionary& entry);
// The type the row draws and edits as: a dict with _local 3 is a str.
PrefType drawnTypeOf(const PlDictionary& entry);
// A popup row: a list, or an int with choices.
bool isPopupEntry(const PlDictionary& entry);

// Whether the value suits the entry's type.
bool isValueValid(const PlObject& value, const PlDictionary& entry);
// Whether the candidate equals the entry's current value under its type.
// An unknown type logs an error and answers equal.
bool isValueEqual(const PlObject& candidate, const PlDictionary& entry);
// Whether the value the entry holds is of its type's kind: a server may send
// an array preference that does not parse, or a number that is none. Such a
// value is shown as invalid and never sent back to any server.
bool isHeldValueSound(const PlDictionary& entry);
// The same check for a value about to be sent.
bool isValueSoundForType(const PlObject& value, const PlDictionary& entry);

// The row's name: the alias without its "group: " prefix.
PlString displayAlias(const PlDictionary& entry);
// The text the row shows for the value (empty without a value).
PlString displayText(const PlDictionary& entry);
// The text shown in place of a value that fails its type.
inline constexpr const char* kInvalidValueText = "invalid value";
// The width of the inline control or plain value text before the layout's factor.
double inlineWidth(const PlDictionary& entry);

// ---- Editor views ----
enum class EditorKind { kNone, kEffect, kAlignment, kCamera, kListSelector, kStringList };
EditorKind editorFor(const PlDictionary& entry);

// ---- Popup choices ----
struct PopupItem {
    std::string title;
    int tag = 0;
    PlObject represented;
    bool enabled = true;
};
struct PopupChoices {
    std::vector<PopupItem> items;
    int selected = -1;
    bool autoenables = true;
    bool titleYellow = false; // the chosen title contains "(missing)"
};
PopupChoices loadPopupValues(const PlDictionary& entry);
// The value a chosen item stands for.
PlString popupChoiceValue(const PlDictionary& entry, const PopupItem& item);

// ---- Range, reset ----
// The message refusing the value, or nothing when it is in range (or there is no range).
std::optional<std::string> rangeMessage(const PlObject& value, const PlDictionary& entry);
// The entry has a value and a default, the default is valid and differs.
bool canReset(const PlDictionary& entry, bool listEditable);

// ---- Array items ----
PlString arrayItemTitle(const PlDictionary& entry, size_t position);
// Appends a new item (segment other than 0) or removes the chosen one;
// answers the item to show, -1 for none.
int addOrRemoveItem(const PlArray& items, bool alignment, int segment, int chosen);
PlDictionary newAlignmentItem();
bool isAmongChoices(const PlDictionary& entry, const PlString& text);

// ---- Effect and alignment formats ----
std::array<int, 5> parseEffect(const PlString& text);
PlString formatEffect(const std::array<int, 5>& numbers);
std::array<double, 4> parseColour(const PlString& text);
PlString formatColour(const std::array<double, 4>& rgba);

// ---- Stale values ----
// Whether the entry goes stale with the preference-increment type.
bool prefIncrMatches(const PlDictionary& entry, int type);

// ---- Comparing two servers ----
// The first key at which two display orders part.
PlString firstMismatchedID(const PlArray& left, const PlArray& right);
// The right side's message, empty when the two can be compared.
std::string compareMessage(int leftMajor, int leftMinor, int rightMajor, int rightMinor, const PlArray& left,
                           const PlArray& right);
// The message for a server that cannot be shown, empty when it can.
std::string serverStatusMessage(bool haveServer, bool haveAddress, int major, int minor, bool haveDictionary);

// ---- Network troubleshooting ----
// One of this computer's network ports as the troubleshooting text sees it.
struct TroublePort {
    uint32_t address = 0, mask = 0; // host order
    std::string name;               // as the operator knows it
    std::string description;        // as a server's detection interface is named
};
// What the server model reports of a server for the text.
struct TroubleServer {
    std::string displayName;
    uint32_t address = 0; // 0: none
    bool local = false;   // on this computer
    std::string detectionInterface;
    uint32_t ownMask = 0; // the server's own netmask, 0 when unknown
    // Its traffic has come in on more than one interface for more than 4 s.
    bool multipleInterfaces = false;
};
// Why the server cannot be reached, in the short form for the compare
// pop-up or the long one for the status message; nothing when there is
// nothing to say.
std::optional<std::string> troubleShootText(const TroubleServer& server, const std::vector<TroublePort>& ports,
                                            bool shortForm);

// ---- Search ----
struct SearchResult {
    std::vector<size_t> rows;
    PlString firstEntryKey; // the first match that is an entry, nil for none
};
SearchResult search(const PlDictionary& dictionary, const PlString& selectedKey, const PlString& text);

} // namespace pxprefs
