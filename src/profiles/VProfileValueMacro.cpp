#include "profiles/VProfileValueMacro.h"

#include "profiles/ProfileParamNames.h"
#include "profiles/VProfileDeviceInfo.h"

using platform::PlMake;
using platform::PlRef;
using namespace profilexml;

PlRef<VProfileMacroStep> VProfileMacroStep::stepWithInfo(VProfileDeviceInfo* info, const Element& e) {
    auto s = PlMake<VProfileMacroStep>();
    s->mValue = static_cast<float>(childIntValue(e, "value", 0));
    s->mParamID = ProfileParamIDForName(childString(e, "param_name"));
    s->mDmxChannel = info ? info->dmxChannelFromParamID(s->mParamID) : 0;
    return s;
}

void VProfileMacroStep::cleanup(VProfileDeviceInfo& info) {
    mDmxChannel = info.dmxChannelFromParamID(mParamID);
}

PlRef<VProfileMacroDelay> VProfileMacroDelay::delayFromElement(const Element& e) {
    auto d = PlMake<VProfileMacroDelay>();
    d->mDelay = childIntValueFor<uint16_t>(e, "seconds", "profile macro delay").value_or(0);
    return d;
}

PlRef<VProfileMacroAction> VProfileMacroAction::actionFromElement(const Element& e) {
    auto a = PlMake<VProfileMacroAction>();
    a->mAction = childString(e, "param_name");
    return a;
}

PlRef<VProfileValueMacro> VProfileValueMacro::value() {
    return PlMake<VProfileValueMacro>();
}

PlRef<VProfileValueMacro> VProfileValueMacro::initWithInfo(VProfileDeviceInfo* info, const Element& e,
                                                           int prevPosition) {
    auto m = PlMake<VProfileValueMacro>();
    m->mPosition =
        childIntValueFor<uint16_t>(e, "position", OwnerNamed("profile macro", childString(e, "id")))
            .value_or(prevPosition + 1);
    m->mLabel = childString(e, "short_label");
    if (m->mLabel.empty()) m->mLabel = childString(e, "label");
    m->mLabel2 = childString(e, "label2");
    m->mLabel3 = childString(e, "label3");
    m->mGlobalID = childString(e, "id");
    if (!m->mGlobalID.empty() && info) info->setValueID(m->mGlobalID, PlRef<VProfileIDObject>(m.get()));
    for (const auto& child : e.children()) {
        if (!child->isElement()) continue;
        const std::string& name = child->name();
        if (name == "step")
            m->mSteps.push_back(VProfileMacroStep::stepWithInfo(info, *child));
        else if (name == "delay")
            m->mSteps.push_back(VProfileMacroDelay::delayFromElement(*child));
        else if (name == "action")
            m->mSteps.push_back(VProfileMacroAction::actionFromElement(*child));
    }
    m->makeLongLabel();
    return m;
}

void VProfileValueMacro::makeLongLabel() {
    if (!mLabel2.empty() && !mLabel3.empty())
        mLongLabel = mLabel + " " + mLabel2 + " " + mLabel3;
    else if (!mLabel2.empty())
        mLongLabel = mLabel + " " + mLabel2;
    else
        mLongLabel = mLabel;
}

void VProfileValueMacro::cleanup(VProfileDeviceInfo& info) {
    for (auto& step : mSteps) step->cleanup(info);
}
