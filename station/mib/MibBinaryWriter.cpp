/*
 * Builds the serialised MIB data in one growing string. The constructor writes the header with a
 * placeholder count, each add appends one definition, and finish fills in the count and hands the
 * string over. The order of writes in add is the file format, so changing it also means changing
 * the reader and the version.
 */
#include "mib/MibBinaryWriter.h"

namespace {
// The count follows 8 bytes of magic and 4 of version, at offset 12.
constexpr size_t countOffset = sizeof MibBinaryWriter::magic + 4;
}

MibBinaryWriter::MibBinaryWriter()
{
    out_.append(magic, sizeof magic);
    putU32(version);
    putU32(0);  // the count, filled in by finish
}

void MibBinaryWriter::putU32(uint32_t v)
{
    const char bytes[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
    out_.append(bytes, 4);
}

void MibBinaryWriter::putText(std::string_view text)
{
    putU32(uint32_t(text.size()));
    out_.append(text);
}

void MibBinaryWriter::add(std::string_view module, std::string_view name, const uint32_t* arcs, size_t arcCount,
                          int access, int type, std::string_view description, const MibDetails& details)
{
    putText(module);
    putText(name);
    putU32(uint32_t(arcCount));
    for (size_t i = 0; i < arcCount; ++i)
        putU32(arcs[i]);
    out_.push_back(char(access));
    out_.push_back(char(type));
    putText(description);
    out_.push_back(char(details.kind));
    out_.push_back(char(details.status));
    out_.push_back(char(details.base));
    out_.push_back(char(details.impliedIndex ? 1 : 0));
    // A size of -1 becomes 0xFFFFFFFF, the mark for none.
    putU32(uint32_t(details.fixedSize));
    putText(details.syntax);
    putText(details.units);
    putText(details.hint);
    putText(details.augments);
    putU32(uint32_t(details.index.size()));
    for (const std::string& name : details.index)
        putText(name);
    putU32(uint32_t(details.enums.size()));
    for (const auto& [value, name] : details.enums) {
        // Low half first: -2 is written as 0xFFFFFFFE, then 0xFFFFFFFF.
        putU32(uint32_t(uint64_t(value) & 0xFFFFFFFFu));
        putU32(uint32_t(uint64_t(value) >> 32));
        putText(name);
    }
    ++count_;
}

std::string MibBinaryWriter::finish()
{
    for (size_t i = 0; i < 4; ++i)
        out_[countOffset + i] = char((count_ >> (8 * i)) & 0xFF);
    // Moves the buffer out, so neither add nor finish may be called afterwards.
    return std::move(out_);
}
