/*
 * Works out which IPv4 addresses a scan visits and checks the bytes and masks typed for it. A seed
 * and mask pass through maskHostCount, and subnetworkRange turns an accepted pair into a first and
 * last address. AddressWalk steps between two ends, and walkAddresses drives it with callbacks.
 * The walk steps bytes two to four through 1..254, while findToIP counts in plain binary, so the
 * two kinds of step are not interchangeable.
 */
#include "discovery/IPAddressing.h"

#include "core/IntConvert.h"

#include <QString>

#include <limits>

IPQuad addressAfter(const IPQuad& x)
{
    IPQuad r = x;
    for (int i = 3; i >= 1; --i) {
        if (r[i] < 254) {
            ++r[i];
            return r;
        }
        r[i] = 1;
    }
    if (r[0] < 254)
        ++r[0];
    return r;
}

static std::int64_t orderKey(const IPQuad& x)
{
    return static_cast<std::int64_t>(x[0]) * 1000000000 + static_cast<std::int64_t>(x[1]) * 1000000
        + static_cast<std::int64_t>(x[2]) * 1000 + x[3];
}

bool addressGreater(const IPQuad& x, const IPQuad& y)
{
    return orderKey(x) > orderKey(y);
}

std::int64_t addressSpan(const IPQuad& last, const IPQuad& first)
{
    std::int64_t n = static_cast<std::int64_t>(last[0] - first[0]) * 16646144
        + static_cast<std::int64_t>(last[1] - first[1]) * 65024 + static_cast<std::int64_t>(last[2] - first[2]) * 254
        + (last[3] - first[3]);
    if (addressGreater(first, last))
        n = -n;
    return n + 1;
}

IPQuad findToIP(const IPQuad& network, std::int64_t count)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | (static_cast<std::uint32_t>(network[i]) & 0xFF);
    v += static_cast<std::uint32_t>(count);
    return IPQuad {static_cast<std::int32_t>(v >> 24), static_cast<std::int32_t>((v >> 16) & 0xFF),
                   static_cast<std::int32_t>((v >> 8) & 0xFF), static_cast<std::int32_t>(v & 0xFF)};
}

IPQuad networkAddress(const IPQuad& seed, const IPQuad& mask)
{
    return IPQuad {seed[0] & mask[0], seed[1] & mask[1], seed[2] & mask[2], seed[3] & mask[3]};
}

// Host bits left below a mask byte value: 192 leaves 6, 254 leaves 1; nothing for other values.
static std::optional<int> zeroBitsOf(std::int32_t byte)
{
    switch (byte) {
    case 128: return 7;
    case 192: return 6;
    case 224: return 5;
    case 240: return 4;
    case 248: return 3;
    case 252: return 2;
    case 254: return 1;
    default: return std::nullopt;
    }
}

std::optional<std::int64_t> maskHostCount(const IPQuad& mask)
{
    if (mask[0] != 255)
        return std::nullopt;
    auto count = [](int zeroBits) { return (std::int64_t {1} << zeroBits) - 2; };
    // The second byte: 128 would give a class-A-sized network, refused like 0.
    if (mask[1] != 255) {
        if (mask[1] == 128)
            return std::nullopt;
        const auto bits = zeroBitsOf(mask[1]);
        return bits ? std::optional(count(*bits + 16)) : std::nullopt;
    }
    if (mask[2] != 255) {
        if (mask[2] == 0)
            return count(16);
        const auto bits = zeroBitsOf(mask[2]);
        return bits ? std::optional(count(*bits + 8)) : std::nullopt;
    }
    if (mask[3] == 0)
        return count(8);
    // 255.255.255.254 and .255 leave no host.
    if (mask[3] == 254)
        return std::nullopt;
    const auto bits = zeroBitsOf(mask[3]);
    return bits ? std::optional(count(*bits)) : std::nullopt;
}

AddressWalk::AddressWalk(const IPQuad& first, const IPQuad& last)
    : current_(addressGreater(first, last) ? last : first)
    , to_(addressGreater(first, last) ? first : last)
{
}

std::optional<IPQuad> AddressWalk::next()
{
    if (ended_)
        return std::nullopt;
    const IPQuad endOfAddressSpace {254, 254, 254, 254};
    const IPQuad probed = current_;
    current_ = addressAfter(current_);
    ended_ = probed == to_ || addressGreater(current_, to_) || probed == endOfAddressSpace;
    return probed;
}

void walkAddresses(const IPQuad& first, const IPQuad& last, const std::function<void(const IPQuad&, int count)>& probe,
                   const std::function<bool()>& stop)
{
    AddressWalk walk(first, last);
    int count = 0;
    while (const auto address = walk.next()) {
        if (count < std::numeric_limits<int>::max())
            ++count;
        probe(*address, count);
        if (stop())
            return;
    }
}

std::optional<std::pair<IPQuad, IPQuad>> subnetworkRange(const IPQuad& seed, const IPQuad& mask)
{
    const auto hosts = maskHostCount(mask);
    if (!hosts)
        return std::nullopt;
    const IPQuad network = networkAddress(seed, mask);
    return std::pair(addressAfter(network), findToIP(network, *hosts));
}

std::string addressText(const IPQuad& x)
{
    return std::to_string(x[0]) + '.' + std::to_string(x[1]) + '.' + std::to_string(x[2]) + '.' + std::to_string(x[3]);
}

std::optional<IPQuad> parseAddress(const std::string& text)
{
    IPQuad r {};
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t end = i < 3 ? text.find('.', pos) : text.size();
        // The last part runs to the end of the text, so a fifth part fails here by length or below
        // on its dot. Three digits keep v at 999 or less.
        if (end == std::string::npos || end == pos || end - pos > 3)
            return std::nullopt;
        int v = 0;
        for (std::size_t k = pos; k < end; ++k) {
            if (text[k] < '0' || text[k] > '9')
                return std::nullopt;
            v = v * 10 + (text[k] - '0');
        }
        r[i] = v;
        pos = end + 1;
    }
    return r;
}

MaskEditVerdict maskEditVerdict(int edit, int value, const std::string& secondMaskText, const std::string& thirdMaskText)
{
    // 254 is left out because the fourth byte refuses it, in step with maskHostCount; the second
    // and third bytes test for it separately.
    const bool finer = value == 128 || value == 192 || value == 224 || value == 240 || value == 248 || value == 252;
    MaskEditVerdict v;
    switch (edit) {
    case 0:
        v.accepted = value == 255;
        break;
    case 1:
        if (value == 255) {
            v.accepted = true;
        } else if (value != 128 && (finer || value == 254)) {
            v.accepted = true;
            v.zeroThird = v.zeroFourth = true;
        }
        break;
    case 2:
        if (value == 0) {
            v.accepted = v.zeroFourth = true;
        } else if ((finer || value == 254 || value == 255) && secondMaskText == "255") {
            v.accepted = true;
            v.zeroFourth = value != 255;
        }
        break;
    case 3:
        v.accepted = value == 0 || (finer && thirdMaskText == "255");
        break;
    }
    return v;
}

std::optional<std::string> addressByteProblem(const std::string& text, bool fourthByte, const std::string& otherRangeText)
{
    if (text.empty())
        return std::nullopt;
    int value = 0;
    if (!tryStrToInt(QString::fromStdString(text), value))
        return text + " is not a number.";
    if (fourthByte) {
        if (value < 1 || value > 254)
            return text + " is not between 1 and 254.";
    } else if (value < 0 || value > 254) {
        return text + " is not between " + otherRangeText + ".";
    }
    return std::nullopt;
}
