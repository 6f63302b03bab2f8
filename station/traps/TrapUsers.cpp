/*
 * Holds the SNMPv3 trap users and carries them between the entered passphrases, the key file and
 * the receiving engine. makeTrapUser() derives the keys once; from then on users consist of keys,
 * without passphrases. Loading and replacing both set the list and then hand it to the engine
 * through apply(), so the engine's table follows the list. The file's encoder and decoder must
 * agree on the number and order of the fields.
 */
#include "traps/TrapUsers.h"

#include "core/Options.h"
#include "core/PrivateFile.h"
#include "protocol/UsmReceiver.h"
#include "traps/StationEngine.h"

#include <QFile>
#include <QFileInfo>
#include <cctype>
#include <sys/stat.h>
#include <optional>
#include <stdexcept>

// A line of the file: the user name, the security level, the authentication and privacy protocols,
// then the sender's engine ID and the keys localised to it, then the station's engine ID and the
// keys localised to that; names and bytes in hexadecimal, "-" for none, separated by blanks.

namespace {

// decode() compares this with the split line before it indexes a field, so it has to change
// together with the list in encode().
constexpr int fieldCount = 10;

// The dash keeps an empty value visible as a field, so a line splits into the same number of parts
// whatever is absent.
QString hexField(const std::string& bytes)
{
    return bytes.empty() ? QStringLiteral("-") : QString::fromLatin1(QByteArray::fromStdString(bytes).toHex());
}

// Accepts a dash or a non-empty, even run of hex digits, so two blanks in a row make a line
// invalid. The digits are checked because fromHex() would skip foreign characters without an
// error. `bytes` is left alone on failure.
bool readHex(const QString& field, std::string& bytes)
{
    if (field == QLatin1String("-")) {
        bytes.clear();
        return true;
    }
    const QByteArray hex = field.toLatin1();
    if (hex.isEmpty() || hex.size() % 2 != 0)
        return false;
    for (const char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    bytes = QByteArray::fromHex(hex).toStdString();
    return true;
}

// Compares with the names that encode() writes, so reading and writing share one source. The match
// is exact, including case.
std::optional<SecurityLevel> securityLevelByName(const QString& name)
{
    for (SecurityLevel level : {SecurityLevel::noAuthNoPriv, SecurityLevel::authNoPriv, SecurityLevel::authPriv})
        if (name == QLatin1String(securityLevelName(level).data(), qsizetype(securityLevelName(level).size())))
            return level;
    return std::nullopt;
}

QString nameOf(std::string_view name)
{
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// Keys of the lengths the level and protocols give, for an engine ID RFC 3411 allows.
bool keysFit(const UsmUser& user)
{
    // The level decides which keys must exist: a key it does not call for has to be empty, not
    // merely ignored. For authNoPriv the authentication key needs its protocol's full length and
    // the privacy key length 0.
    const bool auth = user.level != SecurityLevel::noAuthNoPriv;
    const bool priv = user.level == SecurityLevel::authPriv;
    return user.engineId.size() >= minEngineIdLength && user.engineId.size() <= maxEngineIdLength &&
        user.authKey.size() == (auth ? authKeyLength(user.auth) : 0) &&
        user.privKey.size() == (priv ? privKeyLength(user.priv) : 0);
}

} // namespace

// Returns an empty text on success, otherwise the message to show. The result is built in a local
// object and moved to `user` at the very end, so a failure leaves the caller's user unchanged.
QString makeTrapUser(const QString& name, const QString& senderEngineId, SecurityLevel level, AuthProtocol auth,
                     const QString& authPassphrase, PrivProtocol priv, const QString& privPassphrase,
                     const std::string& stationEngineId, TrapUser& user)
{
    TrapUser made;
    // Checked before the passphrases are copied, so this early return has no copies to wipe.
    if (!senderEngineId.trimmed().isEmpty() && !StationEngine::parseEngineId(senderEngineId, made.senderEngineId))
        return QStringLiteral("'%1' is no engine ID: give 5 to 32 bytes in hexadecimal, as 0x8000000001020304")
            .arg(senderEngineId);
    const std::string userName = name.toStdString();
    std::string authText = authPassphrase.toStdString();
    std::string privText = privPassphrase.toStdString();
    UsmStatus status = makeUsmUser(userName, level, auth, authText, priv, privText, stationEngineId, made.forStation);
    // SNMPv3 keys are localised to one engine ID, so the same passphrases give different keys for
    // the station and for the sender. The second set is made only when a sender ID was given.
    if (status == UsmStatus::ok && !made.senderEngineId.empty())
        status = makeUsmUser(userName, level, auth, authText, priv, privText, made.senderEngineId, made.forSender);
    // Wiped before the status is examined, so the copies are cleared on failure as well as on
    // success.
    wipeSecret(authText);
    wipeSecret(privText);
    if (status != UsmStatus::ok) {
        const std::string_view text = usmStatusText(status);
        QString message = QString::fromUtf8(text.data(), qsizetype(text.size()));
        message[0] = message[0].toUpper();
        return message;
    }
    made.name = userName;
    made.level = level;
    // Taken from the derived user, so the protocols listed are those its keys were made with.
    made.auth = made.forStation.auth;
    made.priv = made.forStation.priv;
    user = std::move(made);
    return QString();
}

TrapUsers::TrapUsers(std::shared_ptr<UsmReceiver> engine, QString path)
    : engine_(std::move(engine)), path_(std::move(path))
{
}

const std::string& TrapUsers::stationEngineId() const
{
    return engine_->engineId();
}

// Empties the list first, so a missing file means no users and a failed read does not keep the
// earlier ones.
void TrapUsers::load()
{
    users_.clear();
    notice_.clear();
    if (QFileInfo::exists(path_)) {
        // The keys are the owner's alone: a file that others may read (an earlier copy, a restored
        // backup) is corrected before it is read.
        const QByteArray file = QFile::encodeName(path_);
        struct stat st {};
        // The mask 077 covers the group and other permissions: mode 0644 leaves 044 and is
        // corrected, 0600 leaves 0 and passes. A failed correction is reported in the notice and
        // does not stop the reading.
        if (::stat(file.constData(), &st) == 0 && (st.st_mode & 077) != 0) {
            if (::chmod(file.constData(), 0600) == 0)
                notice_ = QStringLiteral("%1 could be read by other users: it is now readable by its owner only").arg(path_);
            else
                notice_ = QStringLiteral("%1 can be read by other users and could not be made private").arg(path_);
        }
        try {
            users_ = decode(Options::readLines(path_));
        } catch (const std::exception& e) {
            // decode() threw before the assignment, so the list is still empty here. Applying it
            // clears the engine's users too, instead of leaving those of an earlier load active.
            apply();
            throw std::runtime_error(
                QStringLiteral("The SNMPv3 trap users cannot be read from %1: %2").arg(path_, QString::fromUtf8(e.what())).toStdString());
        }
    }
    apply();
}

// The engine receives the new list before the file is touched, so the change takes effect whatever
// the file steps do. The folder is prepared before the file is put into it.
void TrapUsers::replace(std::vector<TrapUser> users)
{
    users_ = std::move(users);
    apply();
    makePrivateFolder(QFileInfo(path_).path());
    replaceFile(path_, encode(users_), 0600);
}

// Rebuilds the engine's whole table, with up to two entries for each user. In SNMPv3 a trap is
// secured under the sender's engine ID and an inform under the receiver's, so each needs its own
// localised keys. A user without a sender ID gets no trap entry.
void TrapUsers::apply()
{
    std::vector<UsmUser> usm;
    for (const TrapUser& user : users_) {
        if (!user.senderEngineId.empty())
            usm.push_back(user.forSender);
        if (user.informsReady(engine_->engineId()))
            usm.push_back(user.forStation);
    }
    engine_->setUsers(std::move(usm));
}

// The level and protocols are written once, as both key sets share them. The sender's engine ID is
// stored from the user itself, and decode() copies it back into the sender's key set.
QByteArray TrapUsers::encode(const std::vector<TrapUser>& users)
{
    QByteArray out;
    for (const TrapUser& u : users) {
        const QStringList fields {hexField(u.name),
                                  nameOf(securityLevelName(u.level)),
                                  nameOf(authProtocolName(u.auth)),
                                  nameOf(privProtocolName(u.priv)),
                                  hexField(u.senderEngineId),
                                  hexField(u.forSender.authKey),
                                  hexField(u.forSender.privKey),
                                  hexField(u.forStation.engineId),
                                  hexField(u.forStation.authKey),
                                  hexField(u.forStation.privKey)};
        out += fields.join(QLatin1Char(' ')).toLatin1() + "\r\n";
    }
    return out;
}

// One bad line rejects the whole file, so the caller never gets a partial list.
std::vector<TrapUser> TrapUsers::decode(const QStringList& lines)
{
    std::vector<TrapUser> users;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        const QStringList f = lines[i].split(QLatin1Char(' '));
        TrapUser u;
        // With a wrong field count all three stay empty, and the chain below then stops before it
        // indexes a field.
        const std::optional<SecurityLevel> level = f.size() == fieldCount ? securityLevelByName(f[1]) : std::nullopt;
        const std::optional<AuthProtocol> auth = f.size() == fieldCount ? authProtocolByName(f[2].toStdString()) : std::nullopt;
        const std::optional<PrivProtocol> priv = f.size() == fieldCount ? privProtocolByName(f[3].toStdString()) : std::nullopt;
        bool ok = level && auth && priv && readHex(f[0], u.name) && readHex(f[4], u.senderEngineId) &&
            readHex(f[5], u.forSender.authKey) && readHex(f[6], u.forSender.privKey) &&
            readHex(f[7], u.forStation.engineId) && readHex(f[8], u.forStation.authKey) &&
            readHex(f[9], u.forStation.privKey);
        if (ok) {
            u.level = *level;
            u.auth = *auth;
            u.priv = *priv;
            // The file holds name, level and protocols once; here both key sets get them back. A
            // protocol the level does not use becomes none in the key sets, while the user keeps
            // the one read. This must precede keysFit(), which relies on these values.
            for (UsmUser* k : {&u.forSender, &u.forStation}) {
                k->name = u.name;
                k->level = u.level;
                k->auth = u.level == SecurityLevel::noAuthNoPriv ? AuthProtocol::none : u.auth;
                k->priv = u.level == SecurityLevel::authPriv ? u.priv : PrivProtocol::none;
            }
            u.forSender.engineId = u.senderEngineId;
            // Without a sender ID there is nothing the sender keys could belong to, so both must
            // be dashes in the file.
            const bool senderKeysFit = u.senderEngineId.empty()
                ? u.forSender.authKey.empty() && u.forSender.privKey.empty()
                : keysFit(u.forSender);
            // Drops the name and level just copied in, so an unused sender set is a plain default
            // object.
            if (u.senderEngineId.empty())
                u.forSender = UsmUser();
            ok = !u.name.empty() && u.name.size() <= maxAdminStringLength && keysFit(u.forStation) && senderKeysFit;
        }
        if (!ok)
            throw std::runtime_error(QStringLiteral("line %1 is damaged").arg(i + 1).toStdString());
        users.push_back(std::move(u));
    }
    return users;
}
