#pragma once

namespace px {

// The application's marketing version, as the about box and the update check show it.
const char* AppVersionString();
// The build's final revision number, 0 when the build names none
// (PX_REVISION_NUMBER at configure time).
int AppRevisionNumber();

} // namespace px
