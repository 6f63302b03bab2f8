#pragma once

// Byte strings written as hexadecimal text in tests: hexBytes("30 26 02 01") and back.

#include <string>

namespace vireo::test {

// Pairs of hexadecimal digits; spaces are ignored.
std::string hexBytes(const std::string& hex);
// Upper-case pairs separated by single spaces.
std::string toHex(const std::string& bytes);

} // namespace vireo::test
