#pragma once

// The independent tools the OSC tests check against (liblo's oscsend and
// oscdump, OLA) are installed by the set-up script: where one is missing the
// test skips, but under CI a missing one fails, so a broken install step
// cannot pass as green.

#include "app/NetDmxTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

#define PX_OSC_NEED_TOOLS(...)                                                                 \
    do {                                                                                       \
        for (const char* tool_ : {__VA_ARGS__}) {                                              \
            if (netdmxtest::HaveProgram(tool_)) continue;                                      \
            const char* ci_ = std::getenv("CI");                                               \
            if (ci_ && std::string(ci_) == "true") FAIL() << tool_ << " is not installed";     \
            GTEST_SKIP() << "needs " << tool_ << " (installed by scripts/setup.sh)";           \
        }                                                                                      \
    } while (0)
