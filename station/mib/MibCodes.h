#pragma once

// Access codes of a node.
enum MibAccess : int {
    MibNotAccessible = 0,
    MibReadOnly = 1,
    MibWriteOnly = 2,
    MibReadWrite = 3,
    MibReadCreate = 4,
    MibNotificationOnly = 5,
    MibAccessNotUsed = 6,
};

// Type codes of a node.
enum MibType : int {
    MibNull = 0,
    MibSignedInteger = 1,
    MibOctetString = 2,
    MibObjectId = 3,
    MibIpAddress = 4,
    MibCounter = 5,
    MibGauge = 6,
    MibTimeTicks = 7,
    MibOpaque = 8,
    MibNsapAddress = 9,
    MibUnsigned32 = 10,
    MibUnsigned64 = 11,
};
