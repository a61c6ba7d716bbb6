// Keyed coding of the value ranges and what they hold, in the keys and
// order the stored fixture libraries use.

#include "profiles/ProfileXML.h"
#include "profiles/VProfileValue.h"
#include "profiles/VProfileValueMacro.h"
#include "profiles/VProfileValueRange.h"

#include "platform/archive/KeyedArchive.h"
#include "platform/foundation/PlArray.h"
#include "platform/foundation/PlString.h"

#include <mutex>

using platform::KeyedArchiver;
using platform::KeyedUnarchiver;
using platform::PlArray;
using platform::PlMake;
using platform::PlObject;
using platform::PlRef;
using platform::PlString;

namespace {

PlArray Strings(const std::vector<std::string>& texts) {
    std::vector<PlObject> items;
    items.reserve(texts.size());
    for (const auto& t : texts) items.push_back(PlString(t));
    return PlArray::arrayWithVector(items);
}

// The texts of an array of strings; anything else in it fails the read.
std::vector<std::string> TextsFrom(KeyedUnarchiver& u, const char* key) {
    std::vector<std::string> out;
    PlArray a = u.decodeArrayForKey(key);
    for (const auto& o : a.objects()) {
        if (!o.isString()) {
            u.failWithError(std::string("the ") + key +
                            " of an archived profile object hold something other than text");
            return {};
        }
        out.push_back(o.asString().str());
    }
    return out;
}

template <class T>
std::vector<PlRef<T>> ObjectsFrom(KeyedUnarchiver& u, const char* key) {
    std::vector<PlRef<T>> out;
    PlArray a = u.decodeArrayForKey(key);
    for (const auto& o : a.objects()) {
        PlRef<T> typed = o.as<T>();
        if (!typed) {
            u.failWithError(std::string("the ") + key +
                            " of an archived profile object hold an object of class " + o.className());
            return {};
        }
        out.push_back(typed);
    }
    return out;
}

template <class T>
PlArray ArrayOf(const std::vector<PlRef<T>>& objects) {
    std::vector<PlObject> items;
    items.reserve(objects.size());
    for (const auto& o : objects) items.push_back(PlObject(o));
    return PlArray::arrayWithVector(items);
}

} // namespace

struct VProfileValueCoding {
    static void Encode(const VProfileValue& v, KeyedArchiver& a) {
        a.encodeInt32(v.mLowLimit, "lowLimit");
        a.encodeInt32(v.mHighLimit, "highLimit");
        a.encodeObject(PlString(v.mImagePath), "imagePath");
        a.encodeInt32(v.mPosition, "position");
        a.encodeObject(PlString(v.mLabel), "label");
        a.encodeObject(PlString(v.mLabel2), "label2");
        a.encodeObject(PlString(v.mLabel3), "label3");
        a.encodeObject(PlString(v.mGlobalID), "globalID");
        a.encodeInt32(v.mSelect, "select");
        a.encodeInt32(static_cast<int32_t>(v.mExplicitFlags), "explicitFlags");
        a.encodeObject(v.mForActiveSetMods.empty() ? PlObject() : PlObject(Strings(v.mForActiveSetMods)),
                       "forActiveSetMods");
    }
    static PlRef<VProfileValue> Decode(KeyedUnarchiver& u) {
        auto v = VProfileValue::value();
        v->mLabel = u.decodeStringForKey("label").str();
        const std::string owner = profilexml::OwnerNamed("archived profile value", v->mLabel);
        v->mLowLimit = profilexml::ArchivedU16(u, "lowLimit", owner);
        v->mHighLimit = profilexml::ArchivedU16(u, "highLimit", owner);
        v->mImagePath = u.decodeStringForKey("imagePath").str();
        v->mPosition = profilexml::ArchivedU16(u, "position", owner);
        v->mLabel2 = u.decodeStringForKey("label2").str();
        v->mLabel3 = u.decodeStringForKey("label3").str();
        v->makeLongLabel();
        v->mGlobalID = u.decodeStringForKey("globalID").str();
        v->mSelect = profilexml::ArchivedU16(u, "select", owner);
        v->mExplicitFlags = static_cast<uint32_t>(u.decodeInt32ForKey("explicitFlags"));
        v->mForActiveSetMods = TextsFrom(u, "forActiveSetMods");
        return u.failed() ? nullptr : v;
    }
};

struct VProfileMacroCoding {
    static void EncodeStep(const VProfileMacroStep& s, KeyedArchiver& a) {
        a.encodeInt32(s.paramID(), "paramID");
        a.encodeInt32(s.dmxChannel(), "dmxChannel");
        a.encodeFloat(s.value(), "value");
    }
    static PlRef<VProfileMacroStep> DecodeStep(KeyedUnarchiver& u) {
        auto s = PlMake<VProfileMacroStep>();
        s->setParamID(profilexml::ArchivedU16(u, "paramID", "archived macro step"));
        s->setDmxChannel(profilexml::ArchivedU16(u, "dmxChannel", "archived macro step"));
        s->setValue(u.decodeFloatForKey("value"));
        return u.failed() ? nullptr : s;
    }
    static void EncodeDelay(const VProfileMacroDelay& d, KeyedArchiver& a) {
        a.encodeInt32(d.delay(), "delay");
    }
    static PlRef<VProfileMacroDelay> DecodeDelay(KeyedUnarchiver& u) {
        auto d = PlMake<VProfileMacroDelay>();
        d->setDelay(profilexml::ArchivedU16(u, "delay", "archived macro delay"));
        return u.failed() ? nullptr : d;
    }
    static void EncodeAction(const VProfileMacroAction& x, KeyedArchiver& a) {
        a.encodeObject(PlString(x.action()), "action");
    }
    static PlRef<VProfileMacroAction> DecodeAction(KeyedUnarchiver& u) {
        auto x = PlMake<VProfileMacroAction>();
        x->setAction(u.decodeStringForKey("action").str());
        return u.failed() ? nullptr : x;
    }
    static void Encode(const VProfileValueMacro& m, KeyedArchiver& a) {
        a.encodeObject(PlString(m.mGlobalID), "globalID");
        a.encodeObject(PlString(m.mLabel), "label");
        a.encodeObject(PlString(m.mLabel2), "label2");
        a.encodeObject(PlString(m.mLabel3), "label3");
        a.encodeObject(ArrayOf(m.mSteps), "steps");
        a.encodeInt32(m.mPosition, "position");
    }
    static PlRef<VProfileValueMacro> Decode(KeyedUnarchiver& u) {
        auto m = VProfileValueMacro::value();
        m->mGlobalID = u.decodeStringForKey("globalID").str();
        m->mLabel = u.decodeStringForKey("label").str();
        m->mLabel2 = u.decodeStringForKey("label2").str();
        m->mLabel3 = u.decodeStringForKey("label3").str();
        m->mSteps = ObjectsFrom<VProfileMacroStepBase>(u, "steps");
        m->mPosition = profilexml::ArchivedU16(u, "position",
                                               profilexml::OwnerNamed("archived profile macro", m->mLabel));
        m->makeLongLabel();
        return u.failed() ? nullptr : m;
    }
};

struct VProfileValueRangeCoding {
    static void Encode(const VProfileValueRange& r, KeyedArchiver& a) {
        a.encodeObject(r.mContexts, "contexts");
        a.encodeObject(PlString(r.mInMode), "inMode");
        a.encodeObject(PlString(r.mLabel), "label");
        a.encodeObject(PlString(r.mParamName), "paramName");
        a.encodeObject(PlString(r.mGlobalID), "globalID");
        a.encodeObject(PlString(r.mValueID), "valueID");
        a.encodeObject(r.mForActiveSetTarget ? PlObject(PlString(*r.mForActiveSetTarget)) : PlObject(),
                       "forActiveSetTarget");
        a.encodeObject(PlString(r.mForActiveSetLabel), "forActiveSetLabel");
        a.encodeObject(r.mForActiveSetMods ? PlObject(Strings(*r.mForActiveSetMods)) : PlObject(),
                       "forActiveSetMods");
        a.encodeObject(ArrayOf(r.mValues), "values");
        a.encodeObject(ArrayOf(r.mValueMacros), "valueMacros");
        a.encodeObject(Strings(r.mDependencyValueIDs), "dependencyValueIDs");
        a.encodeObject(Strings(r.mExclusionaryValueIDs), "exclusionaryValueIDs");
        a.encodeBool(r.mIsParamDefaultRange, "isParamDefaultRange");
        a.encodeInt32(r.mType, "type");
        a.encodeInt32(r.mMaxPositions, "maxPositions");
        a.encodeInt32(r.mLowLimit, "lowLimit");
        a.encodeInt32(r.mHighLimit, "highLimit");
        a.encodeBool(r.mDoNotInferLimits, "doNotInferLimits");
        a.encodeBool(r.mReverseOrientation, "reverse_orientation");
    }
    static PlRef<VProfileValueRange> Decode(KeyedUnarchiver& u) {
        auto r = VProfileValueRange::valueRange();
        PlArray contexts = u.decodeArrayForKey("contexts");
        r->mContexts = contexts.isNil() ? PlArray::array() : contexts;
        r->mInMode = u.decodeStringForKey("inMode").str();
        r->mLabel = u.decodeStringForKey("label").str();
        r->mParamName = u.decodeStringForKey("paramName").str();
        r->mGlobalID = u.decodeStringForKey("globalID").str();
        r->mValueID = u.decodeStringForKey("valueID").str();
        PlString target = u.decodeStringForKey("forActiveSetTarget");
        if (!target.isNil()) r->mForActiveSetTarget = target.str();
        r->mForActiveSetLabel = u.decodeStringForKey("forActiveSetLabel").str();
        if (u.containsValueForKey("forActiveSetMods"))
            r->mForActiveSetMods = TextsFrom(u, "forActiveSetMods");
        r->mValues = ObjectsFrom<VProfileValue>(u, "values");
        r->mValueMacros = ObjectsFrom<VProfileValueMacro>(u, "valueMacros");
        r->mDependencyValueIDs = TextsFrom(u, "dependencyValueIDs");
        r->mExclusionaryValueIDs = TextsFrom(u, "exclusionaryValueIDs");
        r->mIsParamDefaultRange = u.decodeBoolForKey("isParamDefaultRange");
        r->mType = u.decodeInt32ForKey("type");
        const std::string owner = profilexml::OwnerNamed("archived value range", r->mLabel);
        r->mMaxPositions = profilexml::ArchivedU16(u, "maxPositions", owner);
        r->mLowLimit = profilexml::ArchivedU16(u, "lowLimit", owner);
        r->mHighLimit = profilexml::ArchivedU16(u, "highLimit", owner);
        r->mDoNotInferLimits = u.decodeBoolForKey("doNotInferLimits");
        r->mReverseOrientation = u.decodeBoolForKey("reverse_orientation");
        return u.failed() ? nullptr : r;
    }
};

namespace {

void RegisterAll() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::RegisterKeyedClass<VProfileValue>("VProfileValue", {"VProfileValue", "NSObject"},
                                                    VProfileValueCoding::Encode, VProfileValueCoding::Decode);
        platform::RegisterKeyedClass<VProfileMacroStep>(
            "VProfileMacroStep", {"VProfileMacroStep", "NSObject"}, VProfileMacroCoding::EncodeStep,
            VProfileMacroCoding::DecodeStep);
        platform::RegisterKeyedClass<VProfileMacroDelay>(
            "VProfileMacroDelay", {"VProfileMacroDelay", "NSObject"}, VProfileMacroCoding::EncodeDelay,
            VProfileMacroCoding::DecodeDelay);
        platform::RegisterKeyedClass<VProfileMacroAction>(
            "VProfileMacroAction", {"VProfileMacroAction", "NSObject"}, VProfileMacroCoding::EncodeAction,
            VProfileMacroCoding::DecodeAction);
        platform::RegisterKeyedClass<VProfileValueMacro>(
            "VProfileValueMacro", {"VProfileValueMacro", "NSObject"}, VProfileMacroCoding::Encode,
            VProfileMacroCoding::Decode);
        platform::RegisterKeyedClass<VProfileValueRange>(
            "VProfileValueRange", {"VProfileValueRange", "NSObject"}, VProfileValueRangeCoding::Encode,
            VProfileValueRangeCoding::Decode);
    });
}

} // namespace

void VProfileValue::RegisterCoder() {
    RegisterAll();
}
void VProfileValueMacro::RegisterCoders() {
    RegisterAll();
}
void VProfileValueRange::RegisterCoder() {
    RegisterAll();
}

std::vector<std::string> VProfileValueRange::ArchiveClassNames() {
    return {"VProfileValueRange", "VProfileValue",      "VProfileValueMacro",
            "VProfileMacroStep",  "VProfileMacroDelay", "VProfileMacroAction"};
}
