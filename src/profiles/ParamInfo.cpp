#include "profiles/ParamInfo.h"

#include <cstring>

void TypeLabelNames::SetUnused() {
    SetField(encoderName, "--");
    SetField(defaultOne, "");
    SetField(defaultTwo, "");
    SetField(dynamicName, "--");
    SetField(dynamicDefaultOne, "");
    SetField(dynamicDefaultTwo, "");
}

void TypeLabelNames::SetField(char (&field)[kFieldSize], char const* text) {
    std::memset(field, 0, kFieldSize);
    if (!text) return;
    std::size_t n = ::strnlen(text, kFieldSize - 1);
    std::memcpy(field, text, n);
}
