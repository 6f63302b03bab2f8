#pragma once

// The checks a scan window makes before it starts: a range given in the right order, and no other
// scan of the station under way.

#include "discovery/IPAddressing.h"

#include <QString>
#include <optional>

class ScanWindow;

// The box text for a range whose first address comes after its last.
QString reversedRangeText(const IPQuad& first, const IPQuad& last);
// Why `starting` cannot start while another scan window of the station scans; nothing when none does.
std::optional<QString> otherScanRunning(const ScanWindow* starting);
