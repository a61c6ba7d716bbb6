#include "platform/foundation/PlObject.h"

#include <gtest/gtest.h>

namespace {
using namespace platform;
TEST(PlValue, Smoke) {
    EXPECT_EQ(PlString("12").intValue(), 12);
}
} // namespace
