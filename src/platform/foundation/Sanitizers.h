#pragma once

// Whether this build runs under a sanitizer: GCC names each with a macro,
// clang answers __has_feature alone (its fuzz builds).

#if defined(__has_feature)
#define PX_HAS_FEATURE(feature) __has_feature(feature)
#else
#define PX_HAS_FEATURE(feature) 0
#endif

namespace platform {

#if defined(__SANITIZE_ADDRESS__) || PX_HAS_FEATURE(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

#if defined(__SANITIZE_THREAD__) || PX_HAS_FEATURE(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif

} // namespace platform

#undef PX_HAS_FEATURE
