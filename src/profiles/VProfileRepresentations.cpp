#include "profiles/VProfileRepresentations.h"

#include "profiles/ParamInfo.h"
#include "profiles/VProfile.h"
#include "profiles/VProfileDeviceInfo.h"
#include "profiles/VProfileObject.h"

#include "platform/foundation/PlNumber.h"
#include "platform/foundation/PlString.h"

#include <cstring>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlMake;
using platform::PlNumber;
using platform::PlRef;
using platform::PlString;
using namespace profilexml;

namespace {

// Groups nested deeper than this are left out; the element tree itself is
// bounded, this keeps the recursion small.
constexpr int kMaxGroupDepth = 64;

uint64_t TextEstimate(const std::string& s) {
    return ::memoryFootprintEstimate(PlString(s));
}

// The label fields hold ASCII: a text without an ASCII form is left empty.
std::string AsciiOrEmpty(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return std::string();
    return s;
}

} // namespace

PlRef<VProfileRepSuperPalette> VProfileRepSuperPalette::initWithElement(const Element& e) {
    auto p = PlMake<VProfileRepSuperPalette>();
    p->mStyle = childString(e, "style");
    auto entries = elementsForName(e, "represent");
    const char* nameKey = "object";
    if (entries.empty()) {
        entries = elementsForName(e, "object");
        nameKey = "name";
    }
    for (const auto& entry : entries) {
        std::string name = childString(*entry, nameKey);
        std::string valueID = childString(*entry, "value_id");
        if (name.empty() || valueID.empty()) continue;
        p->mObjects.push_back(name);
        p->mLinksByObjectName[name] = valueID;
    }
    return p;
}

uint64_t VProfileRepSuperPalette::memoryFootprintEstimate() const {
    uint64_t total = TextEstimate(mStyle);
    for (const auto& [k, v] : mLinksByObjectName) total += TextEstimate(k) + TextEstimate(v) + 32;
    for (const auto& o : mObjects) total += TextEstimate(o) + 8;
    return total;
}

PlRef<VProfileRepresentations> VProfileRepresentations::init() {
    return PlMake<VProfileRepresentations>();
}

PlRef<VProfileRepresentations> VProfileRepresentations::initWithInfo(VProfileDeviceInfo& info,
                                                                     const Element& e) {
    auto r = PlMake<VProfileRepresentations>();
    for (const auto& child : elementsForName(e, "super_palette"))
        r->mSuperPalettes.push_back(VProfileRepSuperPalette::initWithElement(*child));
    if (auto media = elementForName(e, "media_window")) r->processMediaWindowElement(*media);
    if (auto groups = elementForName(e, "helmar_groups")) r->processHelmarGroupsWithInfo(info, *groups);
    for (const auto& encoders : elementsForName(e, "encoders"))
        for (const auto& represent : elementsForName(*encoders, "represent"))
            r->processEncoderWithInfo(info, *represent);
    for (const auto& encoder : elementsForName(e, "encoder")) r->processEncoderWithInfo(info, *encoder);
    return r;
}

void VProfileRepresentations::processEncoderWithInfo(VProfileDeviceInfo& info, const Element& e) {
    uint16_t paramID = info.paramForID(childString(e, "value_id"));
    if (paramID == 0) return;
    ParamInfo* record = info.paramInfoForID(paramID);
    if (!record) return;
    record->mEncoderSensitivity =
        childIntValueFor<uint8_t>(e, "sensitivity", OwnerNamed("profile encoder", childString(e, "value_id")))
            .value_or(record->mEncoderSensitivity);
    if (elementExists(e, "reverse")) record->mParamFlags |= kParamFlagReverse;
    if (elementExists(e, "wrap")) record->mParamFlags |= kParamFlagWrap;
    if (elementExists(e, "invert_sensitivity")) record->mParamFlags |= kParamFlagInvertSensitivity;
    if (VProfile* profile = info.profile()) {
        uint32_t flags3D = profile->mLu3DInfo.mProfileHeader.flags;
        if ((paramID == 3 && (flags3D & 0x02)) || (paramID == 2 && (flags3D & 0x01)))
            record->mParamFlags |= kParamFlagInBeamPalette;
    }
    TypeLabelNames* labels = info.labelsForParam(paramID);
    if (!labels) return;

    bool topSet = false, bottomSet = false;
    if (!labels->defaultOne[0]) {
        struct Default {
            const VProfileIDObject* object;
            std::string button;
        };
        std::vector<Default> counted;
        for (const auto& d : elementsForName(e, "default")) {
            auto it = info.valueIDs().find(childString(*d, "value_id"));
            if (it == info.valueIDs().end() || !it->second->hasSelect()) continue;
            counted.push_back({it->second.get(), childString(*d, "button")});
        }
        auto setTop = [&](const VProfileIDObject& o) {
            record->mDefaultOne = o.select();
            TypeLabelNames::SetField(labels->defaultOne, AsciiOrEmpty(o.label()).c_str());
            topSet = true;
        };
        auto setBottom = [&](const VProfileIDObject& o) {
            record->mDefaultTwo = o.select();
            TypeLabelNames::SetField(labels->defaultTwo, AsciiOrEmpty(o.label()).c_str());
            bottomSet = true;
        };
        for (const auto& d : counted) {
            if (d.button == "top")
                setTop(*d.object);
            else if (d.button == "bottom")
                setBottom(*d.object);
        }
        for (const auto& d : counted) {
            if (d.button == "top" || d.button == "bottom") continue;
            if (!topSet)
                setTop(*d.object);
            else if (!bottomSet)
                setBottom(*d.object);
        }
    }
    if (!topSet && !labels->defaultOne[0]) TypeLabelNames::SetField(labels->defaultOne, "--");
    if (!bottomSet && !labels->defaultTwo[0]) TypeLabelNames::SetField(labels->defaultTwo, "--");
}

void VProfileRepresentations::processMediaWindowElement(const Element& e) {
    PlDictionary info = PlDictionary::mutableDictionary();
    if (auto playmode = elementForName(e, "playmode")) {
        std::string param = childString(*playmode, "param");
        if (!param.empty()) info.setObject(PlString(param), "playmode");
    }
    PlDictionary tabs = PlDictionary::mutableDictionary();
    for (const auto& tab : elementsForName(e, "tab")) {
        std::string param = childString(*tab, "param");
        if (param.empty()) continue;
        uint16_t button =
            childIntValueFor<uint16_t>(*tab, "button", OwnerNamed("profile media window tab", param))
                .value_or(0);
        PlDictionary t = PlDictionary::mutableDictionary();
        t.setObject(PlNumber::numberWithInt(button), "button");
        t.setObject(PlString(childString(*tab, "label")), "label");
        t.setObject(PlString(param), "param");
        t.setObject(PlString(childString(*tab, "file_label")), "file_label");
        t.setObject(PlString(childString(*tab, "library_param")), "library_param");
        t.setObject(PlString(childString(*tab, "library_label")), "library_label");
        t.setObject(PlString(childString(*tab, "citp_element")), "citp_element");
        t.setObject(PlNumber::numberWithBool(childString(*tab, "show_icon") == "yes"), "show_icon");
        tabs.setObject(t, std::to_string(button));
    }
    if (tabs.count() == 0) return;
    info.setObject(tabs, "tab");
    mMediaWindowInfo = info;
}

PlArray VProfileRepresentations::processHelmarGroupWithInfo(VProfileDeviceInfo& info, const Element& e, bool,
                                                            int depth) {
    PlArray group = PlArray::mutableArray();
    group.addObject(PlString(childString(e, "label")));
    if (elementExists(e, "helmar_tab")) group.addObject(PlString(".Tab"));
    for (const auto& param : elementsForName(e, "param"))
        group.addObject(PlDictionary::dictionaryWith({{"Name", PlString(childString(*param, "label"))}}));
    if (depth < kMaxGroupDepth)
        for (const auto& nested : elementsForName(e, "helmar_group"))
            group.addObject(processHelmarGroupWithInfo(info, *nested, true, depth + 1));
    return group;
}

void VProfileRepresentations::processHelmarGroupsWithInfo(VProfileDeviceInfo& info, const Element& e) {
    mHelmarGroups = processHelmarGroupWithInfo(info, e, false);
}

uint64_t VProfileRepresentations::memoryFootprintEstimate() const {
    uint64_t total = ::memoryFootprintEstimate(mEncoders) + ::memoryFootprintEstimate(mButtons) +
                     ::memoryFootprintEstimate(mMediaWindowInfo) + ::memoryFootprintEstimate(mColorPalettes) +
                     ::memoryFootprintEstimate(mBeamPalettes);
    for (const auto& p : mSuperPalettes) total += p->memoryFootprintEstimate() + 8;
    return total;
}
