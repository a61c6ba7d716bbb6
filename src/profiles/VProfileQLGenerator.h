#pragma once

#include "platform/foundation/PlObject.h"

#include <string>

// The short HTML summary that heads a profile bundle, for previews: the
// bundle's name, comment and user, the profiles and quick patches of its bill
// of materials with their dates, and its files with their sizes.
class VProfileQLGenerator {
public:
    VProfileQLGenerator() = delete;

    // UTF-8 bytes of the page.
    static platform::PlData buildHeaderFromFiles(const platform::PlDictionary& files, const std::string& name,
                                                 const std::string& comment, const std::string& user);
};
