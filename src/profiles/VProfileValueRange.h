#pragma once

#include "profiles/ProfileXML.h"
#include "profiles/VProfileObject.h"
#include "profiles/VProfileValue.h"
#include "profiles/VProfileValueMacro.h"

#include "platform/foundation/PlArray.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

class VProfileDeviceInfo;
class VProfileParam;

// The pop-up button the interface fills with a range's values and macros;
// the interface toolkit installs its own, the profile model only calls it.
class VProfilePopUpButton {
public:
    virtual ~VProfilePopUpButton() = default;
    virtual bool hasItemWithTitle(const std::string& title) const = 0;
    virtual void addItem(const std::string& title, int tag) = 0;
    virtual void addSeparatorItem() = 0;
    // A heading that cannot be chosen; the button stops enabling its items
    // by itself from then on.
    virtual void addDisabledHeading(const std::string& title) = 0;
};

// One value range of a parameter: a slotted range of discrete values, a
// linear span or an incremental span, with its values, macros and
// shortcuts, the value IDs it depends on or excludes, and its active-set
// settings.
class VProfileValueRange : public VProfileIDObject {
public:
    enum : int32_t { kTypeNone = 0, kTypeLinear = 1, kTypeSlotted = 2, kTypeIncremental = 3 };

    static platform::PlRef<VProfileValueRange> valueRange();
    // Every "slotted_range" child of the element, then every "linear_range",
    // then every "incremental_range", each in document order.
    static std::vector<platform::PlRef<VProfileValueRange>>
    importWithInfo(VProfileDeviceInfo* info, const profilexml::Element& element, const VProfileParam* param);
    static platform::PlRef<VProfileValueRange> initWithInfo(VProfileDeviceInfo* info,
                                                            const profilexml::Element& element, int32_t type,
                                                            const VProfileParam* param);

    // Lets the values infer the limits they were not given.
    void postProcess();
    // True when a range is met twice along the dependencies from this one: a
    // cycle or a shared dependency.
    bool sanityCrawlWithInfo(const VProfileDeviceInfo& info, std::set<std::string>& traversedIDs) const;
    // The first value at the position; an empty value when none is.
    platform::PlRef<VProfileValue> valueForPosition(uint16_t position) const;
    void addPopupMenuItems(VProfilePopUpButton* button) const;
    bool hasActiveSetMods() const { return mForActiveSetMods && !mForActiveSetMods->empty(); }
    std::optional<std::string> activeSetMod(std::size_t index) const;
    std::string description() const override;
    std::string className() const override { return "VProfileValueRange"; }

    int32_t type() const { return mType; }
    const std::string& globalID() const override { return mGlobalID; }
    const std::string& valueID() const { return mValueID; }
    const std::string& paramName() const { return mParamName; }
    bool hasParamID() const override { return true; }
    uint16_t paramID() const override { return mParamID; }
    const std::string& label() const override { return mLabel; }
    const platform::PlArray& contexts() const { return mContexts; }
    const std::string& inMode() const { return mInMode; }
    const std::vector<platform::PlRef<VProfileValue>>& values() const { return mValues; }
    const std::vector<platform::PlRef<VProfileValueMacro>>& valueMacros() const { return mValueMacros; }
    const std::vector<platform::PlRef<VProfileShortcut>>& shortcuts() const { return mShortcuts; }
    const std::vector<std::string>& dependencyValueIDs() const { return mDependencyValueIDs; }
    const std::vector<std::string>& exclusionaryValueIDs() const { return mExclusionaryValueIDs; }
    void setExclusionaryValueIDs(std::vector<std::string> ids) { mExclusionaryValueIDs = std::move(ids); }
    bool reverse_orientation() const { return mReverseOrientation; }
    bool isParamDefaultRange() const { return mIsParamDefaultRange; }
    bool doNotInferLimits() const { return mDoNotInferLimits; }
    const std::optional<std::string>& forActiveSetTarget() const { return mForActiveSetTarget; }
    const std::string& forActiveSetLabel() const { return mForActiveSetLabel; }
    const std::optional<std::vector<std::string>>& forActiveSetMods() const { return mForActiveSetMods; }
    uint16_t maxPositions() const { return mMaxPositions; }
    uint16_t lowLimit() const { return mLowLimit; }
    uint16_t highLimit() const { return mHighLimit; }

    // Keyed coding (class "VProfileValueRange", with its values and macros);
    // shortcuts and the parameter ID are not archived.
    static void RegisterCoder();
    // The classes an unarchiver must allow to read archived ranges.
    static std::vector<std::string> ArchiveClassNames();

private:
    friend struct VProfileValueRangeCoding;

    int32_t mType = kTypeNone;
    std::string mGlobalID;
    std::string mValueID;
    std::string mParamName;
    uint16_t mParamID = 0;
    std::string mLabel;
    platform::PlArray mContexts = platform::PlArray::array();
    std::string mInMode;
    std::vector<platform::PlRef<VProfileValue>> mValues;
    std::vector<platform::PlRef<VProfileValueMacro>> mValueMacros;
    std::vector<platform::PlRef<VProfileShortcut>> mShortcuts;
    std::vector<std::string> mDependencyValueIDs;
    std::vector<std::string> mExclusionaryValueIDs;
    bool mReverseOrientation = false;
    bool mIsParamDefaultRange = false;
    bool mDoNotInferLimits = false;
    std::optional<std::string> mForActiveSetTarget;
    std::string mForActiveSetLabel;
    std::optional<std::vector<std::string>> mForActiveSetMods;
    uint16_t mMaxPositions = 0;
    uint16_t mLowLimit = 0;
    uint16_t mHighLimit = 0;
};
