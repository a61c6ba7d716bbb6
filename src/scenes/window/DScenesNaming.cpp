#include "scenes/window/DScenesNaming.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace DScenesNaming {

namespace {

bool IsRunChar(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == ',';
}

std::string Format(const char* format, float value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, static_cast<double>(value));
    return buffer;
}

} // namespace

bool punctuationFound(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == text.size()) return false;
    const char c = text[i];
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return false;
    return !(c == ',' || c == '-' || c == '.');
}

std::string formatSceneName(std::string_view text) {
    std::size_t run = 0;
    while (run < text.size() && IsRunChar(text[run])) ++run;
    if (run == 0 || run + 1 >= text.size() || text[run] != ' ') return std::string(text);
    const std::string_view rest = text.substr(run + 1);
    if (punctuationFound(rest)) return std::string(text);
    return std::string(text.substr(0, run)) + ") " + std::string(rest);
}

float leadingNumber(std::string_view text) {
    // strtof over a bounded copy: the name may be long and is not terminated.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    std::string head;
    for (std::size_t j = i; j < text.size() && head.size() < 40; ++j) {
        const char c = text[j];
        if ((c >= '0' && c <= '9') || c == '.' || ((c == '+' || c == '-') && j == i))
            head.push_back(c);
        else
            break;
    }
    if (head.empty()) return 0;
    const float value = std::strtof(head.c_str(), nullptr);
    return std::isfinite(value) ? value : 0;
}

std::string nameForNewScene(const std::string* base, const std::string* next, bool firstOfEmptyList) {
    if (firstOfEmptyList) return "1) Scene";
    if (!base || base->empty()) return "**";
    const float b = leadingNumber(*base);
    float n = next ? leadingNumber(*next) : 0.0f;
    if (n <= 0) n = 123456792.0f;
    if (b <= 0 || !(n > b)) {
        if ((*base)[0] == '*' || (*base)[0] == '-') return *base;
        return "*  " + *base;
    }

    // The finest decimal the base number uses: 1, 0.1 or 0.01.
    float x = b;
    float g = 1.0f;
    while (x != std::trunc(x) && g > 0.01f) {
        g /= 10.0f;
        x = std::round((x - std::trunc(x)) * 10.0f);
    }
    const float l = (b + g < n) ? g : 0.1f;
    const float m = (b + l < n) ? l : 0.01f;
    const float number = b + m;

    std::string numberText;
    if (!(number < n))
        numberText = "-  ";
    else if (m == 1.0f)
        numberText = Format("%0.0f", number);
    else if (m >= 0.1f)
        numberText = Format("%0.1f", number);
    else
        numberText = Format("%0.2f", number);

    std::size_t prefix = 0;
    if (base->rfind("1st", 0) == 0) {
        prefix = 3;
    } else {
        while (prefix < base->size() && IsRunChar((*base)[prefix])) ++prefix;
    }
    if (prefix == 0) return *base;
    if (base->size() == prefix) return numberText;
    const std::string rest = base->substr(prefix);
    if (rest.size() < 2 || punctuationFound(rest)) return numberText + rest;
    return numberText + ") " + rest;
}

} // namespace DScenesNaming
