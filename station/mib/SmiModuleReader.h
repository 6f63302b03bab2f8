#pragma once

#include "mib/MibBinaryWriter.h"

#include <set>
#include <string>

// Reads MIB module files with libsmi and writes their definitions in the serialised form.
// libsmi keeps one global state, is not thread-safe and crashes on some malformed modules, so
// this runs only inside the MIB parser process (MibParserProcess), one reader at a time, each
// starting libsmi afresh. Plain C++ without Qt: the process is forked from a threaded program.
class SmiModuleReader {
public:
    // Imported modules are looked up in these folders (a colon-separated list), in order.
    explicit SmiModuleReader(const std::string& importPath);
    ~SmiModuleReader();
    SmiModuleReader(const SmiModuleReader&) = delete;
    SmiModuleReader& operator=(const SmiModuleReader&) = delete;

    // Parses the module file (an absolute path) and the modules it imports, and writes the
    // definitions of every module this reader had not loaded before, module by module in load
    // order. False, with libsmi's reason, when the file is not a usable module.
    bool read(const std::string& file, MibBinaryWriter& out, std::string& reason);

private:
    void collectNewModules(MibBinaryWriter& out);
    std::set<std::string> collected_;
};
