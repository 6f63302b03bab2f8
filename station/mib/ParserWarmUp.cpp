#include "mib/ParserWarmUp.h"

#include "mib/MibBinaryWriter.h"
#include "mib/SmiModuleReader.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The shapes most MIB modules are made of: module identity, a textual convention, a scalar, a
// table with a row and columns of the application types, a notification and conformance.
// Its imports are not found (the warm-up has no import path), which costs nothing here.
constexpr char warmUpModule[] = R"(VIREO-WARM-UP-MIB DEFINITIONS ::= BEGIN
IMPORTS
    MODULE-IDENTITY, OBJECT-TYPE, NOTIFICATION-TYPE, Integer32, Counter32, Gauge32,
    TimeTicks, IpAddress, enterprises FROM SNMPv2-SMI
    TEXTUAL-CONVENTION, DisplayString FROM SNMPv2-TC
    MODULE-COMPLIANCE, OBJECT-GROUP FROM SNMPv2-CONF;

warmUpMib MODULE-IDENTITY
    LAST-UPDATED "202612150000Z"
    ORGANIZATION "Vireo NMS"
    CONTACT-INFO "none"
    DESCRIPTION "Parsed once by each MIB parser process before its first request."
    REVISION "202612150000Z"
    DESCRIPTION "First version."
    ::= { enterprises 99999 }

WarmUpStatus ::= TEXTUAL-CONVENTION
    STATUS current
    DESCRIPTION "A status."
    SYNTAX INTEGER { up(1), down(2), testing(3) }

warmUpObjects OBJECT IDENTIFIER ::= { warmUpMib 1 }

warmUpName OBJECT-TYPE
    SYNTAX DisplayString (SIZE (0..255))
    MAX-ACCESS read-write
    STATUS current
    DESCRIPTION "A name."
    ::= { warmUpObjects 1 }

warmUpTable OBJECT-TYPE
    SYNTAX SEQUENCE OF WarmUpEntry
    MAX-ACCESS not-accessible
    STATUS current
    DESCRIPTION "A table."
    ::= { warmUpObjects 2 }

warmUpEntry OBJECT-TYPE
    SYNTAX WarmUpEntry
    MAX-ACCESS not-accessible
    STATUS current
    DESCRIPTION "A row."
    INDEX { warmUpIndex }
    ::= { warmUpTable 1 }

WarmUpEntry ::= SEQUENCE {
    warmUpIndex Integer32, warmUpState WarmUpStatus, warmUpCount Counter32,
    warmUpLevel Gauge32, warmUpTime TimeTicks, warmUpAddress IpAddress
}

warmUpIndex OBJECT-TYPE
    SYNTAX Integer32 (1..2147483647)
    MAX-ACCESS read-only
    STATUS current
    DESCRIPTION "The index."
    ::= { warmUpEntry 1 }

warmUpState OBJECT-TYPE
    SYNTAX WarmUpStatus
    MAX-ACCESS read-create
    STATUS current
    DESCRIPTION "The status."
    DEFVAL { up }
    ::= { warmUpEntry 2 }

warmUpCount OBJECT-TYPE
    SYNTAX Counter32
    UNITS "packets"
    MAX-ACCESS read-only
    STATUS current
    DESCRIPTION "A count."
    ::= { warmUpEntry 3 }

warmUpLevel OBJECT-TYPE
    SYNTAX Gauge32
    MAX-ACCESS read-only
    STATUS current
    DESCRIPTION "A level."
    ::= { warmUpEntry 4 }

warmUpTime OBJECT-TYPE
    SYNTAX TimeTicks
    MAX-ACCESS read-only
    STATUS current
    DESCRIPTION "A time."
    ::= { warmUpEntry 5 }

warmUpAddress OBJECT-TYPE
    SYNTAX IpAddress
    MAX-ACCESS read-only
    STATUS current
    DESCRIPTION "An address."
    ::= { warmUpEntry 6 }

warmUpEvent NOTIFICATION-TYPE
    OBJECTS { warmUpState }
    STATUS current
    DESCRIPTION "An event."
    ::= { warmUpMib 2 }

warmUpGroup OBJECT-GROUP
    OBJECTS { warmUpName, warmUpIndex, warmUpState, warmUpCount, warmUpLevel, warmUpTime,
              warmUpAddress }
    STATUS current
    DESCRIPTION "The objects."
    ::= { warmUpMib 3 }

warmUpCompliance MODULE-COMPLIANCE
    STATUS current
    DESCRIPTION "The compliance."
    MODULE MANDATORY-GROUPS { warmUpGroup }
    ::= { warmUpMib 4 }
END
)";

// More than the six standard modules need (about 550 KB of heap); larger sets grow it as usual.
constexpr size_t heapReserve = size_t(2) << 20;

// Maps the heap a parse will use now and keeps it: the parser process touches fresh pages one
// at a time otherwise, and each first touch is a page fault.
void reserveHeap()
{
    // Blocks up to 8 MB come from the heap, and freed memory stays with the process.
    mallopt(M_MMAP_THRESHOLD, 8 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    char* block = static_cast<char*>(std::malloc(heapReserve));
    if (!block)
        return;
    const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (uintptr_t(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(block) + heapReserve) & ~(page - 1);
    // One call maps them all; kernels before 5.14 lack it, and the pages are touched instead.
    if (end > begin && ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) != 0)
        for (uintptr_t p = begin; p < end; p += page)
            *reinterpret_cast<volatile char*>(p) = 0;
    std::free(block);
}

// Parses the warm-up module through a memory file; nothing of it outlives the reader.
void parseWarmUpModule()
{
    const int fd = ::memfd_create("vireo-mib-warm-up", MFD_CLOEXEC);
    if (fd < 0)
        return;
    const char* data = warmUpModule;
    size_t left = sizeof warmUpModule - 1;
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n <= 0) {
            ::close(fd);
            return;
        }
        data += n;
        left -= size_t(n);
    }
    {
        SmiModuleReader reader("");
        MibBinaryWriter writer;
        std::string reason;
        reader.read("/proc/self/fd/" + std::to_string(fd), writer, reason);
        writer.finish();
    }
    ::close(fd);
}

}  // namespace

void warmUpParser(int requests)
{
    reserveHeap();
    pollfd waiting{requests, POLLIN, 0};
    if (::poll(&waiting, 1, 0) == 0)
        parseWarmUpModule();
}
