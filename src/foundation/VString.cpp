#include "foundation/VString.h"

#include "foundation/VStr255.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>

// The character classes and case mapping are those of the C library in the
// "C" locale, spelt out for ASCII: bytes from 0x80 up have no case and no class,
// whatever locale the process runs in, and no signed byte ever reaches the
// C library's <cctype> functions.
namespace {

bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool IsAlpha(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
unsigned char Lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}
unsigned char Upper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

unsigned char Min(unsigned int a, unsigned int b) {
    return static_cast<unsigned char>(std::min(a, b));
}

} // namespace

VString::~VString() = default;

unsigned char VString::MaxLength() const {
    if (mCapacity <= 1) return 0;
    return Min(mCapacity - 1u, 255u);
}

unsigned char VString::Length() const {
    return std::min(mBuffer[0], MaxLength());
}

void VString::SetCompareFunc(CompareFunc compare) {
    mCompare = compare ? compare : &CompareIgnoringCase;
}

short VString::Compare(void const* a, void const* b, unsigned char lengthA, unsigned char lengthB) const {
    return (mCompare ? mCompare : &CompareIgnoringCase)(a, b, lengthA, lengthB);
}

// --- assignment ---

VString& VString::Assign(unsigned char const* pascal) {
    if (!pascal) return Assign(static_cast<void const*>(nullptr), 0);
    return Assign(pascal + 1, pascal[0]);
}

VString& VString::Assign(char const* text) {
    return Assign(text, CStringLength(text));
}

VString& VString::Assign(void const* bytes, unsigned char count) {
    const unsigned char n = bytes ? std::min(count, MaxLength()) : 0;
    // The source may lie inside the own buffer.
    if (n) std::memmove(mBuffer + 1, bytes, n);
    SetLength(n);
    return *this;
}

unsigned char* VString::LoadFromPtr(void const* bytes, unsigned char count) {
    Assign(bytes, count);
    return mBuffer;
}

VString& VString::Assign(unsigned char c) {
    return Assign(&c, 1);
}

VString& VString::Assign(int number) {
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%d", number);
    return Assign(text, static_cast<unsigned char>(n));
}

VString& VString::Assign(unsigned int fourCharCode) {
    unsigned char bytes[4];
    std::memcpy(bytes, &fourCharCode, 4);
    return Assign(bytes, 4);
}

VString& VString::Assign(double number, char format, short precision) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    if (format == 0)
        out << std::scientific;
    else if (format == 1)
        out << std::fixed;
    out.precision(precision);
    out << number;
    const std::string text = out.str();
    const std::size_t end = std::min({text.find('\0'), text.size(), std::size_t{255}});
    return Assign(text.data(), static_cast<unsigned char>(end));
}

VString& VString::Assign(VString const& source, unsigned char start, unsigned char count) {
    if (start == 0) start = 1;
    const unsigned char length = source.Length();
    if (start > length || count == 0) return Assign(static_cast<void const*>(nullptr), 0);
    return Assign(source.mBuffer + start, Min(count, length - start + 1u));
}

VString& VString::operator=(VString const& other) {
    if (&other == this) return *this;
    mCompare = other.mCompare;
    return Assign(other.mBuffer + 1, other.Length());
}

// --- appending and editing ---

VString& VString::Append(unsigned char c) {
    return Append(&c, 1);
}

VString& VString::Append(void const* bytes, unsigned char count) {
    const unsigned char length = Length();
    const unsigned char n = bytes ? Min(count, MaxLength() - length) : 0;
    if (n) std::memmove(mBuffer + 1 + length, bytes, n);
    SetLength(static_cast<unsigned char>(length + n));
    return *this;
}

VString& VString::Append(int number) {
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%d", number);
    return Append(text, static_cast<unsigned char>(n));
}

VString& VString::Insert(void const* bytes, unsigned char count, unsigned char position) {
    const unsigned char length = Length();
    if (position == 0) position = 1;
    if (position > length + 1) position = static_cast<unsigned char>(length + 1);
    const unsigned char n = bytes ? Min(count, MaxLength() - length) : 0;
    if (n == 0) return *this;
    // The bytes may be part of the text that is about to move.
    unsigned char copy[255];
    std::memcpy(copy, bytes, n);
    std::memmove(mBuffer + position + n, mBuffer + position, length - position + 1u);
    std::memcpy(mBuffer + position, copy, n);
    SetLength(static_cast<unsigned char>(length + n));
    return *this;
}

VString& VString::Remove(unsigned char start, unsigned char count) {
    const unsigned char length = Length();
    if (start > length) return *this;
    if (start == 0) start = 1;
    const unsigned char n = Min(count, length - start + 1u);
    std::memmove(mBuffer + start, mBuffer + start + n, length - start + 1u - n);
    SetLength(static_cast<unsigned char>(length - n));
    return *this;
}

VString& VString::Replace(unsigned char start, unsigned char count, void const* bytes, unsigned char length) {
    unsigned char copy[255];
    const unsigned char n = bytes ? length : 0;
    if (n) std::memcpy(copy, bytes, n);
    Remove(start, count);
    return Insert(copy, n, start);
}

VString& VString::ToUpperCase() {
    const unsigned char length = Length();
    for (unsigned int i = 1; i <= length; ++i) mBuffer[i] = Upper(mBuffer[i]);
    return *this;
}

VString& VString::ToLowerCase() {
    const unsigned char length = Length();
    for (unsigned int i = 1; i <= length; ++i) mBuffer[i] = Lower(mBuffer[i]);
    return *this;
}

// --- searching ---

unsigned char VString::Find(void const* pattern, unsigned char length, unsigned char start) const {
    const int textLength = Length();
    if (start == 0) start = 1;
    if (length > 0 && !pattern) return 0;
    const int last = textLength - length + 1;
    for (int position = start; position <= last; ++position) {
        if (Compare(mBuffer + position, pattern, length, length) == 0)
            return static_cast<unsigned char>(position);
    }
    return 0;
}

unsigned char VString::ReverseFind(void const* pattern, unsigned char length, unsigned char start) const {
    if (length > 0 && !pattern) return 0;
    const int last = Length() - length + 1;
    if (last < 1) return 0;
    for (int position = std::min<int>(start, last); position >= 1; --position) {
        if (Compare(mBuffer + position, pattern, length, length) == 0)
            return static_cast<unsigned char>(position);
    }
    return 0;
}

unsigned int VString::FindWithin(void const* buffer, unsigned int bufferLength, unsigned int start) const {
    const unsigned char length = Length();
    if (start == 0 || !buffer || length > bufferLength) return 0;
    const auto* bytes = static_cast<unsigned char const*>(buffer);
    const unsigned long long last = bufferLength - length + 1ull;
    for (unsigned long long offset = start; offset <= last; ++offset) {
        if (Compare(bytes + offset - 1, mBuffer + 1, length, length) == 0)
            return static_cast<unsigned int>(offset);
    }
    return 0;
}

unsigned int VString::ReverseFindWithin(void const* buffer, unsigned int bufferLength,
                                        unsigned int start) const {
    const unsigned char length = Length();
    if (start == 0 || !buffer || length > bufferLength) return 0;
    const auto* bytes = static_cast<unsigned char const*>(buffer);
    const unsigned long long last = bufferLength - length + 1ull;
    for (unsigned long long offset = std::min<unsigned long long>(start, last); offset >= 1; --offset) {
        if (Compare(bytes + offset - 1, mBuffer + 1, length, length) == 0)
            return static_cast<unsigned int>(offset);
    }
    return 0;
}

bool VString::BeginsWith(void const* bytes, unsigned char count) const {
    if (count > Length() || (count > 0 && !bytes)) return false;
    return Compare(mBuffer + 1, bytes, count, count) == 0;
}

bool VString::EndsWith(void const* bytes, unsigned char count) const {
    const unsigned char length = Length();
    if (count > length || (count > 0 && !bytes)) return false;
    return Compare(mBuffer + 1 + length - count, bytes, count, count) == 0;
}

std::size_t VString::FindToken(std::vector<VStr255> const& tokens, std::size_t first, VStr255 const& token) {
    for (std::size_t i = first; i < tokens.size(); ++i) {
        VStr255 const& candidate = tokens[i];
        if (token.Compare(token.mBuffer + 1, candidate.mBuffer + 1, token.Length(), candidate.Length()) ==
            0) {
            return i;
        }
    }
    return tokens.size() + 1;
}

std::vector<VStr255> VString::Tokenize(bool identifiers) const {
    std::vector<VStr255> tokens;
    const unsigned int length = Length();
    unsigned char const* text = mBuffer + 1;
    unsigned int i = 0;
    while (i < length) {
        const unsigned char c = text[i];
        if (IsSpace(c)) {
            ++i;
            continue;
        }
        const unsigned int begin = i;
        if (IsAlpha(c)) {
            ++i;
            while (i < length && (IsAlpha(text[i]) || (identifiers && (IsDigit(text[i]) || text[i] == '_'))))
                ++i;
        } else if (IsDigit(c)) {
            while (i < length && IsDigit(text[i])) ++i;
        } else {
            ++i;
        }
        tokens.emplace_back(text + begin, static_cast<unsigned char>(i - begin));
    }
    return tokens;
}

// --- substring and conversion ---

VStr255 VString::operator()(unsigned char start, unsigned char count) const {
    VStr255 part;
    part.Assign(*this, start, count);
    return part;
}

void VString::SetLength(unsigned char length) {
    mBuffer[0] = length;
    // Kept terminated, so that reading the text as a C string need not write.
    mBuffer[length + 1] = 0;
}

char* VString::TextPtr() const {
    // The buffer holds one byte more than the capacity, so this stays inside it.
    // Only a foreign buffer filled behind the string's back still needs the
    // zero; strings shared between threads are then only read.
    unsigned char& end = mBuffer[Length() + 1];
    if (end != 0) end = 0;
    return reinterpret_cast<char*>(mBuffer + 1);
}

VString::operator int() const {
    const unsigned char length = Length();
    unsigned int value = 0; // wraps like the 32-bit register it always was, without signed overflow
    bool negative = false;
    for (unsigned int i = 1; i <= length; ++i) {
        const unsigned char c = mBuffer[i];
        if (i == 1 && c == '-') {
            negative = true;
        } else if (IsDigit(c)) {
            value = value * 10u + static_cast<unsigned int>(c - '0');
        } else {
            break;
        }
    }
    return static_cast<int>(negative ? 0u - value : value);
}

VString::operator double() const {
    return std::strtod(TextPtr(), nullptr);
}

VString::operator unsigned int() const {
    const unsigned char length = Length();
    unsigned char bytes[4] = {0, 0, 0, 0};
    if (length >= 4) {
        std::memcpy(bytes, mBuffer + 1, 4);
    } else if (length > 0) {
        // A short code sits at the high-order end of the word.
        std::memcpy(bytes + 4 - length, mBuffer + 1, length);
    }
    unsigned int code;
    std::memcpy(&code, bytes, 4);
    return code;
}

bool VString::IsInteger() const {
    const unsigned char length = Length();
    for (unsigned int i = 1; i <= length; ++i) {
        if (!IsDigit(mBuffer[i]) && mBuffer[i] != 13) return false;
    }
    return true;
}

void VString::Copy(char* destination, unsigned short size) const {
    if (!destination || size == 0) return;
    const unsigned char n = Min(Length(), size - 1u);
    std::memcpy(destination, mBuffer + 1, n);
    destination[n] = 0;
}

void VString::Copy(unsigned char* destination, unsigned short size) const {
    if (!destination || size == 0) return;
    const unsigned char n = Min(Length(), size - 1u);
    destination[0] = n;
    std::memcpy(destination + 1, mBuffer + 1, n);
}

// --- raw buffers ---

short VString::CompareIgnoringCase(void const* a, void const* b, unsigned char lengthA,
                                   unsigned char lengthB) {
    if (!a) lengthA = 0;
    if (!b) lengthB = 0;
    if (lengthA && lengthB) {
        const auto* pa = static_cast<unsigned char const*>(a);
        const auto* pb = static_cast<unsigned char const*>(b);
        const unsigned int n = std::min(lengthA, lengthB);
        for (unsigned int i = 0; i < n; ++i) {
            // Compared as signed bytes, so 0x80 to 0xFF sort before ASCII.
            const auto ca = static_cast<signed char>(Lower(pa[i]));
            const auto cb = static_cast<signed char>(Lower(pb[i]));
            if (ca != cb) return ca < cb ? -1 : 1;
        }
    }
    if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
    return 0;
}

short VString::CompareBytes(void const* a, void const* b, unsigned char lengthA, unsigned char lengthB) {
    if (!a) lengthA = 0;
    if (!b) lengthB = 0;
    const unsigned int n = std::min(lengthA, lengthB);
    if (n) {
        const int diff = std::memcmp(a, b, n);
        if (diff != 0) return diff > 0 ? 1 : -1;
    }
    if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
    return 0;
}

unsigned char VString::CStringLength(char const* text) {
    return text ? static_cast<unsigned char>(strnlen(text, 255)) : 0;
}

void VString::CopyPStr(unsigned char const* source, unsigned char* destination, short size) {
    if (!destination || size < 1) return;
    if (!source) {
        destination[0] = 0;
        return;
    }
    const unsigned char n = Min(source[0], size - 1u);
    std::memmove(destination + 1, source + 1, n);
    destination[0] = n;
}

unsigned char* VString::CToPStr(char* text) {
    if (!text) return nullptr;
    const unsigned char n = CStringLength(text);
    std::memmove(text + 1, text, n);
    text[0] = static_cast<char>(n);
    return reinterpret_cast<unsigned char*>(text);
}

char* VString::PToCStr(unsigned char* pascal) {
    if (!pascal) return nullptr;
    const unsigned char n = pascal[0];
    std::memmove(pascal, pascal + 1, n);
    pascal[n] = 0;
    return reinterpret_cast<char*>(pascal);
}

void VString::AppendPStr(unsigned char* destination, unsigned char const* source, short size) {
    if (!destination || !source || size < 1) return;
    const unsigned int maxLength = std::min(size - 1, 255);
    const unsigned int length = destination[0];
    if (length >= maxLength) return;
    const unsigned char n = Min(source[0], maxLength - length);
    std::memmove(destination + 1 + length, source + 1, n);
    destination[0] = static_cast<unsigned char>(length + n);
}

void VString::FourCharCodeToPStr(unsigned int code, unsigned char* destination) {
    if (!destination) return;
    destination[0] = 4;
    std::memcpy(destination + 1, &code, 4);
}

void VString::PStrToFourCharCode(unsigned char const* pascal, unsigned int& code) {
    unsigned char bytes[4] = {0, 0, 0, 0};
    // Only the characters the string has: a shorter string is not read past its end.
    if (pascal) std::memcpy(bytes, pascal + 1, std::min<unsigned int>(pascal[0], 4));
    std::memcpy(&code, bytes, 4);
}

// --- comparison operators ---

bool operator==(VString const& a, VString const& b) {
    return a.Compare(a.mBuffer + 1, b.mBuffer + 1, a.Length(), b.Length()) == 0;
}
bool operator!=(VString const& a, VString const& b) {
    return !(a == b);
}
bool operator<(VString const& a, VString const& b) {
    return a.Compare(a.mBuffer + 1, b.mBuffer + 1, a.Length(), b.Length()) < 0;
}
bool operator<=(VString const& a, VString const& b) {
    return a.Compare(a.mBuffer + 1, b.mBuffer + 1, a.Length(), b.Length()) <= 0;
}
bool operator>(VString const& a, VString const& b) {
    return a.Compare(a.mBuffer + 1, b.mBuffer + 1, a.Length(), b.Length()) > 0;
}
bool operator>=(VString const& a, VString const& b) {
    return a.Compare(a.mBuffer + 1, b.mBuffer + 1, a.Length(), b.Length()) >= 0;
}
