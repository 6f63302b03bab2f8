/*
 * Asks the operator for a device's SNMPv3 passphrases and turns them into proposed keys for the
 * engine ID the agent names now. It compares the kept credentials with the engine recorded for
 * port 161, then repeats the box until keys are made or it is cancelled. Two static containers
 * carry state between calls: addresses with a box open, and the engine ID each cancelled box was
 * for.
 */
#include "discovery/V3Rekey.h"

#include "core/Prompts.h"
#include "core/TextBytes.h"
#include "protocol/SnmpV3Devices.h"

#include <map>
#include <set>
#include <string>

void askV3PassphrasesAgain(const QString& address)
{
    static std::set<QString> asking;
    static std::map<QString, std::string> declined; // the engine ID a box was cancelled for
    const std::string host = toBytes(address);
    const std::optional<SnmpV3Credentials> kept = snmpV3::credentials(host);
    const std::optional<EngineTiming> engine = snmpV3::engines().find(host + ":161");
    if (!kept || !engine || engine->namedEngineId() == kept->user.engineId || asking.count(address) ||
        (declined.count(address) && declined[address] == engine->namedEngineId()))
        return;
    // The engine ID the agent names now; keys made for it replace the kept ones only once the agent
    // answers them authenticated.
    const std::string named = engine->namedEngineId();
    // Set before the box opens and erased after the loop, so a second call for this address
    // meanwhile returns early.
    asking.insert(address);
    const UsmUser& user = kept->user;
    const bool privacy = user.level == SecurityLevel::authPriv;
    const QString text = QStringLiteral("The SNMPv3 engine ID of %1 has changed. Type the passphrases of the user "
                                        "\"%2\" again to make its keys for the new engine.")
                             .arg(address, fromBytes(user.name));
    for (;;) {
        const std::optional<Prompts::Passphrases> typed = prompts().passphrases(text, privacy);
        if (!typed) {
            // Stored per engine ID, so a later change to another ID asks again.
            declined[address] = named;
            break;
        }
        UsmUser renewed;
        const SecretString authPassphrase = toBytes(typed->first);
        const SecretString privPassphrase = toBytes(typed->second);
        const UsmStatus made =
            makeUsmUser(user.name, user.level, user.auth, authPassphrase, user.priv, privPassphrase, named, renewed);
        if (made == UsmStatus::ok) {
            snmpV3::proposeCredentials(host, renewed);
            declined.erase(address);
            break;
        }
        prompts().information(QString::fromStdString(std::string(usmStatusText(made))));
    }
    asking.erase(address);
}
