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

// What a node defines, as libsmi tells its kinds apart.
enum MibKind : int {
    MibKindUnknown = 0,
    MibKindNode = 1,          // an OID assignment or module identity: a branch
    MibKindScalar = 2,
    MibKindTable = 3,
    MibKindRow = 4,
    MibKindColumn = 5,
    MibKindNotification = 6,
    MibKindGroup = 7,
    MibKindCompliance = 8,
    MibKindCapabilities = 9,
};

// The STATUS clause.
enum MibStatus : int {
    MibStatusUnknown = 0,
    MibStatusCurrent = 1,
    MibStatusDeprecated = 2,
    MibStatusMandatory = 3,
    MibStatusOptional = 4,
    MibStatusObsolete = 5,
};

// The base type of a node's syntax, which decides how its values and index arcs read.
enum MibBase : int {
    MibBaseNone = 0,
    MibBaseInteger32 = 1,
    MibBaseOctets = 2,
    MibBaseOid = 3,
    MibBaseUnsigned32 = 4,
    MibBaseInteger64 = 5,
    MibBaseUnsigned64 = 6,
    MibBaseFloat = 7,
    MibBaseEnum = 8,
    MibBaseBits = 9,
};
