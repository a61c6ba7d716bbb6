#include "profiles/ProfileParamNames.h"

#include "foundation/VNSStringUtilCategory.h"

#include "platform/foundation/PlString.h"

uint16_t ProfileParamIDForName(const std::string& name) {
    if (name.empty()) return 0;
    return VNSStringUtilCategory::paramIDForString(platform::PlString(name));
}

std::string ProfileParamNameForID(uint16_t paramID) {
    return VNSStringUtilCategory::stringFromParamID(paramID).str();
}
