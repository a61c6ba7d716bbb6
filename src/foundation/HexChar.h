#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Every byte as two upper-case hex digits, with a blank after every second byte:
// 01 AB 02 gives "01AB 02".
std::string encodeHexChar(void const* data, std::size_t length);
std::string encodeHexChar(std::vector<unsigned char> const& data);

// Reads pairs of hex digits (either case), skipping every other character;
// an unpaired last digit is dropped.
std::vector<unsigned char> decodeHexChar(std::string_view text);
