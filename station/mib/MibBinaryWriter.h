#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What a definition says beyond its name, OID, access and type (see MibNode).
struct MibDetails {
    int kind = 0;
    int status = 0;
    int base = 0;
    int fixedSize = -1;
    bool impliedIndex = false;
    std::string syntax;
    std::string units;
    std::string hint;
    std::string augments;
    std::vector<std::string> index;
    std::vector<std::pair<int64_t, std::string>> enums;
};

// Writes definitions in the serialised ".bin" layout (see MibBinary.h). Plain C++ without Qt,
// so the MIB parser process can use it too.
class MibBinaryWriter {
public:
    MibBinaryWriter();
    void add(std::string_view module, std::string_view name, const uint32_t* arcs, size_t arcCount, int access,
             int type, std::string_view description, const MibDetails& details);
    // The finished data; the writer is spent afterwards.
    std::string finish();

    static constexpr char magic[8] = {'V', 'I', 'R', 'E', 'O', 'M', 'I', 'B'};
    // Version 2 added the details; version 1 files are still read.
    static constexpr uint32_t version = 2;
    static constexpr uint32_t maxArcs = 128;  // the SNMP limit on sub-identifiers

private:
    void putU32(uint32_t v);
    void putText(std::string_view text);

    std::string out_;
    uint32_t count_ = 0;
};
