#include "ui/geometry/VMacKeyboardUtils.h"

#include "platform/appkit/PlKeyModifiers.h"

namespace {
bool Held(uint32_t bit) {
    return (platform::CurrentKeyModifiers() & bit) != 0;
}
} // namespace

bool VMacKeyboardUtils::IsCommandKeyDown() { return Held(platform::kCmdKeyModifier); }
bool VMacKeyboardUtils::IsShiftKeyDown() { return Held(platform::kShiftKeyModifier); }
bool VMacKeyboardUtils::IsCapsLockKeyDown() { return Held(platform::kAlphaLockModifier); }
bool VMacKeyboardUtils::IsOptionKeyDown() { return Held(platform::kOptionKeyModifier); }
bool VMacKeyboardUtils::IsControlKeyDown() { return Held(platform::kControlKeyModifier); }

bool VMacKeyboardUtils::IsCommandKeyDown(const EventRecord& e) { return (e.modifiers & platform::kCmdKeyModifier) != 0; }
bool VMacKeyboardUtils::IsShiftKeyDown(const EventRecord& e) { return (e.modifiers & platform::kShiftKeyModifier) != 0; }
bool VMacKeyboardUtils::IsCapsLockKeyDown(const EventRecord& e) { return (e.modifiers & platform::kAlphaLockModifier) != 0; }
bool VMacKeyboardUtils::IsOptionKeyDown(const EventRecord& e) { return (e.modifiers & platform::kOptionKeyModifier) != 0; }
bool VMacKeyboardUtils::IsControlKeyDown(const EventRecord& e) { return (e.modifiers & platform::kControlKeyModifier) != 0; }
