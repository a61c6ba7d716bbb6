#include "profiles/VProfileValueRange.h"

#include "profiles/ParamInfo.h"
#include "profiles/ProfileParamNames.h"
#include "profiles/VProfileDeviceInfo.h"
#include "profiles/VProfileParam.h"

#include "platform/foundation/PlFormat.h"

#include <algorithm>

using platform::PlMake;
using platform::PlRef;
using namespace profilexml;

PlRef<VProfileValueRange> VProfileValueRange::valueRange() {
    return PlMake<VProfileValueRange>();
}

std::vector<PlRef<VProfileValueRange>> VProfileValueRange::importWithInfo(VProfileDeviceInfo* info,
                                                                          const Element& element,
                                                                          const VProfileParam* param) {
    std::vector<PlRef<VProfileValueRange>> ranges;
    const std::pair<const char*, int32_t> kinds[] = {{"slotted_range", kTypeSlotted},
                                                     {"linear_range", kTypeLinear},
                                                     {"incremental_range", kTypeIncremental}};
    for (const auto& [name, type] : kinds)
        for (const auto& child : elementsForName(element, name))
            ranges.push_back(initWithInfo(info, *child, type, param));
    return ranges;
}

namespace {

// A limit as the files write it: a negative number is the value itself; a
// number up to 255 on a 16-bit parameter is the coarse byte. Either way it
// must be a 16-bit value; one that is not leaves the limit as it was.
uint16_t ReadLimit(const Element& e, const char* name, const VProfileParam* param, uint16_t limit,
                   const std::string& owner) {
    const std::optional<int> read = childIntValueInRange(e, name, -0xFFFF, 0xFFFF, owner);
    if (!read) return limit;
    long long n = *read;
    if (n < 0) return static_cast<uint16_t>(-n);
    if (param && param->is16Bit() && n <= 255) n *= 256;
    return static_cast<uint16_t>(n);
}

} // namespace

PlRef<VProfileValueRange> VProfileValueRange::initWithInfo(VProfileDeviceInfo* info, const Element& e,
                                                           int32_t type, const VProfileParam* param) {
    auto r = PlMake<VProfileValueRange>();
    r->mType = type;
    r->mParamName = param ? param->name() : childString(e, "param_name");
    r->mParamID = ProfileParamIDForName(r->mParamName);
    r->mLabel = childString(e, "short_label");
    std::string label = childString(e, "label");
    if (!label.empty() && label.front() == '$')
        r->mForActiveSetTarget = label;
    else if (r->mLabel.empty())
        r->mLabel = label;
    r->mDoNotInferLimits = elementExists(e, "do_not_infer_limits");
    r->mGlobalID = childString(e, "id");
    if (!r->mGlobalID.empty() && info) {
        info->setValueID(r->mGlobalID, PlRef<VProfileIDObject>(r.get()));
        info->setValueRange(r->mGlobalID, r);
    }
    if (r->mLabel.empty()) r->mLabel = LabelFromGlobalID(r->mGlobalID);
    r->mValueID = childString(e, "value_id");

    const VProfileValue* previous = nullptr;
    for (const auto& child : elementsForName(e, "value")) {
        auto v = VProfileValue::initWithInfo(info, *child, r->mParamID, previous);
        r->mMaxPositions = std::max(r->mMaxPositions, v->position());
        r->mValues.push_back(v);
        previous = v.get();
    }
    if (r->mType == kTypeNone && !r->mValues.empty()) r->mType = kTypeSlotted;

    if (param) {
        r->mLowLimit = param->info().mEncoderMinVal;
        r->mHighLimit = param->info().mEncoderMaxVal;
    } else if (const ParamInfo* record = info ? info->paramInfoForID(r->mParamID) : nullptr) {
        r->mLowLimit = record->mEncoderMinVal;
        r->mHighLimit = record->mEncoderMaxVal;
    }
    const std::string owner = OwnerNamed("profile range", r->mGlobalID);
    if (attributeExists(e, "l_lim")) r->mLowLimit = ReadLimit(e, "l_lim", param, r->mLowLimit, owner);
    if (attributeExists(e, "h_lim")) r->mHighLimit = ReadLimit(e, "h_lim", param, r->mHighLimit, owner);

    // By default the macros follow the values with a gap of two positions,
    // which the pop-up menu fills with a separator and a heading.
    const int base = r->mValues.empty() ? 0 : r->mValues.back()->position();
    int k = 0;
    for (const auto& child : elementsForName(e, "macro_value"))
        r->mValueMacros.push_back(VProfileValueMacro::initWithInfo(info, *child, base + 2 + k++));
    for (const auto& child : elementsForName(e, "shortcut"))
        r->mShortcuts.push_back(VProfileShortcut::initWithInfo(info, *r, *child));
    for (const auto& child : elementsForName(e, "while_active")) {
        std::string id = childString(*child, "value_id");
        if (!id.empty()) r->mDependencyValueIDs.push_back(std::move(id));
    }
    if (auto active = elementForName(e, "for_active_set")) {
        r->mForActiveSetLabel = childString(*active, "label");
        std::vector<std::string> mods;
        for (const char* name : {"mod1", "mod2", "mod3", "mod4", "mod5"})
            mods.push_back(childString(*active, name));
        r->mForActiveSetMods = std::move(mods);
    }
    r->mIsParamDefaultRange = elementExists(e, "while_active_else");
    r->postProcess();
    return r;
}

void VProfileValueRange::postProcess() {
    if (mDoNotInferLimits || mValues.empty()) return;
    std::vector<VProfileValue*> sorted;
    sorted.reserve(mValues.size());
    for (auto& v : mValues) sorted.push_back(v.get());
    std::stable_sort(sorted.begin(), sorted.end(), [](const VProfileValue* a, const VProfileValue* b) {
        return a->asendingCompare(*b) < 0;
    });
    for (std::size_t i = 0; i < sorted.size(); ++i)
        sorted[i]->postProcessWith(*this, i ? sorted[i - 1] : nullptr,
                                   i + 1 < sorted.size() ? sorted[i + 1] : nullptr);
}

bool VProfileValueRange::sanityCrawlWithInfo(const VProfileDeviceInfo& info,
                                             std::set<std::string>& traversedIDs) const {
    if (traversedIDs.count(mGlobalID)) return true;
    traversedIDs.insert(mGlobalID);
    for (const auto& id : mDependencyValueIDs)
        if (auto range = info.valueRangeForID(id))
            if (range->sanityCrawlWithInfo(info, traversedIDs)) return true;
    return false;
}

PlRef<VProfileValue> VProfileValueRange::valueForPosition(uint16_t position) const {
    for (const auto& v : mValues)
        if (v->position() == position) return v;
    return VProfileValue::value();
}

void VProfileValueRange::addPopupMenuItems(VProfilePopUpButton* button) const {
    if (!button) return;
    int rows = mMaxPositions;
    if (!mValueMacros.empty()) rows = mMaxPositions + static_cast<int>(mValueMacros.size()) + 2;
    for (int r = 1; r <= rows; ++r) {
        for (const auto& v : mValues) {
            if (v->position() != r || v->longLabel().empty()) continue;
            if (!button->hasItemWithTitle(v->longLabel())) button->addItem(v->longLabel(), v->position() - 1);
            break;
        }
        if (r == mMaxPositions + 1) button->addSeparatorItem();
        if (r == mMaxPositions + 2) button->addDisabledHeading("Macros:");
        if (r > mMaxPositions + 2) {
            for (const auto& m : mValueMacros) {
                if (m->position() != r || m->longLabel().empty()) continue;
                if (!button->hasItemWithTitle(m->longLabel()))
                    button->addItem(m->longLabel(), m->position() - 1);
                break;
            }
        }
    }
}

std::optional<std::string> VProfileValueRange::activeSetMod(std::size_t index) const {
    if (mForActiveSetMods && index < mForActiveSetMods->size() && !(*mForActiveSetMods)[index].empty())
        return (*mForActiveSetMods)[index];
    return std::nullopt;
}

std::string VProfileValueRange::description() const {
    std::string text = platform::PlFormat("VProfileValueRange id: %@  param: %@  label: %@ min: %d max: %d",
                                          mGlobalID, mParamName, mLabel, mLowLimit, mHighLimit);
    for (const auto& v : mValues) text += "\n" + v->description();
    for (const auto& s : mShortcuts) text += "\n" + s->description();
    if (!mDependencyValueIDs.empty()) {
        text += "\nDependency IDs --- ";
        for (const auto& id : mDependencyValueIDs) text += "\n" + id;
    }
    for (const auto& id : mExclusionaryValueIDs) text += "\n" + id;
    return text;
}
