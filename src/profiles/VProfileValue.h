#pragma once

#include "profiles/ProfileXML.h"
#include "profiles/VProfileObject.h"

#include "platform/foundation/PlBase.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class VProfileDeviceInfo;
class VProfileValueRange;

// One named value of a value range (a gobo, a colour, a mode): its DMX
// limits, the DMX value that selects it, its place in the range's list, its
// labels, colour and image.
class VProfileValue : public VProfileIDObject {
public:
    // Bits of explicitFlags: which members the XML gave.
    enum : uint32_t {
        kExplicitLowLimit = 0x01,
        kExplicitHighLimit = 0x02,
        kExplicitSelect = 0x04,
        kExplicitColor = 0x08,
    };

    VProfileValue() = default;

    static platform::PlRef<VProfileValue> value();
    // A copy of the identity, limits, texts but label2 and label3, colour,
    // flags and modifiers; label2, label3 and the long label stay empty.
    static platform::PlRef<VProfileValue> valueWithValue(const VProfileValue& other);
    // Reads a "value" element; with a global ID the value enters the device
    // info's valueIDs. previous is the value read before it in its range.
    static platform::PlRef<VProfileValue> initWithInfo(VProfileDeviceInfo* info,
                                                       const profilexml::Element& element, uint16_t paramID,
                                                       const VProfileValue* previous);
    static platform::PlRef<VProfileValue> initWithInfo(VProfileDeviceInfo* info, uint16_t paramID,
                                                       const std::string& label, uint16_t select,
                                                       uint16_t position);

    // A copy of this value with the configuration value's non-empty texts and
    // image path, and its colour when that was given, in place of its own.
    platform::PlRef<VProfileValue> valueWithConfigValue(const VProfileValue& config) const;

    void makeLongLabel();
    // By select value when explicit, else by low limit.
    int asendingCompare(const VProfileValue& other) const;
    // Fills the limits the XML left out from the range and the neighbours in
    // ascending order (null at the ends).
    void postProcessWith(const VProfileValueRange& range, const VProfileValue* previous,
                         const VProfileValue* next);
    bool isInRange(uint16_t dmxValue) const;
    // The modifier at the index when there is one and it is not empty.
    std::optional<std::string> activeSetMod(std::size_t index) const;
    std::string description() const override;
    std::string className() const override { return "VProfileValue"; }

    const std::string& globalID() const override { return mGlobalID; }
    bool hasParamID() const override { return true; }
    uint16_t paramID() const override { return mParamID; }
    bool hasSelect() const override { return true; }
    uint16_t select() const override { return mSelect; }
    const std::string& label() const override { return mLabel; }
    const std::string& label2() const { return mLabel2; }
    const std::string& label3() const { return mLabel3; }
    const std::string& longLabel() const { return mLongLabel; }
    const std::string& config() const { return mConfig; }
    uint16_t lowLimit() const { return mLowLimit; }
    uint16_t highLimit() const { return mHighLimit; }
    uint16_t position() const { return mPosition; }
    const std::string& imagePath() const { return mImagePath; }
    const VProfileColor& color() const { return mColor; }
    uint32_t explicitFlags() const { return mExplicitFlags; }
    // Five texts, or empty when the XML gave no modifier.
    const std::vector<std::string>& forActiveSetMods() const { return mForActiveSetMods; }

    void setGlobalID(std::string v) { mGlobalID = std::move(v); }
    void setLabel(std::string v) { mLabel = std::move(v); }
    void setLabel2(std::string v) { mLabel2 = std::move(v); }
    void setLabel3(std::string v) { mLabel3 = std::move(v); }
    void setConfig(std::string v) { mConfig = std::move(v); }
    void setParamID(uint16_t v) { mParamID = v; }
    void setLowLimit(uint16_t v) { mLowLimit = v; }
    void setHighLimit(uint16_t v) { mHighLimit = v; }
    void setSelect(uint16_t v) { mSelect = v; }
    void setPosition(uint16_t v) { mPosition = v; }
    void setImagePath(std::string v) { mImagePath = std::move(v); }
    void setColor(const VProfileColor& v) { mColor = v; }
    void setForActiveSetMods(std::vector<std::string> v) { mForActiveSetMods = std::move(v); }

    // Keyed coding (class "VProfileValue"); the parameter ID, configuration
    // name and colour are not archived.
    static void RegisterCoder();

private:
    friend struct VProfileValueCoding;

    std::string mGlobalID;
    std::string mLabel;
    std::string mLabel2;
    std::string mLabel3;
    std::string mLongLabel;
    std::string mConfig;
    uint16_t mParamID = 0;
    uint16_t mLowLimit = 0;
    uint16_t mHighLimit = 0;
    uint16_t mSelect = 0;
    uint16_t mPosition = 0;
    std::string mImagePath;
    VProfileColor mColor;
    uint32_t mExplicitFlags = 0;
    std::vector<std::string> mForActiveSetMods;
};

// A named DMX value of a range: its lowest, its highest, its middle or a
// given number.
class VProfileShortcut : public VProfileIDObject {
public:
    static platform::PlRef<VProfileShortcut> shortcut();
    static platform::PlRef<VProfileShortcut> initWithInfo(VProfileDeviceInfo* info,
                                                          const VProfileValueRange& range,
                                                          const profilexml::Element& element);

    std::string description() const override;
    std::string className() const override { return "VProfileShortcut"; }
    const std::string& globalID() const override { return mGlobalID; }
    const std::string& label() const override { return mLabel; }
    bool hasParamID() const override { return true; }
    uint16_t paramID() const override { return mParamID; }
    bool hasSelect() const override { return true; }
    uint16_t select() const override { return mSelect; }

private:
    std::string mGlobalID;
    std::string mLabel;
    uint16_t mSelect = 0;
    uint16_t mParamID = 0;
};

// The label a value or shortcut takes from its global ID: the part after
// the last "_", or the whole ID.
std::string LabelFromGlobalID(const std::string& globalID);
