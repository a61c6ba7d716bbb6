#include "scenes/DSceneMap.h"

#include "platform/text/MacRoman.h"
#include "scenes/DScene.h"

#include <algorithm>
#include <cstdlib>

using platform::PlString;

void DSceneMap::cueNumFromSceneName(const PlString& name, std::uint16_t* cueHigh, char lowChars[5]) {
    for (int i = 0; i < 5; ++i) lowChars[i] = 0;
    *cueHigh = 0;
    if (name.length() == 0) return;
    std::size_t n = 0;
    for (const char16_t c : name.utf16())
        if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'-') ++n;
    if (n == 0) return;
    const std::optional<std::string> roman = platform::UTF8ToMacRoman(name.substringToIndex(n).str());
    if (!roman) return;
    std::uint32_t whole = 0;
    int fraction = -1; // digits stored after the separator; -1 before it
    for (const char c : *roman) {
        if (c >= '0' && c <= '9') {
            if (fraction < 0) {
                whole = whole * 10 + static_cast<std::uint32_t>(c - '0');
                continue;
            }
            if (fraction == 5) {
                // More fraction digits than the five places: no number at all.
                lowChars[0] = 0;
                *cueHigh = 0;
                return;
            }
            lowChars[fraction++] = c;
        } else if ((c == '.' || c == ',') && fraction < 0) {
            fraction = 0;
        } else {
            break;
        }
    }
    *cueHigh = static_cast<std::uint16_t>(whole);
}

void DSceneMap::updateEntry(DSceneMapEntry& e, const DScene& scene) {
    e.tcVal = scene.tcVal();
    if (!DSceneTimeIsValid(e.tcVal)) e.tcVal = kTCValInvalid;
    e.maxTime = std::strtod(scene.maxtime().UTF8String(), nullptr);
    e.autoFollowSeconds = 5000000000.0;
    e.hasAutoFollow = false;
    if (!scene.autoFollowTime().isNil()) {
        const double x = std::strtod(scene.autoFollowTime().UTF8String(), nullptr);
        if (x >= 0 && x <= 86399) {
            e.hasAutoFollow = true;
            e.autoFollowSeconds = x;
        }
    }
    e.linkUniqueID = scene.linkUniqueID();
    e.loopCount = scene.loopCount();
    e.hasName = scene.hasName();
    e.hasImage = scene.hasImage();
    e.cueNum = scene.cueNumFromSceneName();
    cueNumFromSceneName(scene.name(), &e.cueHigh, e.lowChars);
    e.hasTrigger = false;
    e.key = DScene::keyFromUniqueID(e.uniqueID);
}

void DSceneMap::sceneMapSort() {
    std::stable_sort(entries.begin(), entries.end(), [](const DSceneMapEntry& a, const DSceneMapEntry& b) {
        if (a.tcVal.tcInt != b.tcVal.tcInt) return a.tcVal.tcInt < b.tcVal.tcInt;
        return a.sortIndex < b.sortIndex;
    });
    const std::int32_t n = count();
    sceneSortIndices.assign(static_cast<std::size_t>(n), -1);
    lastSceneIdxWithTimecode = -1;
    for (std::int32_t i = 0; i < n; ++i) {
        DSceneMapEntry& e = entries[static_cast<std::size_t>(i)];
        if (e.sortIndex >= 0 && e.sortIndex < n) sceneSortIndices[static_cast<std::size_t>(e.sortIndex)] = i;
        e.mapIndex = i;
        e.duplicateOrdinal = 0;
        e.outOfOrder = false;
        e.duration = e.maxTime;
        if (e.tcVal.tcInt == kTCValInvalidPacked) continue;
        lastSceneIdxWithTimecode = i;
        if (i > 0) {
            DSceneMapEntry& prev = entries[static_cast<std::size_t>(i - 1)];
            if (prev.tcVal.tcInt == e.tcVal.tcInt) {
                if (prev.duplicateOrdinal == 0) prev.duplicateOrdinal = 1;
                e.duplicateOrdinal = prev.duplicateOrdinal + 1;
            }
        }
        const DSceneMapEntry* next = i + 1 < n ? &entries[static_cast<std::size_t>(i + 1)] : nullptr;
        if (i > 0 && e.sortIndex < entries[static_cast<std::size_t>(i - 1)].sortIndex)
            e.outOfOrder = true;
        else if (next && next->sortIndex < e.sortIndex && next->tcVal.tcInt != kTCValInvalidPacked)
            e.outOfOrder = true;
        if (next && next->tcVal.tcInt != kTCValInvalidPacked) {
            const double start = e.tcVal.tcDouble, nextStart = next->tcVal.tcDouble;
            if (nextStart > start && nextStart < start + e.maxTime) e.duration = nextStart - start;
        }
    }
    minTCVal = TCValWithInt(0x01000000);
    maxTCVal = TCValWithInt(0x01010000);
    if (lastSceneIdxWithTimecode >= 0) {
        minTCVal = entries.front().tcVal;
        maxTCVal = entries[static_cast<std::size_t>(lastSceneIdxWithTimecode)].tcVal;
        if (minTCVal.tcDouble >= maxTCVal.tcDouble) maxTCVal.SafeAdd(60);
    }
}
