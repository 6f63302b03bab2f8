#pragma once

// A strict reader of BER items over a view of bytes: definite lengths of at most four length bytes,
// every content inside its container. Each read either takes a whole item or leaves the view as it was.

#include <cstdint>
#include <string_view>

struct BerReader {
    std::string_view data;

    bool atEnd() const { return data.empty(); }

    // The next item's tag and content; false when there is none that fits.
    bool next(std::uint8_t& tag, std::string_view& content)
    {
        if (data.size() < 2)
            return false;
        std::size_t n = static_cast<std::uint8_t>(data[1]);
        std::size_t pos = 2;
        if (n & 0x80) {
            const std::size_t count = n & 0x7F;
            if (count == 0 || count > 4 || data.size() - pos < count)
                return false;
            n = 0;
            for (std::size_t i = 0; i < count; ++i)
                n = (n << 8) | static_cast<std::uint8_t>(data[pos++]);
        }
        if (n > data.size() - pos)
            return false;
        tag = static_cast<std::uint8_t>(data[0]);
        content = data.substr(pos, n);
        data.remove_prefix(pos + n);
        return true;
    }

    // The next item when it has the wanted tag (nothing is taken otherwise).
    bool take(std::uint8_t wanted, std::string_view& content)
    {
        BerReader copy = *this;
        std::uint8_t tag = 0;
        if (!copy.next(tag, content) || tag != wanted)
            return false;
        *this = copy;
        return true;
    }

    // An INTEGER item of one to five content bytes whose value lies in [low, high].
    bool integer(std::int64_t low, std::int64_t high, std::int64_t& value)
    {
        BerReader copy = *this;
        std::string_view content;
        if (!copy.take(0x02, content) || content.empty() || content.size() > 5)
            return false;
        std::int64_t v = static_cast<std::int8_t>(content[0]);
        for (std::size_t i = 1; i < content.size(); ++i)
            v = v * 256 + static_cast<std::uint8_t>(content[i]);
        if (v < low || v > high)
            return false;
        value = v;
        *this = copy;
        return true;
    }
};
