// The import of a profile's XML document into the profile record and its
// object model.

#include "profiles/ProfileParamNames.h"
#include "profiles/VProfile.h"
#include "profiles/VProfileDeviceInfo.h"
#include "profiles/VProfileParam.h"
#include "profiles/VProfileRepresentations.h"
#include "profiles/VProfileResources.h"
#include "profiles/VProfileValue.h"
#include "profiles/VProfileValueMacro.h"
#include "profiles/VProfileValueRange.h"

#include "foundation/VLog.h"

#include "platform/xml/XMLTree.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>

using platform::PlRef;
using namespace profilexml;

namespace {

// Parameter 1 is intensity; 2 and 3 pan and tilt, and 4 the 3D focus that a
// profile with pan and tilt has whether or not it names it.
constexpr uint8_t kParamIntensity = 1;

// Up to count decimal numbers from the start of the text, separated by white
// space; stops at the first that cannot be read.
int ScanFloats(const std::string& text, float* out, int count) {
    std::istringstream in(text);
    int n = 0;
    for (; n < count; ++n) {
        std::string word;
        if (!(in >> word)) break;
        const char* p = word.c_str();
        const char* q = p + (*p == '+' || *p == '-');
        if (!((*q >= '0' && *q <= '9') || (*q == '.' && q[1] >= '0' && q[1] <= '9'))) break;
        char* end = nullptr;
        double v = std::strtod(p, &end);
        if (end == p || !std::isfinite(v)) break;
        out[n] = static_cast<float>(v);
    }
    return n;
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Sets a DMX slot when it lies in the universe; the profile's own channels
// cannot leave it, but a damaged file can name anything.
void SetSlot(VDMXBits& bits, int slot) {
    if (slot >= 0 && slot < VDMXBits::kNumSlots) bits.Set(slot, true);
}

bool GetSlot(const VDMXBits& bits, int slot) {
    return slot >= 0 && slot < VDMXBits::kNumSlots && bits.Get(slot);
}

uint8_t LowByte(float value) {
    if (!std::isfinite(value)) return 0;
    return static_cast<uint8_t>(static_cast<int64_t>(std::fmax(std::fmin(value, 1e15f), -1e15f)) & 0xFF);
}

std::vector<uint16_t> ScriptWords(const VProfileValueMacro& macro) {
    std::vector<uint16_t> words;
    for (const auto& step : macro.steps()) {
        if (auto* s = dynamic_cast<const VProfileMacroStep*>(step.get())) {
            if (s->dmxChannel() != 0)
                words.push_back(
                    static_cast<uint16_t>(((s->dmxChannel() - 1) & 0x3F) << 8 | LowByte(s->value())));
        } else if (auto* d = dynamic_cast<const VProfileMacroDelay*>(step.get())) {
            words.push_back(d->fixtureDelay());
        }
    }
    return words;
}

// An integer of the file, else the header's own value as the whole number an
// unstated one has always read as. The header may already hold what an older
// section of the same profile said, read ahead of the XML: a damaged one can
// leave a value no int holds (infinite, not a number), which no conversion
// to an int may be asked to take, so such a value stays as it is.
float WholeOrKept(const Element& e, std::string_view name, float current) {
    if (current > -2147483648.0f && current < 2147483648.0f)
        return static_cast<float>(childIntValue(e, name, static_cast<int>(current)));
    if (!attributeExists(e, name) && !elementExists(e, name)) return current;
    return static_cast<float>(childIntValue(e, name, 0));
}

} // namespace

void VProfile::ImportXMLFile(const std::string& path) {
    mXMLPath = path;
    if (platform::PlData data = ReadResourceFile(path); !data.isNil()) ImportXML(data);
}

void VProfile::ImportXML(const platform::PlData& xml) {
    platform::XMLDocument::Options options;
    options.skipBlankText = false;
    auto doc = platform::XMLDocument::parse(xml.bytes(), xml.length(), options);
    if (!doc || !doc->rootElement()) {
        options.recover = true;
        doc = platform::XMLDocument::parse(xml.bytes(), xml.length(), options);
    }
    if (!doc || !doc->rootElement()) {
        VLog::Log(2, "Profile: the profile XML cannot be read:", GetID().c_str());
        return;
    }
    const Element& root = *doc->rootElement();

    for (auto& d : mDependencies) d.Clear();
    LumPInfo& l = mLumPInfo;
    l.mDeviceType = 0;
    mFileDeviceType = 0;
    l.mFocusType = 0;
    l.mConfigFlags = 0;
    l.mPanOrthoValue = l.mTiltOrthoValue = l.mPanTravel = l.mTiltTravel = 0;
    l.mOpenShutterValue = l.mClosedShutterValue = 0;
    l.mNumDMXAddresses = 0;
    l.mParamCount = 0;
    l.mStatusParamFlagSize = l.mPresetParamFlagSize = l.mCueParamFlagSize = 0;
    for (auto& label : mProfileLabels) label.SetUnused();

    mShortName = ToVStr255(childString(root, "short_name"));
    mModDate = platform::PlDate();
    auto chronicle = elementForName(root, "chronicle");
    if (attributeExists(root, "mod_date"))
        mModDate = DateWithXMLDateString(childString(root, "mod_date"));
    else if (chronicle)
        mModDate = DateWithXMLDateString(childString(*chronicle, "mod_date"));
    if (chronicle && attributeExists(*chronicle, "status"))
        mDeviceInfo->setProfileStatus(childString(*chronicle, "status"));
    static const std::pair<const char*, int32_t> kTypes[] = {{"no_focus", kFocusTypeNone},
                                                             {"moving_mirror", kFocusTypeMovingMirror},
                                                             {"moving_head", kFocusTypeMovingHead},
                                                             {"scroller", kFocusTypeScroller},
                                                             {"conventional", kFocusTypeConventional}};
    const std::string type = childString(root, "type");
    for (const auto& [name, value] : kTypes)
        if (type == name) l.mFocusType = value;
    mTags = Words(childString(root, "tags"));

    ImportGlobalInfo(root);
    ImportCoreLumInfo(root);
    ImportUserProfileControlMappings(root);
    Import3DInfo(root);
    ImportRepresentations(root);
    ImportCleanup();
    Update3DDependencies();
    UpdateDerivedInfo();
}

void VProfile::ImportGlobalInfo(const Element& root) {
    mLumPInfo.mConfigFlags = kConfigFlagsDefault;
    auto patch = elementForName(root, "patch");
    if (!patch) return;
    mIconPath = childString(*patch, "icon");
    if (auto options = elementForName(*patch, "options")) {
        if (elementExists(*options, "reverse_tilt")) mLumPInfo.mConfigFlags |= kConfigReverseTilt;
        if (elementExists(*options, "reverse_pan")) mLumPInfo.mConfigFlags |= kConfigReversePan;
        if (elementExists(*options, "swap_focus")) mLumPInfo.mConfigFlags |= kConfigSwapFocus;
        if (elementExists(*options, "preheat")) mLumPInfo.mConfigFlags |= kConfigPreheat;
    }
    if (auto settings = elementForName(*patch, "settings")) {
        if (elementExists(*settings, "separate_intensity"))
            mLumPInfo.mConfigFlags |= kConfigSeparateIntensity;
        if (elementExists(*settings, "color_as_intensity")) mColorAsIntensity = true;
        if (elementExists(*settings, "preselected_option")) mDeviceInfo->setPreselectedOption(true);
    }
}

void VProfile::ImportCoreLumInfo(const Element& root) {
    auto mappings = elementForName(root, "mappings");
    if (!mappings) return;
    LumPInfo& l = mLumPInfo;
    const std::string owner = OwnerNamed("profile", GetHIName().cstr());
    const int declared = childIntValueFor<uint16_t>(*mappings, "number_of_dmx_channels", owner).value_or(0);
    l.mNumDMXAddresses = static_cast<uint16_t>(declared);
    ParamInfo table[kNumProfileParams] = {};
    VFuncFilter used, twoByte;
    std::map<std::string, PlRef<VProfileParam>> byName;
    int footprint = l.mNumDMXAddresses;
    for (const auto& element : elementsForName(*mappings, "param")) {
        PlRef<VProfileParam> param = VProfileParam::importWithInfo(mDeviceInfo.get(), element.get());
        if (!param) continue;
        ParamInfo& r = *param->getInfo();
        const uint8_t p = r.mParamID;
        used.SetParam(p);
        if (r.mParamFlags & kParamFlagTwoChannels) twoByte.SetParam(p);
        const int c = r.mDmxChannelOffset, f = r.mExtraDMXAddressOffset;
        const int width = (r.mParamFlags & kParamFlagTwoChannels) ? 2 : 1;
        footprint = std::max({footprint, c + width, f + width});
        if (p == kParamIntensity && mColorAsIntensity) r.mParamFlags |= kParamFlagInColorPalette;
        if (p >= 1 && p <= kNumProfileParams) {
            table[p - 1] = r;
            byName[param->name()] = param;
        }
    }
    l.mNumDMXAddresses = static_cast<uint16_t>(std::min(footprint, 0xFFFF));
    mParams.clear();
    for (const auto& r : table)
        if (r.mParamID != 0) mParams.push_back(r);
    mDeviceInfo->setParams(std::move(byName));

    if (l.mFocusType == kFocusTypeMovingHead) l.mConfigFlags |= kConfigMovingHead;
    if (l.mFocusType == kFocusTypeScroller && mParams.size() == 2)
        l.mConfigFlags |= kConfigSingleChannelScroller;
    if (l.mFocusType == kFocusTypeConventional) l.mConfigFlags |= kConfigConventional;

    int count = static_cast<int>(mParams.size());
    if (used.HasParam(2) && used.HasParam(3) && !used.HasParam(4)) {
        used.SetParam(4);
        ++count;
    }
    l.mParamCount = count;
    l.mParamBits = used;
    l.mTwoByteValueBits = twoByte;
    l.mStatusParamFlagSize = (count + 7) / 8;
    l.mPresetParamFlagSize = (count + 3 + 7) / 8;
    l.mCueParamFlagSize = 1;

    mReferenceTimecodeChannels.ClearAll();
    for (const auto& tc : elementsForName(*mappings, "reference_timecode")) {
        // 0 is no channel; a channel the universe has not is none either, and
        // the log says so.
        const int d = childIntValueInRange(*tc, "dmx_channel", 0, VDMXBits::kNumSlots, owner).value_or(0);
        if (d > 0) SetSlot(mReferenceTimecodeChannels, d - 1);
    }
    SanityCheck(static_cast<unsigned short>(declared ? declared : l.mNumDMXAddresses));
}

void VProfile::SanityCheck(unsigned short numDMXAddresses) {
    const std::string name = GetHIName().cstr();
    VDMXBits used, timing;
    for (const auto& r : mParams) {
        const int c = r.mDmxChannelOffset;
        if (r.mParamFlags & kParamFlagTwoChannels) {
            const int fine = r.mExtraDMXAddressOffset == -1 ? c + 1 : r.mExtraDMXAddressOffset;
            if (GetSlot(used, fine))
                VLog::LogFmt(2, "ERROR: Profile %s: DMX channel 0+%d overlap", name.c_str(), fine);
            SetSlot(used, fine);
        }
        if (r.mExtraCode == kExtraCodeTimingChannel) SetSlot(timing, r.mExtraValue);
        if (c >= 0) {
            if (GetSlot(used, c))
                VLog::LogFmt(2, "ERROR: Profile %s: DMX channel 0+%d overlap, param ID %d", name.c_str(), c,
                             r.mParamID);
            SetSlot(used, c);
        } else if (c < -1) {
            VLog::LogFmt(2, "ERROR: Profile %s: DMX channel 0+%d overlap", name.c_str(), c);
        }
    }
    const int footprint = mLumPInfo.mNumDMXAddresses;
    if (numDMXAddresses != 0 && numDMXAddresses != footprint &&
        mLumPInfo.mFocusType != kFocusTypeConventional)
        VLog::LogFmt(2, "WARNING: Profile %s: DMX address count %d vs. %d mismatched", name.c_str(),
                     numDMXAddresses, footprint);
    // Counted for the debugger; the check only reports.
    [[maybe_unused]] int errors = 0;
    for (int ch = 0; ch < footprint && ch < VDMXBits::kNumSlots; ++ch)
        if (used.Get(ch) && timing.Get(ch)) {
            VLog::LogFmt(2,
                         "ERROR: Profile %s: DMX channel 0+%d overlap! (parameter overlaps timing channel).",
                         name.c_str(), ch);
            ++errors;
        }
    const int lastUsed = used.LastBit(), lastTiming = timing.LastBit();
    if (lastUsed >= footprint || lastTiming >= footprint)
        VLog::LogFmt(2, "ERROR: Profile %s: DMX channel 0+%d and/or timing %d overruns last channel %d.",
                     name.c_str(), lastUsed, lastTiming, footprint);
}

void VProfile::ImportUserProfileControlMappings(const Element& root) {
    std::vector<PlRef<VProfileValueMacro>> macros;
    if (auto control = elementForName(root, "control_macros")) {
        int k = 0;
        for (const auto& m : elementsForName(*control, "macro_value"))
            macros.push_back(VProfileValueMacro::initWithInfo(mDeviceInfo.get(), *m, k++));
    }
    mDeviceInfo->setUserProfileMacros(std::move(macros));
}

void VProfile::Import3DInfo(const Element& root) {
    auto info = elementForName(root, "info_3d");
    if (!info) return;
    const std::string owner = OwnerNamed("profile", GetHIName().cstr());
    mLumPInfo.mOpenShutterValue = childIntValueFor<uint8_t>(*info, "open_shutter_value", owner).value_or(255);
    mLumPInfo.mClosedShutterValue =
        childIntValueFor<uint8_t>(*info, "closed_shutter_value", owner).value_or(0);
    mModelHeadPath = childString(*info, "model_3d_head");
    mModelYokePath = childString(*info, "model_3d_yoke");
    mModelHookPath = childString(*info, "model_3d_hook");
    mModelWholePath = childString(*info, "model_3d_whole");
    Lu3DProfileHeader& h = mLu3DInfo.mProfileHeader;
    if (auto beam = elementForName(*info, "beam")) {
        h.maxZoomRatio = WholeOrKept(*beam, "zoom_ratio", h.maxZoomRatio);
        float angles[2] = {h.minBeamAngle, h.maxBeamAngle};
        ScanFloats(childString(*beam, "angle_range"), angles, 2);
        h.minBeamAngle = angles[0];
        h.maxBeamAngle = angles[1];
    }
    if (auto draw = elementForName(*info, "draw")) {
        h.maxBeamLength = WholeOrKept(*draw, "max_length", h.maxBeamLength);
        float offset[3] = {h.beamOffset.x, h.beamOffset.y, h.beamOffset.z};
        ScanFloats(childString(*draw, "offset"), offset, 3);
        h.beamOffset.x = offset[0];
        h.beamOffset.y = offset[1];
        h.beamOffset.z = offset[2];
    }
    if (auto focus = elementForName(*info, "focus")) {
        LumPInfo& l = mLumPInfo;
        l.mPanTravel = childIntValueFor<uint16_t>(*focus, "travel_pan", owner).value_or(l.mPanTravel);
        l.mPanOrthoValue =
            childIntValueFor<uint16_t>(*focus, "orthogonal_value_pan", owner).value_or(l.mPanOrthoValue);
        l.mTiltTravel = childIntValueFor<uint16_t>(*focus, "travel_tilt", owner).value_or(l.mTiltTravel);
        l.mTiltOrthoValue =
            childIntValueFor<uint16_t>(*focus, "orthogonal_value_tilt", owner).value_or(l.mTiltOrthoValue);
    }
}

void VProfile::ImportRepresentations(const Element& root) {
    if (auto reps = elementForName(root, "representations"))
        mDeviceInfo->initRepresentations(VProfileRepresentations::initWithInfo(*mDeviceInfo, *reps));
}

void VProfile::ImportCleanup() {
    VProfileDeviceInfo& info = *mDeviceInfo;
    // The clean-up may not add objects, but walk a copy all the same.
    auto objects = info.valueIDs();
    for (const auto& [id, object] : objects)
        if (object->hasCleanup()) object->cleanup(info);
    auto script = [&](const char* id, std::vector<uint16_t>& words) {
        auto it = info.valueIDs().find(id);
        if (it == info.valueIDs().end()) return;
        if (auto* macro = dynamic_cast<const VProfileValueMacro*>(it->second.get()))
            words = ScriptWords(*macro);
    };
    script("fixture_reset_all", mResetSteps);
    script("lamp_strike", mStartSteps);
    script("lamp_douse", mDouseSteps);
    auto shutter = [&](const char* id, uint8_t& value) {
        auto it = info.valueIDs().find(id);
        if (it != info.valueIDs().end() && it->second->hasSelect())
            value = static_cast<uint8_t>(it->second->select() & 0xFF);
    };
    shutter("shutter_open", mLumPInfo.mOpenShutterValue);
    shutter("shutter_closed", mLumPInfo.mClosedShutterValue);
}

void VProfile::Update3DDependencies() {
    for (auto& d : mDependencies) d.Clear();
    const VProfileDeviceInfo& info = *mDeviceInfo;
    for (const auto& [name, param] : info.params()) {
        const uint16_t p = param->paramID();
        if (p < 1 || p > kNumProfileParams) continue;
        for (const auto& range : param->valueRanges()) {
            auto enter = [&](const std::string& id) {
                auto it = info.valueIDs().find(id);
                if (it != info.valueIDs().end() && it->second->hasParamID())
                    mDependencies[p - 1].SetParam(it->second->paramID());
            };
            for (const auto& id : range->dependencyValueIDs()) enter(id);
            for (const auto& id : range->exclusionaryValueIDs()) enter(id);
        }
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 0; i < kNumProfileParams; ++i)
            for (int j = 0; j < kNumProfileParams; ++j) {
                if (i == j || !mDependencies[i].HasParam(j + 1)) continue;
                VFuncFilter merged = mDependencies[i] | mDependencies[j];
                if (merged != mDependencies[i]) {
                    mDependencies[i] = merged;
                    changed = true;
                }
            }
    }
}

void VProfile::ImportPalette(const Element& root, const char* listName, const char* entryName,
                             std::vector<CPaletteItem>& palette) {
    palette.clear();
    auto list = elementForName(root, listName);
    if (!list) return;
    const std::string owner = OwnerNamed("profile", GetHIName().cstr()) + " " + entryName;
    for (const auto& entry : elementsForName(*list, entryName)) {
        CPaletteItem item;
        item.mNumber =
            childIntValueInRange(*entry, "number", 0, std::numeric_limits<int>::max(), owner).value_or(0);
        if (item.mNumber == 0) continue;
        for (const auto& param : elementsForName(*entry, "param")) {
            const std::string name = childString(*param, "param_name");
            const uint16_t value = childIntValueFor<uint16_t>(*param, "value", owner).value_or(0);
            if (uint16_t id = ProfileParamIDForName(name)) {
                item.mValues.push_back({static_cast<uint8_t>(id), value, 0, 0});
                continue;
            }
            std::string base = name;
            if (auto at = base.find("_Shift"); at != std::string::npos) base.erase(at, 6);
            if (ProfileParamIDForName(base) && !item.mValues.empty()) {
                item.mValues.back().mHasShiftValue = 1;
                item.mValues.back().mShiftValue = value;
            }
        }
        palette.push_back(std::move(item));
    }
}

void VProfile::ImportColorPalette(const Element& root) {
    ImportPalette(root, "color_palette", "color", mColorPalette);
}

void VProfile::ImportBeamPalette(const Element& root) {
    ImportPalette(root, "beam_palette", "beam", mBeamPalette);
}

void VProfile::FixupLabels(TypeLabelNames* labels) {
    if (!labels) return;
    for (int i = 0; i < kNumProfileParams; ++i) {
        char* fields[] = {labels[i].encoderName, labels[i].defaultOne,        labels[i].defaultTwo,
                          labels[i].dynamicName, labels[i].dynamicDefaultOne, labels[i].dynamicDefaultTwo};
        for (int f = 0; f < 6; ++f)
            for (std::size_t k = 0; k < TypeLabelNames::kFieldSize && fields[f][k]; ++k) {
                unsigned char ch = static_cast<unsigned char>(fields[f][k]);
                fields[f][k] = static_cast<char>((f == 0 || f == 3) ? std::toupper(ch) : std::tolower(ch));
            }
    }
}
