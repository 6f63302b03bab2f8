#pragma once

// A listed SNMPv3 device whose agent names another engine ID than the one its kept keys were made
// for (the agent was reinstalled or its engine ID reset): the station asks the operator for the
// user's passphrases again and makes keys for the new engine, instead of failing silently.

#include <QString>

// On the GUI thread, when a probe found the device's engine changed. One box per device at a time;
// a box cancelled for an engine ID is not shown again for that engine ID.
void askV3PassphrasesAgain(const QString& address);
