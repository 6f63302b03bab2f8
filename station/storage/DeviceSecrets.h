#pragma once

// The SNMPv3 security of saved devices: a table SnmpV3Users beside Devices, one row per SNMPv3
// device with its user name, security level, protocols, context name, the agent's engine ID and the
// keys localised to that engine, never a passphrase. Device lists without the table load as before.

#include <QString>
#include <QStringList>

class TDataModule1;

// Creates the table in the database open for writing and writes the kept security of each address
// that has some; returns how many rows were written.
int saveV3Users(TDataModule1& db, const QStringList& addresses);
// Reads the table, when the file has one, into the station's kept security. A row that does not
// hold a consistent user (unknown protocol, keys of the wrong length) is left out and named in
// `problems`. Returns how many users were taken.
int loadV3Users(TDataModule1& db, QStringList& problems);
