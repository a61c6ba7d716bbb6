#include "platform/foundation/PlCharacterSet.h"

#include "platform/foundation/PlUnicode.h"

#include <algorithm>

namespace platform {

using Ranges = std::vector<std::pair<char32_t, char32_t>>;

namespace {

Ranges Normalise(Ranges r) {
    std::sort(r.begin(), r.end());
    Ranges out;
    for (const auto& x : r) {
        if (!out.empty() && x.first <= out.back().second + 1)
            out.back().second = std::max(out.back().second, x.second);
        else
            out.push_back(x);
    }
    return out;
}

const Ranges kWhitespace = {{0x09, 0x09},     {0x20, 0x20},     {0xA0, 0xA0},     {0x1680, 0x1680},
                            {0x2000, 0x200A}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}};
const Ranges kNewline = {{0x0A, 0x0D}, {0x85, 0x85}, {0x2028, 0x2029}};
const Ranges kUpper = {{'A', 'Z'},     {0xC0, 0xD6},   {0xD8, 0xDE},
                       {0x391, 0x3A1}, {0x3A3, 0x3A9}, {0x400, 0x42F}};
const Ranges kLower = {{'a', 'z'}, {0xDF, 0xF6}, {0xF8, 0xFF}, {0x3B1, 0x3C9}, {0x430, 0x45F}};
// Latin Extended-A and -B hold letters of both cases.
const Ranges kOtherLetters = {{0xAA, 0xAA},   {0xB5, 0xB5},   {0xBA, 0xBA},
                              {0x100, 0x24F}, {0x370, 0x3FF}, {0x460, 0x52F}};
const Ranges kPunctuation = {{'!', '#'},       {'%', '*'},      {',', '/'},   {':', ';'},   {'?', '@'},
                             {'[', ']'},       {'_', '_'},      {'{', '{'},   {'}', '}'},   {0xA1, 0xA1},
                             {0xA7, 0xA7},     {0xAB, 0xAB},    {0xB6, 0xB7}, {0xBB, 0xBB}, {0xBF, 0xBF},
                             {0x2010, 0x2027}, {0x2030, 0x205E}};
const Ranges kControl = {{0x00, 0x1F}, {0x7F, 0x9F}};

Ranges Join(std::initializer_list<const Ranges*> parts) {
    Ranges r;
    for (const Ranges* p : parts) r.insert(r.end(), p->begin(), p->end());
    return r;
}

} // namespace

PlCharacterSet::PlCharacterSet() : impl_(std::make_shared<Impl>()) {}

PlCharacterSet PlCharacterSet::fromRanges(Ranges ranges, bool inverted) {
    auto impl = std::make_shared<Impl>();
    impl->ranges = Normalise(std::move(ranges));
    impl->inverted = inverted;
    return PlCharacterSet(std::move(impl));
}

PlCharacterSet PlCharacterSet::whitespaceCharacterSet() {
    static const PlCharacterSet s = fromRanges(kWhitespace);
    return s;
}
PlCharacterSet PlCharacterSet::whitespaceAndNewlineCharacterSet() {
    static const PlCharacterSet s = fromRanges(Join({&kWhitespace, &kNewline}));
    return s;
}
PlCharacterSet PlCharacterSet::newlineCharacterSet() {
    static const PlCharacterSet s = fromRanges(kNewline);
    return s;
}
PlCharacterSet PlCharacterSet::decimalDigitCharacterSet() {
    static const PlCharacterSet s = fromRanges({{'0', '9'}});
    return s;
}
PlCharacterSet PlCharacterSet::letterCharacterSet() {
    static const PlCharacterSet s = fromRanges(Join({&kUpper, &kLower, &kOtherLetters}));
    return s;
}
PlCharacterSet PlCharacterSet::lowercaseLetterCharacterSet() {
    static const PlCharacterSet s = fromRanges(kLower);
    return s;
}
PlCharacterSet PlCharacterSet::uppercaseLetterCharacterSet() {
    static const PlCharacterSet s = fromRanges(kUpper);
    return s;
}
PlCharacterSet PlCharacterSet::alphanumericCharacterSet() {
    static const Ranges digits = {{'0', '9'}};
    static const PlCharacterSet s = fromRanges(Join({&kUpper, &kLower, &kOtherLetters, &digits}));
    return s;
}
PlCharacterSet PlCharacterSet::punctuationCharacterSet() {
    static const PlCharacterSet s = fromRanges(kPunctuation);
    return s;
}
PlCharacterSet PlCharacterSet::controlCharacterSet() {
    static const PlCharacterSet s = fromRanges(kControl);
    return s;
}

PlCharacterSet PlCharacterSet::characterSetWithCharactersInString(std::string_view utf8) {
    Ranges r;
    const std::string text = detail::SanitizeUtf8(utf8);
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = detail::NextCodePoint(text, i);
        r.emplace_back(c, c);
    }
    return fromRanges(std::move(r));
}

PlCharacterSet PlCharacterSet::characterSetWithRange(char32_t first, std::size_t length) {
    if (length == 0) return PlCharacterSet();
    const std::size_t last = std::min<std::size_t>(std::size_t(first) + length - 1, 0x10FFFF);
    return fromRanges({{first, static_cast<char32_t>(last)}});
}

PlCharacterSet PlCharacterSet::invertedSet() const {
    return fromRanges(impl_->ranges, !impl_->inverted);
}

PlCharacterSet PlCharacterSet::unionWith(const PlCharacterSet& other) const {
    if (!impl_->inverted && !other.impl_->inverted)
        return fromRanges(Join({&impl_->ranges, &other.impl_->ranges}));
    // Through the complement: A or B = not (not A and not B); keep it simple with a predicate walk.
    Ranges r;
    char32_t start = 0;
    bool in = false;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const bool m = characterIsMember(c) || other.characterIsMember(c);
        if (m && !in) start = c, in = true;
        if (!m && in) r.emplace_back(start, c - 1), in = false;
    }
    if (in) r.emplace_back(start, 0x10FFFF);
    return fromRanges(std::move(r));
}

bool PlCharacterSet::characterIsMember(char32_t c) const noexcept {
    const auto& r = impl_->ranges;
    auto it = std::upper_bound(r.begin(), r.end(), c, [](char32_t v, const auto& x) { return v < x.first; });
    bool member = it != r.begin() && c <= std::prev(it)->second;
    return member != impl_->inverted;
}

} // namespace platform
