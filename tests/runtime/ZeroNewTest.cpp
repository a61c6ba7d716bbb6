#include "runtime/ZeroNew.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {

// A class whose constructor sets only one of its fields, like the engine's
// fixtures: the rest must read 0 whatever the heap held before.
struct PartlySet : ZeroNew {
    PartlySet() : mSet(7) {}
    virtual ~PartlySet() = default;
    int mSet;
    std::uint32_t mWords[64];
    void* mPointer;
};

struct Oversized : ZeroNew {
    unsigned char mBytes[ZeroNew::kMaxSize + 1];
};

TEST(ZeroNewTest, FieldsTheConstructorLeavesAloneStartAtZero) {
    // Dirty the heap with blocks of the same size first.
    for (int i = 0; i < 16; ++i) {
        auto* dirty = static_cast<unsigned char*>(::operator new(sizeof(PartlySet)));
        std::memset(dirty, 0xA5, sizeof(PartlySet));
        ::operator delete(dirty);
    }
    std::unique_ptr<PartlySet> p(new PartlySet);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->mSet, 7);
    for (std::uint32_t w : p->mWords) EXPECT_EQ(w, 0u);
    EXPECT_EQ(p->mPointer, nullptr);
}

TEST(ZeroNewTest, RefusesSizesAboveTheLimit) {
    EXPECT_EQ(ZeroNew::operator new(ZeroNew::kMaxSize + 1), nullptr);
    // The new-expression yields null and constructs nothing.
    Oversized* big = new Oversized;
    EXPECT_EQ(big, nullptr);
}

} // namespace
