#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

class TrapObject;

// A listed trap in the compact form that the trap list keeps and the trap journal stores: the
// length of the rest, then the TrapObject's numbers as variable-length integers and its texts
// as UTF-8 with their lengths (about a hundred bytes for a trap with one binding, where the
// TrapObject and its texts take well over a kilobyte). Records follow each other without gaps.
namespace trapRecord {

// Appends the record of `trap` to `out`.
void append(std::string& out, const TrapObject& trap);

// The size of the whole, well-formed record at the start of `data`, or 0 when it is cut short or
// malformed (a journal written by something else, a damaged file).
std::size_t check(std::string_view data);

// The size of a record that check() accepted.
std::size_t size(const char* record);

// The trap of a record that check() accepted.
TrapObject read(const char* record);

// The text the trap list shows in `column` for the record: the agent address, the trap code
// text, the first binding as "name: value", the arrival time.
QString cellText(const char* record, int column);

} // namespace trapRecord
