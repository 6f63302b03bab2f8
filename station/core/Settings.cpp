/*
 * Holds the four shared settings, which start at their default values.
 */
#include "core/Settings.h"

std::atomic<int> pollingInterval{defaultPollingInterval};
std::atomic<int> SNMPtimeout{defaultSNMPtimeout};
std::atomic<int> ICMPtimeout{defaultICMPtimeout};
std::atomic<int> graphInterval{defaultGraphInterval};
