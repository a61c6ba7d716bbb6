#include "platform/process/HugePageHeap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr const char* kMadvise = "always [madvise] never\n";

struct TunablesCase {
    const char* what;
    const char* current;
    const char* modes;
    bool secure;
    std::optional<std::string> expected;
};

TEST(HugePageHeap, TheTunableIsAddedOnlyWhereNothingElseDecides) {
    const std::string tooLong(5000, 'x');
    const TunablesCase cases[] = {
        {"unset", nullptr, kMadvise, false, "glibc.malloc.hugetlb=1"},
        {"empty", "", kMadvise, false, "glibc.malloc.hugetlb=1"},
        {"other tunables kept before it", "glibc.malloc.check=3", kMadvise, false,
         "glibc.malloc.check=3:glibc.malloc.hugetlb=1"},
        {"a trailing colon", "glibc.malloc.check=3:", kMadvise, false, "glibc.malloc.check=3:glibc.malloc.hugetlb=1"},
        {"a name that only begins the same", "glibc.malloc.hugetlbx=2", kMadvise, false,
         "glibc.malloc.hugetlbx=2:glibc.malloc.hugetlb=1"},
        {"huge pages always", nullptr, "[always] madvise never\n", false, "glibc.malloc.hugetlb=1"},
        // The operator's own setting, and the second run, which finds its own.
        {"turned off by the operator", "glibc.malloc.hugetlb=0", kMadvise, false, std::nullopt},
        {"set already, among others", "glibc.malloc.check=3:glibc.malloc.hugetlb=1", kMadvise, false, std::nullopt},
        {"the system has none", nullptr, "always madvise [never]\n", false, std::nullopt},
        {"the mode cannot be read", nullptr, "", false, std::nullopt},
        {"a set-user-ID start, whose loader drops the tunables", nullptr, kMadvise, true, std::nullopt},
        {"a value longer than any list of tunables", tooLong.c_str(), kMadvise, false, std::nullopt},
    };
    for (const TunablesCase& c : cases)
        EXPECT_EQ(platform::HugePageHeapTunables(c.current, c.modes, c.secure), c.expected) << c.what;
}

TEST(HugePageHeap, TheLastSettingOfTheTunableSaysWhetherTheHeapIsOnHugePages) {
    const struct {
        const char* tunables;
        bool huge;
    } cases[] = {
        {nullptr, false},
        {"", false},
        {"glibc.malloc.hugetlb=1", true},
        {"glibc.malloc.check=3:glibc.malloc.hugetlb=2", true},
        {"glibc.malloc.hugetlb=0", false},
        {"glibc.malloc.hugetlb=1:glibc.malloc.hugetlb=0", false},
        {"glibc.malloc.hugetlb", false},
        {"glibc.malloc.hugetlbx=1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::TunablesPutHeapOnHugePages(c.tunables), c.huge) << (c.tunables ? c.tunables : "unset");
}

// The first run marks what GLIBC_TUNABLES held; the second puts it back from
// the mark, which then goes, so that what the program starts gets the
// operator's environment.
TEST(HugePageHeap, TheSecondRunPutsTheTunablesBackAsTheOperatorGaveThem) {
    const char* const saved = std::getenv("GLIBC_TUNABLES");
    const std::optional<std::string> kept = saved ? std::optional<std::string>(saved) : std::nullopt;
    const struct {
        const char* before;
    } cases[] = {{nullptr}, {""}, {"glibc.malloc.check=3"}, {"glibc.malloc.check=3:glibc.malloc.hugetlb=0"}};
    for (const auto& c : cases) {
        const std::string what = c.before ? c.before : "unset";
        const std::string mark = platform::TunablesMark(c.before);
        ASSERT_EQ(setenv(platform::kTunablesBefore, mark.c_str(), 1), 0);
        ASSERT_EQ(setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 1), 0);
        platform::RestoreTunables();
        EXPECT_EQ(std::getenv(platform::kTunablesBefore), nullptr) << what;
        const char* const now = std::getenv("GLIBC_TUNABLES");
        if (c.before == nullptr)
            EXPECT_EQ(now, nullptr) << what;
        else
            EXPECT_STREQ(now, c.before) << what;
    }
    // A mark of another shape only goes itself; without one nothing changes.
    ASSERT_EQ(setenv(platform::kTunablesBefore, "glibc.malloc.check=3", 1), 0);
    ASSERT_EQ(setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 1), 0);
    platform::RestoreTunables();
    EXPECT_EQ(std::getenv(platform::kTunablesBefore), nullptr);
    EXPECT_STREQ(std::getenv("GLIBC_TUNABLES"), "glibc.malloc.hugetlb=1");
    platform::RestoreTunables();
    EXPECT_STREQ(std::getenv("GLIBC_TUNABLES"), "glibc.malloc.hugetlb=1");
    if (kept)
        setenv("GLIBC_TUNABLES", kept->c_str(), 1);
    else
        unsetenv("GLIBC_TUNABLES");
}

} // namespace
