#include "profiles/VProfileValue.h"

#include "profiles/VProfileDeviceInfo.h"
#include "profiles/VProfileValueRange.h"

#include "platform/foundation/PlFormat.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

using platform::PlMake;
using platform::PlRef;
using namespace profilexml;

std::string LabelFromGlobalID(const std::string& globalID) {
    auto underscore = globalID.rfind('_');
    return underscore == std::string::npos ? globalID : globalID.substr(underscore + 1);
}

namespace {

// Up to three numbers separated by white space; one that cannot be read is 0.
void ReadXYZ(const std::string& text, float out[3]) {
    std::istringstream in(text);
    for (int i = 0; i < 3; ++i) {
        std::string word;
        double v = (in >> word) ? DoubleValue(word) : 0.0;
        out[i] = std::isfinite(v) ? static_cast<float>(v) : 0.0f;
    }
}

// Half of the signed distance from a to b, halved toward zero.
int HalfWay(int a, int b) {
    return (b - a) / 2;
}

} // namespace

PlRef<VProfileValue> VProfileValue::value() {
    return PlMake<VProfileValue>();
}

PlRef<VProfileValue> VProfileValue::valueWithValue(const VProfileValue& o) {
    auto v = PlMake<VProfileValue>();
    v->mGlobalID = o.mGlobalID;
    v->mLowLimit = o.mLowLimit;
    v->mHighLimit = o.mHighLimit;
    v->mLabel = o.mLabel;
    v->mConfig = o.mConfig;
    v->mParamID = o.mParamID;
    v->mSelect = o.mSelect;
    v->mPosition = o.mPosition;
    v->mImagePath = o.mImagePath;
    v->mColor = o.mColor;
    v->mExplicitFlags = o.mExplicitFlags;
    v->mForActiveSetMods = o.mForActiveSetMods;
    return v;
}

PlRef<VProfileValue> VProfileValue::initWithInfo(VProfileDeviceInfo* info, const Element& e, uint16_t paramID,
                                                 const VProfileValue* previous) {
    auto v = PlMake<VProfileValue>();
    v->mParamID = paramID;
    const std::string owner = OwnerNamed("profile value", childString(e, "id"));
    v->mPosition =
        childIntValueFor<uint16_t>(e, "position", owner).value_or(previous ? previous->mPosition + 1 : 1);
    v->mConfig = childString(e, "config");
    v->mLabel = childString(e, "short_label");
    if (v->mLabel.empty()) v->mLabel = childString(e, "label");
    v->mLabel2 = childString(e, "label2");
    v->mLabel3 = childString(e, "label3");
    v->mGlobalID = childString(e, "id");
    if (!v->mGlobalID.empty()) {
        if (info) info->setValueID(v->mGlobalID, PlRef<VProfileIDObject>(v.get()));
        if (v->mLabel.empty()) v->mLabel = LabelFromGlobalID(v->mGlobalID);
    }
    // A number the field cannot hold is as good as no attribute: the limit
    // is then inferred from the neighbours like any other unstated one.
    if (attributeExists(e, "select"))
        if (auto select = childIntValueFor<uint16_t>(e, "select", owner)) {
            v->mSelect = *select;
            v->mExplicitFlags |= kExplicitSelect;
        }
    if (attributeExists(e, "l_lim"))
        if (auto low = childIntValueFor<uint16_t>(e, "l_lim", owner)) {
            v->mLowLimit = *low;
            v->mExplicitFlags |= kExplicitLowLimit;
        }
    if (attributeExists(e, "h_lim"))
        if (auto high = childIntValueFor<uint16_t>(e, "h_lim", owner)) {
            v->mHighLimit = *high;
            v->mExplicitFlags |= kExplicitHighLimit;
        }
    std::string xyz = childString(e, "color_cie_xyz");
    if (xyz.empty()) xyz = childString(e, "color_est_cie_xyz");
    if (!xyz.empty()) {
        float c[3];
        ReadXYZ(xyz, c);
        v->mExplicitFlags |= kExplicitColor;
        // "1 1 1" is how the files say "no particular colour".
        v->mColor = (c[0] == 1.0f && c[1] == 1.0f && c[2] == 1.0f)
                        ? VProfileColor::clearColor()
                        : VProfileColor::colorWithXYZ(c[0], c[1], c[2]);
    }
    v->mImagePath = childString(e, "gobo_image");
    std::vector<std::string> mods;
    bool anyMod = false;
    for (const char* name : {"mod1", "mod2", "mod3", "mod4", "mod5"}) {
        mods.push_back(childString(e, name));
        anyMod = anyMod || !mods.back().empty();
    }
    if (anyMod) v->mForActiveSetMods = std::move(mods);
    v->makeLongLabel();
    return v;
}

PlRef<VProfileValue> VProfileValue::initWithInfo(VProfileDeviceInfo*, uint16_t paramID,
                                                 const std::string& label, uint16_t select,
                                                 uint16_t position) {
    auto v = PlMake<VProfileValue>();
    v->mParamID = paramID;
    v->mLabel = label;
    v->mSelect = select;
    v->mPosition = position;
    v->makeLongLabel();
    return v;
}

PlRef<VProfileValue> VProfileValue::valueWithConfigValue(const VProfileValue& config) const {
    auto v = valueWithValue(*this);
    if (!config.mLabel.empty()) v->mLabel = config.mLabel;
    if (!config.mLabel2.empty()) v->mLabel2 = config.mLabel2;
    if (!config.mLabel3.empty()) v->mLabel3 = config.mLabel3;
    if (!config.mImagePath.empty()) v->mImagePath = config.mImagePath;
    if (config.mExplicitFlags & kExplicitColor) v->mColor = config.mColor;
    return v;
}

void VProfileValue::makeLongLabel() {
    if (!mLabel2.empty() && !mLabel3.empty())
        mLongLabel = mLabel + " " + mLabel2 + " " + mLabel3;
    else if (!mLabel2.empty())
        mLongLabel = mLabel + " " + mLabel2;
    else
        mLongLabel = mLabel;
}

int VProfileValue::asendingCompare(const VProfileValue& other) const {
    auto key = [](const VProfileValue& v) {
        return (v.mExplicitFlags & kExplicitSelect) ? v.mSelect : v.mLowLimit;
    };
    uint16_t a = key(*this), b = key(other);
    return a < b ? -1 : (a > b ? 1 : 0);
}

void VProfileValue::postProcessWith(const VProfileValueRange& range, const VProfileValue* previous,
                                    const VProfileValue* next) {
    if (!(mExplicitFlags & kExplicitSelect)) {
        mSelect = static_cast<uint16_t>(mLowLimit + HalfWay(mLowLimit, mHighLimit));
        return;
    }
    if (!(mExplicitFlags & kExplicitLowLimit))
        mLowLimit = previous ? static_cast<uint16_t>(previous->mHighLimit + 1) : range.lowLimit();
    if (!(mExplicitFlags & kExplicitHighLimit))
        mHighLimit =
            next ? static_cast<uint16_t>(mSelect + HalfWay(mSelect, next->mSelect)) : range.highLimit();
}

bool VProfileValue::isInRange(uint16_t dmxValue) const {
    if (mExplicitFlags & kExplicitSelect) return dmxValue == mSelect;
    if ((mExplicitFlags & (kExplicitLowLimit | kExplicitHighLimit)) ==
        (kExplicitLowLimit | kExplicitHighLimit))
        return mLowLimit <= dmxValue && dmxValue <= mHighLimit;
    return false;
}

std::optional<std::string> VProfileValue::activeSetMod(std::size_t index) const {
    if (index < mForActiveSetMods.size() && !mForActiveSetMods[index].empty())
        return mForActiveSetMods[index];
    return std::nullopt;
}

std::string VProfileValue::description() const {
    if (mExplicitFlags & kExplicitSelect)
        return platform::PlFormat("VProfileValue id: %@  select: %d label: %@ min: %d max: %d", mGlobalID,
                                  mSelect, mLabel, mLowLimit, mHighLimit);
    return platform::PlFormat("VProfileValue id: %@  label: %@ min: %d max: %d", mGlobalID, mLabel, mLowLimit,
                              mHighLimit);
}

PlRef<VProfileShortcut> VProfileShortcut::shortcut() {
    return PlMake<VProfileShortcut>();
}

PlRef<VProfileShortcut> VProfileShortcut::initWithInfo(VProfileDeviceInfo* info,
                                                       const VProfileValueRange& range, const Element& e) {
    auto s = PlMake<VProfileShortcut>();
    s->mLabel = childString(e, "short_label");
    if (s->mLabel.empty()) s->mLabel = childString(e, "label");
    s->mGlobalID = childString(e, "id");
    if (!s->mGlobalID.empty()) {
        if (info) info->setValueID(s->mGlobalID, PlRef<VProfileIDObject>(s.get()));
        if (s->mLabel.empty()) s->mLabel = LabelFromGlobalID(s->mGlobalID);
    }
    s->mParamID = range.paramID();
    std::string select = childString(e, "select");
    if (select == "min")
        s->mSelect = range.lowLimit();
    else if (select == "max")
        s->mSelect = range.highLimit();
    else if (select == "mid")
        s->mSelect = static_cast<uint16_t>(range.lowLimit() + HalfWay(range.lowLimit(), range.highLimit()));
    else
        s->mSelect =
            childIntValueFor<uint16_t>(e, "select", OwnerNamed("profile shortcut", s->mGlobalID)).value_or(0);
    return s;
}

std::string VProfileShortcut::description() const {
    return platform::PlFormat("VProfileShortcut id: %@  label: %@ select: %d", mGlobalID, mLabel, mSelect);
}
