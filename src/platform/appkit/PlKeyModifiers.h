#pragma once
// The keyboard modifier keys held down now, as the platform's modifier bits
// (command 0x0100, shift 0x0200, caps lock 0x0400, option 0x0800, control
// 0x1000). The program asks the shared source: the window system's live
// state, or a test's setting. Command maps to the Control key and option to
// Alt, the way key equivalents are read on this system.

#include <atomic>
#include <cstdint>

namespace platform {

inline constexpr uint32_t kCmdKeyModifier = 0x0100;
inline constexpr uint32_t kShiftKeyModifier = 0x0200;
inline constexpr uint32_t kAlphaLockModifier = 0x0400;
inline constexpr uint32_t kOptionKeyModifier = 0x0800;
inline constexpr uint32_t kControlKeyModifier = 0x1000;

class PlKeyModifierSource {
public:
    virtual ~PlKeyModifierSource() = default;
    virtual uint32_t currentModifiers() = 0;

    // The source the program asks; never null (the live one until another is
    // set). Setting null restores the live source.
    static PlKeyModifierSource& shared();
    // Tests only: the running program always reads the live source.
    static void setShared(PlKeyModifierSource* source);
};

// The window system's modifiers (none without an application object).
class PlLiveKeyModifiers : public PlKeyModifierSource {
public:
    uint32_t currentModifiers() override;
};

// Answers what a test last set.
class PlFixedKeyModifiers : public PlKeyModifierSource {
public:
    uint32_t currentModifiers() override { return bits_.load(); }
    void set(uint32_t bits) { bits_.store(bits); }

private:
    std::atomic<uint32_t> bits_{0};
};

// The shared source's current bits.
uint32_t CurrentKeyModifiers();

} // namespace platform
