#include "app/AppVersion.h"

namespace px {

const char* AppVersionString() {
    return PX_VERSION_STRING;
}

} // namespace px
