/*
 * Turns spaced hexadecimal text into raw bytes and back, so that the text toHex gives can be fed
 * to hexBytes again.
 */
#include "support/HexBytes.h"

#include <stdexcept>

namespace vireo::test {

namespace {
int digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    throw std::invalid_argument(std::string("not a hexadecimal digit: ") + c);
}
} // namespace

std::string hexBytes(const std::string& hex)
{
    std::string out;
    // -1 means that no digit is pending; otherwise this is the first digit of a pair, so "3 0"
    // also gives the byte 0x30.
    int high = -1;
    for (char c : hex) {
        if (c == ' ' || c == '\n')
            continue;
        if (high < 0) {
            high = digit(c);
        } else {
            out.push_back(static_cast<char>(high * 16 + digit(c)));
            high = -1;
        }
    }
    if (high >= 0)
        throw std::invalid_argument("odd number of hexadecimal digits");
    return out;
}

std::string toHex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned so that b >> 4 stays within 0 to 15; a negative char would index before the
    // table.
    for (unsigned char b : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

} // namespace vireo::test
