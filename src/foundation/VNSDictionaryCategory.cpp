#include "foundation/VNSDictionaryCategory.h"

#include "foundation/OvLog.h"
#include "foundation/VSystemLog.h"
#include "platform/foundation/PlPropertyList.h"
#include "platform/foundation/PlUserDefaults.h"

using namespace platform;

void VNSDictionaryCategory::safeSet(const PlDictionary& dictionary, const PlObject& value,
                                    const PlString& key) {
    if (key.isNil()) return;
    if (value.isNil())
        dictionary.removeObjectForKey(key);
    else
        dictionary.setObject(value, key);
}

void VNSDictionaryCategory::setValue(PlUserDefaults& defaults, const PlObject& value, const PlString& key) {
    if (key.isNil()) return;
    if (value.isNil())
        defaults.removeObjectForKey(key);
    else
        defaults.setObject(value, key);
}

void VNSDictionaryCategory::safeSet(PlUserDefaults& defaults, const PlObject& value, const PlString& key) {
    setValue(defaults, value, key);
}

namespace {
void Failed(const std::string& error) {
    std::string message = "error serializing property list " + error;
    VSystemLog("%s", message.c_str());
    OvPuts(message.c_str());
}
} // namespace

PlObject mutableCopyFromPlist(const PlObject& plist) {
    std::string error;
    PlData data = PlPropertyList::dataWithPropertyList(plist, PlPropertyListFormat::Binary, &error);
    if (data.isNil()) {
        Failed(error.empty() ? "(no data)" : error);
        return PlObject();
    }
    error.clear();
    PlObject copy =
        PlPropertyList::propertyListWithData(data, PlMutability::MutableContainers, nullptr, &error);
    if (copy.isNil()) Failed(error.empty() ? "(no result)" : error);
    return copy;
}

PlDictionary VNSDictionaryCategory::mutableCopyDeepPropertyList(const PlDictionary& dictionary) {
    return mutableCopyFromPlist(dictionary).asDictionary();
}

PlArray VNSDictionaryCategory::mutableCopyDeepPropertyList(const PlArray& array) {
    return mutableCopyFromPlist(array).asArray();
}

void VNSMutableArrayCategory::moveOrInsertObject(const PlArray& array, const PlObject& object,
                                                 const PlObject& before) {
    if (object.isNil()) return;
    if (before.isNil()) {
        array.addObject(object);
        return;
    }
    if (object.isIdenticalTo(before)) {
        if (array.indexOfObjectIdenticalTo(object) == kPlNotFound) array.addObject(object);
        return;
    }
    array.removeObject(object);
    std::size_t at = array.indexOfObject(before);
    if (at == kPlNotFound)
        array.addObject(object);
    else
        array.insertObject(object, at);
}

uint64_t memoryFootprintEstimate(const PlObject& object) {
    switch (object.kind()) {
    case PlKind::String:
        return object.asString().length() + 8;
    case PlKind::Data:
        return object.asData().length() + 8;
    case PlKind::Array: {
        uint64_t sum = 0;
        for (const PlObject& element : object.asArray().objects())
            sum += memoryFootprintEstimate(element) + 8;
        return sum;
    }
    case PlKind::Dictionary: {
        uint64_t sum = 0;
        for (const auto& [key, value] : object.asDictionary().entries())
            sum += memoryFootprintEstimate(key) + memoryFootprintEstimate(value) + 32;
        return sum;
    }
    case PlKind::Custom:
        if (auto* own = dynamic_cast<const VMemoryFootprint*>(object.get()))
            return own->memoryFootprintEstimate();
        return 8;
    default:
        return 8;
    }
}
