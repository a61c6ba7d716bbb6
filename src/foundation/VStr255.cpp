#include "foundation/VStr255.h"

#include "platform/text/MacRoman.h"
#include "platform/xml/XMLTree.h"

#include <algorithm>
#include <cstring>

VStr255::VStr255() : VString(mStorage, 256, &CompareIgnoringCase) {
    SetLength(0);
}

VStr255::VStr255(unsigned char const* pascal) : VStr255() {
    Assign(pascal);
}

VStr255::VStr255(char const* text) : VStr255() {
    Assign(text);
}

VStr255::VStr255(void const* bytes, unsigned char count) : VStr255() {
    Assign(bytes, count);
}

VStr255::VStr255(platform::XMLNode const* tree) : VStr255() {
    if (!tree) return;
    auto roman = platform::UTF8ToMacRoman(tree->name());
    if (roman) Assign(roman->data(), static_cast<unsigned char>(std::min<size_t>(roman->size(), 255)));
}

VStr255::VStr255(char c) : VStr255() {
    Assign(c);
}

VStr255::VStr255(unsigned char c) : VStr255() {
    Assign(c);
}

VStr255::VStr255(int number) : VStr255() {
    Assign(number);
}

VStr255::VStr255(short number) : VStr255() {
    Assign(static_cast<int>(number));
}

VStr255::VStr255(unsigned int fourCharCode) : VStr255() {
    Assign(fourCharCode);
}

VStr255::VStr255(double number, char format, short precision) : VStr255() {
    Assign(number, format, precision);
}

VStr255::VStr255(VString const& other) : VString(mStorage, 256, other.GetCompareFunc()) {
    SetLength(0);
    Assign(other.PStr() + 1, other.Length());
}

VStr255::VStr255(VStr255 const& other) : VString(mStorage, 256, other.GetCompareFunc()) {
    std::memcpy(mStorage, other.mStorage, other.Length() + 1u);
    SetLength(other.Length());
}

VStr255::~VStr255() = default;

VStr255& VStr255::operator=(VStr255 const& other) {
    VString::operator=(other);
    return *this;
}

VStr255& VStr255::operator=(VString const& other) {
    VString::operator=(other);
    return *this;
}

namespace {

VStr255 Join(VString::CompareFunc compare, unsigned char const* a, unsigned char lengthA,
             unsigned char const* b, unsigned char lengthB) {
    VStr255 result(a, lengthA);
    result.SetCompareFunc(compare);
    result.Append(b, lengthB);
    return result;
}

unsigned char PLength(unsigned char const* pascal) {
    return pascal ? pascal[0] : 0;
}
unsigned char const* PText(unsigned char const* pascal) {
    return pascal ? pascal + 1 : nullptr;
}

} // namespace

VStr255 operator+(VString const& a, VString const& b) {
    return Join(a.GetCompareFunc(), a.PStr() + 1, a.Length(), b.PStr() + 1, b.Length());
}

VStr255 operator+(VString const& a, unsigned char const* b) {
    return Join(a.GetCompareFunc(), a.PStr() + 1, a.Length(), PText(b), PLength(b));
}

VStr255 operator+(VString const& a, unsigned char* b) {
    return a + static_cast<unsigned char const*>(b);
}

VStr255 operator+(unsigned char const* a, VString const& b) {
    return Join(&VString::CompareIgnoringCase, PText(a), PLength(a), b.PStr() + 1, b.Length());
}

VStr255 operator+(VString const& a, unsigned char b) {
    return Join(a.GetCompareFunc(), a.PStr() + 1, a.Length(), &b, 1);
}

VStr255 operator+(unsigned char a, VString const& b) {
    return Join(&VString::CompareIgnoringCase, &a, 1, b.PStr() + 1, b.Length());
}
