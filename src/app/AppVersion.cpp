#include "app/AppVersion.h"

namespace px {

const char* AppVersionString() {
    return PX_VERSION_STRING;
}

} // namespace px

namespace px {

int AppRevisionNumber() {
#ifdef PX_REVISION_NUMBER
    return PX_REVISION_NUMBER;
#else
    return 0;
#endif
}

} // namespace px
