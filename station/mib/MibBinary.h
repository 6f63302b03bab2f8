#pragma once

#include "mib/MibNode.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <vector>

// The serialised form of loaded MIB modules (".bin" files): the definitions of the modules in
// load order, so that reading it back gives the same nodes as loading the modules themselves.
//
// Layout, little-endian: "VIREOMIB", version (u32, 1 or 2), definition count (u32); per definition
// module, name (u32 length + UTF-8 bytes each), arc count (u32, 1..128), arcs (u32 each),
// access (u8), type (u8), description (u32 length + UTF-8 bytes). Version 2 adds per definition:
// kind, status, base (u8 each), IMPLIED index (u8, 0 or 1), fixed size (u32, all ones for none),
// syntax, units, display hint, augmented row (texts), index count (u32) and index object names,
// enumeration count (u32) and per named number its value (i64) and name. Version 1 files read
// without these details; the station writes version 2.
namespace MibBinary {

// True when the data begins like a serialised file.
bool hasMagic(QByteArrayView head);

QByteArray serialise(const std::vector<MibNode>& definitions);

// Appends the definitions held in the data to `out`; throws MibError giving the reason on
// anything but a complete, well-formed file (nothing is appended then).
void deserialise(QByteArrayView data, std::vector<MibNode>& out);

// Reads a ".bin" file; errors name the file.
void readFile(const QString& path, std::vector<MibNode>& out);
// Writes a ".bin" file in one step (a failed write leaves an earlier file as it was).
void writeFile(const QString& path, const std::vector<MibNode>& definitions);

}  // namespace MibBinary
