// The records of one journal row, as a damaged or foreign file may hold them: every record the
// check accepts is read whole and shown column by column, and reading it must stay within it.
#include "traps/TrapObject.h"
#include "traps/TrapRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const std::size_t n = trapRecord::check(rest);
        if (n == 0)
            break;
        // A copy of exactly the record, so any read past it is caught.
        auto record = std::make_unique<char[]>(n);
        std::memcpy(record.get(), rest.data(), n);
        if (trapRecord::size(record.get()) != n)
            __builtin_trap();
        const TrapObject trap = trapRecord::read(record.get());
        if (trap.mibOID.size() != trap.mibValue.size())
            __builtin_trap();
        for (int column = 0; column < 4; ++column)
            (void)trapRecord::cellText(record.get(), column);
        rest.remove_prefix(n);
    }
    return 0;
}
