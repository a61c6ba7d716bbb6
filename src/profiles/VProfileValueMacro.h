#pragma once

#include "profiles/ProfileXML.h"
#include "profiles/VProfileObject.h"

#include "platform/foundation/PlBase.h"

#include <cstdint>
#include <string>
#include <vector>

class VProfileDeviceInfo;

// One step of a macro.
class VProfileMacroStepBase : public platform::PlBase {
public:
    virtual void cleanup(VProfileDeviceInfo&) {}
};

// Sets a parameter, on its 1-based DMX channel of the profile, to a DMX value.
class VProfileMacroStep : public VProfileMacroStepBase {
public:
    static platform::PlRef<VProfileMacroStep> stepWithInfo(VProfileDeviceInfo* info,
                                                           const profilexml::Element& element);
    // The channel again, once every parameter of the profile is known.
    void cleanup(VProfileDeviceInfo& info) override;
    std::string className() const override { return "VProfileMacroStep"; }

    uint16_t paramID() const { return mParamID; }
    uint16_t dmxChannel() const { return mDmxChannel; }
    float value() const { return mValue; }
    void setParamID(uint16_t v) { mParamID = v; }
    void setDmxChannel(uint16_t v) { mDmxChannel = v; }
    void setValue(float v) { mValue = v; }

private:
    uint16_t mParamID = 0;
    uint16_t mDmxChannel = 0;
    float mValue = 0;
};

// Waits whole seconds.
class VProfileMacroDelay : public VProfileMacroStepBase {
public:
    static platform::PlRef<VProfileMacroDelay> delayFromElement(const profilexml::Element& element);
    // The delay as a packed time of whole seconds.
    uint16_t fixtureDelay() const { return static_cast<uint16_t>(mDelay | 0x8000); }
    std::string className() const override { return "VProfileMacroDelay"; }
    uint16_t delay() const { return mDelay; }
    void setDelay(uint16_t v) { mDelay = v; }

private:
    uint16_t mDelay = 0;
};

// Runs a named action.
class VProfileMacroAction : public VProfileMacroStepBase {
public:
    static platform::PlRef<VProfileMacroAction> actionFromElement(const profilexml::Element& element);
    std::string className() const override { return "VProfileMacroAction"; }
    const std::string& action() const { return mAction; }
    void setAction(std::string v) { mAction = std::move(v); }

private:
    std::string mAction;
};

// A named sequence of steps with its place in a range's list and its labels;
// also the user control macros of a profile.
class VProfileValueMacro : public VProfileIDObject {
public:
    static platform::PlRef<VProfileValueMacro> value();
    // Reads a macro element; its position defaults to prevPosition + 1.
    static platform::PlRef<VProfileValueMacro>
    initWithInfo(VProfileDeviceInfo* info, const profilexml::Element& element, int prevPosition);

    void makeLongLabel();
    bool hasCleanup() const override { return true; }
    void cleanup(VProfileDeviceInfo& info) override;
    std::string className() const override { return "VProfileValueMacro"; }

    const std::string& globalID() const override { return mGlobalID; }
    const std::string& label() const override { return mLabel; }
    const std::string& label2() const { return mLabel2; }
    const std::string& label3() const { return mLabel3; }
    const std::string& longLabel() const { return mLongLabel; }
    uint16_t position() const { return mPosition; }
    const std::vector<platform::PlRef<VProfileMacroStepBase>>& steps() const { return mSteps; }

    // Keyed coding of the macro and its three kinds of step.
    static void RegisterCoders();

private:
    friend struct VProfileMacroCoding;

    std::string mGlobalID;
    std::string mLabel;
    std::string mLabel2;
    std::string mLabel3;
    std::string mLongLabel;
    uint16_t mPosition = 0;
    std::vector<platform::PlRef<VProfileMacroStepBase>> mSteps;
};
