/*
 * Copies SNMPv3 credentials between the station's in-memory store, reached through the snmpV3
 * functions, and the SnmpV3Users table. Saving uses the connection and transaction its caller has
 * opened and leaves the commit to that caller. Loading checks each row for a level, protocols, key
 * lengths and engine ID that fit together before handing it to the store; a rejected row only adds
 * a line to the problem list, while a database failure leaves as an exception. Keys and engine IDs
 * travel as blobs, the other columns as text.
 */
#include "storage/DeviceSecrets.h"

#include "core/TextBytes.h"
#include "protocol/SnmpV3Devices.h"
#include "storage/TDataModule1.h"

#include <QByteArray>
#include <QSqlRecord>
#include <QVariant>

namespace {

// A QByteArray is bound as a blob, and the explicit size keeps zero bytes inside a key or engine
// ID.
QByteArray bytes(const std::string& s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

std::string recordBytes(const QSqlRecord& r, const QString& column)
{
    // Unlike recordText, a missing column does not throw here: it reads as empty, like NULL, and
    // the length checks in credentialsOf then reject it where the level needs the value.
    const QByteArray b = r.value(column).toByteArray();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

QString nameText(std::string_view name)
{
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

std::optional<SecurityLevel> levelByName(const QString& name)
{
    // Compares with the same names saveV3Users writes, so the match is exact and case-sensitive.
    for (SecurityLevel l : {SecurityLevel::noAuthNoPriv, SecurityLevel::authNoPriv, SecurityLevel::authPriv})
        if (name == nameText(securityLevelName(l)))
            return l;
    return std::nullopt;
}

// The user of a row, or why it is none.
std::optional<SnmpV3Credentials> credentialsOf(const QSqlRecord& r, QString& problem)
{
    SnmpV3Credentials c;
    UsmUser& u = c.user;
    u.name = toBytes(recordText(r, QStringLiteral("userName")));
    c.contextName = toBytes(recordText(r, QStringLiteral("contextName")));
    u.engineId = recordBytes(r, QStringLiteral("engineId"));
    u.authKey = recordBytes(r, QStringLiteral("authKey"));
    u.privKey = recordBytes(r, QStringLiteral("privKey"));
    const auto level = levelByName(recordText(r, QStringLiteral("securityLevel")));
    const auto auth = authProtocolByName(toBytes(recordText(r, QStringLiteral("authProtocol"))));
    const auto priv = privProtocolByName(toBytes(recordText(r, QStringLiteral("privProtocol"))));
    // All three names must be known even if the level ignores a protocol: a noAuthNoPriv row with
    // an unknown privProtocol is still left out. The user name limit counts bytes, not characters.
    if (u.name.empty() || u.name.size() > 32 || !level || !auth || !priv) {
        problem = QStringLiteral("an unknown user, security level or protocol");
        return std::nullopt;
    }
    u.level = *level;
    // The level decides which protocols count. An authNoPriv row that names a privacy protocol
    // ends up with PrivProtocol::none.
    u.auth = *level == SecurityLevel::noAuthNoPriv ? AuthProtocol::none : *auth;
    u.priv = *level == SecurityLevel::authPriv ? *priv : PrivProtocol::none;
    const bool authOk = u.level == SecurityLevel::noAuthNoPriv ||
                        (u.auth != AuthProtocol::none && u.authKey.size() == authKeyLength(u.auth));
    const bool privOk = u.level != SecurityLevel::authPriv ||
                        (u.priv != PrivProtocol::none && u.privKey.size() == privKeyLength(u.priv));
    // Localised keys are tied to an engine ID, so 5 to 32 bytes are required once the level
    // authenticates: 4 bytes fail, 5 pass. A noAuthNoPriv row may have an empty one.
    if (!authOk || !privOk || (u.level != SecurityLevel::noAuthNoPriv && (u.engineId.size() < 5 || u.engineId.size() > 32))) {
        problem = QStringLiteral("keys or an engine ID that do not fit its protocols");
        return std::nullopt;
    }
    // Key bytes the level does not use were not checked above, so they are dropped rather than
    // passed on.
    if (u.level == SecurityLevel::noAuthNoPriv)
        u.authKey.clear();
    if (u.level != SecurityLevel::authPriv)
        u.privKey.clear();
    return c;
}

} // namespace

int saveV3Users(TDataModule1& db, const QStringList& addresses)
{
    // Fails when the table exists already, so the database must be a fresh one.
    db.execute(QStringLiteral(
        "CREATE TABLE SnmpV3Users (IPstring TEXT(50), userName TEXT(32), securityLevel TEXT(16), "
        "authProtocol TEXT(16), privProtocol TEXT(16), contextName TEXT(32), engineId BLOB, authKey BLOB, "
        "privKey BLOB, PRIMARY KEY (IPstring) )"));
    int written = 0;
    for (const QString& address : addresses) {
        // An address without kept credentials gets no row and is not counted. One listed twice
        // breaks the primary key and throws.
        const std::optional<SnmpV3Credentials> c = snmpV3::credentials(toBytes(address));
        if (!c)
            continue;
        const UsmUser& u = c->user;
        db.execute(QStringLiteral("INSERT INTO SnmpV3Users (IPstring, userName, securityLevel, authProtocol, "
                                  "privProtocol, contextName, engineId, authKey, privKey) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {textParameter(address), textParameter(fromBytes(u.name)), nameText(securityLevelName(u.level)),
                    nameText(authProtocolName(u.auth)), nameText(privProtocolName(u.priv)),
                    textParameter(fromBytes(c->contextName)), bytes(u.engineId), bytes(u.authKey), bytes(u.privKey)});
        ++written;
    }
    return written;
}

int loadV3Users(TDataModule1& db, QStringList& problems)
{
    bool present = false;
    // Selecting from an absent table would throw, so its presence is looked up first; without it
    // the store stays untouched.
    db.select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'SnmpV3Users'"),
              [&present](const QSqlRecord&) { present = true; });
    if (!present)
        return 0;
    int taken = 0;
    db.select(QStringLiteral("SELECT * FROM SnmpV3Users"), [&](const QSqlRecord& r) {
        const QString address = recordText(r, QStringLiteral("IPstring"));
        QString problem;
        if (const std::optional<SnmpV3Credentials> c = credentialsOf(r, problem)) {
            // Takes effect at once: if a later row makes the select throw, the users set so far
            // remain.
            snmpV3::setCredentials(toBytes(address), *c);
            ++taken;
        } else {
            problems << QStringLiteral("%1: %2").arg(address, problem);
        }
    });
    return taken;
}
