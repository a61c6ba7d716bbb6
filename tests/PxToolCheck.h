#pragma once

// Tests check our output with independent tools that scripts/setup.sh
// installs (plistutil, xmllint, tshark, OLA, readelf, ...). Where such a tool
// is missing the test skips with the reason on a developer's machine, but
// under CI (CI=true) it fails: a missing install step must not pass as
// green. A missing device or kernel feature is no install step; those tests
// keep their plain skip.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include <unistd.h>

inline bool PxUnderCI() {
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

// An executable of that name in the system's program folders.
inline bool PxHaveProgram(const char* name) {
    for (const char* folder : {"/usr/bin", "/bin", "/usr/sbin", "/sbin", "/usr/local/bin"})
        if (::access((std::string(folder) + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

// Skips, or under CI fails, with the reason.
#define PX_MISSING_INSTALL(reason)                                                                          \
    do {                                                                                                    \
        if (PxUnderCI()) GTEST_FAIL() << reason << " (scripts/setup.sh installs it)";                      \
        GTEST_SKIP() << reason << " (scripts/setup.sh installs it)";                                        \
    } while (0)

// Each named program must be found on the search path.
#define PX_NEED_TOOLS(...)                                                                                  \
    do {                                                                                                    \
        for (const char* tool_ : {__VA_ARGS__})                                                             \
            if (!PxHaveProgram(tool_)) PX_MISSING_INSTALL("needs " << tool_);                     \
    } while (0)
