#pragma once

// Damaged keyed archives for readers' tests, made from sound ones.

#include "platform/foundation/PlData.h"
#include "platform/foundation/PlDictionary.h"
#include "platform/foundation/PlNumber.h"
#include "platform/foundation/PlPropertyList.h"

#include <cstddef>
#include <string>

namespace archivetest {

// The archive with `key` of every object that has one set to `number`, as a
// damaged archive would hold it.
inline platform::PlData WithNumberFor(const platform::PlData& data, const std::string& key, long long number) {
    const platform::PlDictionary plist =
        platform::PlPropertyList::propertyListWithData(data, platform::PlMutability::MutableContainers)
            .asDictionary();
    const platform::PlArray objects = plist.arrayForKey("$objects");
    for (std::size_t i = 0; i < objects.count(); ++i) {
        const platform::PlDictionary o = objects[i].asDictionary();
        if (!o.isNil() && !o.objectForKey(key).isNil())
            o.setObject(platform::PlNumber::numberWithLongLong(number), key);
    }
    return platform::PlPropertyList::dataWithPropertyList(plist, platform::PlPropertyListFormat::Binary);
}

} // namespace archivetest
