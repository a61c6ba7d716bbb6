#pragma once

namespace px {

// The application's marketing version, as the about box and the update check show it.
const char* AppVersionString();

} // namespace px
