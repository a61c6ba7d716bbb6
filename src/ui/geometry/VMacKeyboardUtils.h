#pragma once
// Queries of the modifier keys, now or as an event recorded them, in the
// platform's modifier bits (see platform/appkit/PlKeyModifiers.h).

#include <cstdint>

// The part of a recorded event these queries read.
struct EventRecord {
    uint16_t what = 0;
    uint32_t message = 0;
    uint32_t when = 0;
    uint16_t modifiers = 0;
};

class VMacKeyboardUtils {
public:
    VMacKeyboardUtils() = delete;

    static bool IsCommandKeyDown();
    static bool IsShiftKeyDown();
    static bool IsCapsLockKeyDown();
    static bool IsOptionKeyDown();
    static bool IsControlKeyDown();

    static bool IsCommandKeyDown(const EventRecord& event);
    static bool IsShiftKeyDown(const EventRecord& event);
    static bool IsCapsLockKeyDown(const EventRecord& event);
    static bool IsOptionKeyDown(const EventRecord& event);
    static bool IsControlKeyDown(const EventRecord& event);
};
