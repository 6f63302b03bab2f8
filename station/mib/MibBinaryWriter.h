#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Writes definitions in the serialised ".bin" layout (see MibBinary.h). Plain C++ without Qt,
// so the MIB parser process can use it too.
class MibBinaryWriter {
public:
    MibBinaryWriter();
    void add(std::string_view module, std::string_view name, const uint32_t* arcs, size_t arcCount, int access,
             int type, std::string_view description);
    // The finished data; the writer is spent afterwards.
    std::string finish();

    static constexpr char magic[8] = {'V', 'I', 'R', 'E', 'O', 'M', 'I', 'B'};
    static constexpr uint32_t version = 1;
    static constexpr uint32_t maxArcs = 128;  // the SNMP limit on sub-identifiers

private:
    void putU32(uint32_t v);
    void putText(std::string_view text);

    std::string out_;
    uint32_t count_ = 0;
};
