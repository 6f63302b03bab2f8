#pragma once

#include "protocol/Usm.h"

#include <QString>
#include <memory>
#include <string>
#include <vector>

class UsmReceiver;

// A user the station takes SNMPv3 notifications from, as the options dialog shows it and
// config/trapUsers.txt keeps it: never a passphrase, only keys localised to one engine each.
// Informs are authenticated against the station's own engine, so every user has keys localised to
// the station's engine ID; traps against their sender's, so a user with a sender's engine ID also
// has keys localised to that one.
struct TrapUser {
    std::string name;
    SecurityLevel level = SecurityLevel::noAuthNoPriv;
    AuthProtocol auth = AuthProtocol::none;
    PrivProtocol priv = PrivProtocol::none;
    std::string senderEngineId; // traps from this engine; empty: informs only
    UsmUser forSender;          // keys for senderEngineId, when it is given
    UsmUser forStation;         // keys for the station's engine ID (its engineId says which)

    // Whether the keys for informs fit the station's engine: a new station engine ID needs the
    // passphrases again.
    bool informsReady(const std::string& stationEngineId) const { return forStation.engineId == stationEngineId; }
};

// Makes a user from what the operator typed; the passphrases are only read. Returns the error for
// the operator ("The passphrases must be at least 8 characters long", ...), empty when it is made.
QString makeTrapUser(const QString& name, const QString& senderEngineId, SecurityLevel level, AuthProtocol auth,
                     const QString& authPassphrase, PrivProtocol priv, const QString& privPassphrase,
                     const std::string& stationEngineId, TrapUser& user);

// The station's trap users and the engine that takes notifications with them.
class TrapUsers {
public:
    static inline const QString fileName = QStringLiteral("config/trapUsers.txt");

    TrapUsers(std::shared_ptr<UsmReceiver> engine, QString path = fileName);

    const std::string& stationEngineId() const;
    const std::shared_ptr<UsmReceiver>& engine() const { return engine_; }
    const std::vector<TrapUser>& users() const { return users_; }

    // Reads the file: none when it is missing; throws std::runtime_error (and keeps no users) when
    // it cannot be read or a line is damaged. A file others may read or write is made the owner's
    // alone (0600) first, and notice() says so.
    void load();
    // What load() did that the operator should know of (the file's mode corrected); empty if nothing.
    const QString& notice() const { return notice_; }
    // The users from now on, for the engine at once, then written to the file (created mode 0600);
    // throws std::runtime_error when it cannot be written: the users stay in force for this run.
    void replace(std::vector<TrapUser> users);

    // The file's content: one CRLF line per user.
    static QByteArray encode(const std::vector<TrapUser>& users);
    // Throws std::runtime_error naming the damaged line.
    static std::vector<TrapUser> decode(const QStringList& lines);

private:
    void apply();

    std::shared_ptr<UsmReceiver> engine_;
    QString path_;
    std::vector<TrapUser> users_;
    QString notice_;
};
