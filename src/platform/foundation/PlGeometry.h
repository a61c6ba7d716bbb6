#pragma once
// Points, sizes and rectangles with their text forms "{x, y}", "{w, h}" and
// "{{x, y}, {w, h}}", as the platform writes them into settings and show data.
//
// The *FromString readers answer like the platform's: they take the numbers
// found in the text in order and leave missing ones 0, so they never fail.
// The Parse* readers accept only the exact form and say why they refuse.

#include "platform/foundation/PlObject.h"

#include <string>
#include <string_view>

namespace platform {

struct PlPoint {
    double x = 0, y = 0;
    friend bool operator==(const PlPoint&, const PlPoint&) = default;
};
struct PlSize {
    double width = 0, height = 0;
    friend bool operator==(const PlSize&, const PlSize&) = default;
};
struct PlRect {
    PlPoint origin;
    PlSize size;
    friend bool operator==(const PlRect&, const PlRect&) = default;
};

inline PlPoint PlMakePoint(double x, double y) {
    return {x, y};
}
inline PlSize PlMakeSize(double w, double h) {
    return {w, h};
}
inline PlRect PlMakeRect(double x, double y, double w, double h) {
    return {{x, y}, {w, h}};
}

std::string PlStringFromPoint(PlPoint p);
std::string PlStringFromSize(PlSize s);
std::string PlStringFromRect(PlRect r);
std::string PlStringFromRange(PlRange r); // "{location, length}"

PlPoint PlPointFromString(std::string_view text);
PlSize PlSizeFromString(std::string_view text);
PlRect PlRectFromString(std::string_view text);
PlRange PlRangeFromString(std::string_view text);

bool PlParsePoint(std::string_view text, PlPoint& out, std::string* error = nullptr);
bool PlParseSize(std::string_view text, PlSize& out, std::string* error = nullptr);
bool PlParseRect(std::string_view text, PlRect& out, std::string* error = nullptr);

} // namespace platform
