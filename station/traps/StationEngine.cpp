/*
 * Keeps the identity of the station's SNMP engine across runs. start reads the stored ID and boots
 * and counts this start, or makes a new ID when the file is missing or damaged, then writes the
 * result back; read and write failures are gathered in the state's error text. parseEngineId and
 * engineIdText convert between hexadecimal text and bytes, for the file as well.
 */
#include "traps/StationEngine.h"

#include "core/Options.h"
#include "core/PrivateFile.h"
#include "protocol/SnmpV3Message.h"
#include "protocol/UsmReceiver.h"

#include <QDir>
#include <QFileInfo>
#include <exception>

namespace StationEngine {

namespace {
constexpr std::int32_t latchedBoots = 2147483647;
} // namespace

QString engineIdText(const std::string& engineId)
{
    return QStringLiteral("0x") + QString::fromLatin1(QByteArray::fromStdString(engineId).toHex());
}

bool parseEngineId(const QString& text, std::string& engineId)
{
    QString hex = text.trimmed();
    if (hex.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        hex = hex.mid(2);
    if (hex.size() % 2 != 0 || hex.size() < 2 * int(minEngineIdLength) || hex.size() > 2 * int(maxEngineIdLength))
        return false;
    for (const QChar c : hex)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))))
            return false;
    // fromHex skips characters that are not hexadecimal digits, so the loop above has to refuse
    // them first. engineId is written only here and stays untouched when the result is false.
    engineId = QByteArray::fromHex(hex.toLatin1()).toStdString();
    return true;
}

State start(const QString& path)
{
    State state;
    if (QFileInfo::exists(path)) {
        try {
            const QStringList lines = Options::readLines(path);
            bool ok = false;
            const int boots = lines.value(1).toInt(&ok);
            // value() gives an empty text for a missing line, so an empty or cut-off file fails
            // here too.
            if (!parseEngineId(lines.value(0), state.engineId) || !ok || boots < 1)
                throw std::runtime_error("it holds no engine ID and boots");
            // A stored 7 becomes 8; adding one to the latched maximum would overflow the 32-bit
            // number.
            state.boots = boots == latchedBoots ? boots : boots + 1;
        } catch (const std::exception& e) {
            state.error = QStringLiteral("The station's SNMP engine file %1 cannot be read (%2). A new engine ID is made: "
                                         "SNMPv3 senders of informs discover it again, and trap users whose informs "
                                         "were keyed to the old one need their passphrases again.")
                              .arg(path, QString::fromUtf8(e.what()));
            // The ID may have parsed although the boots did not; clearing it makes the block below
            // start afresh with boots 1.
            state.engineId.clear();
        }
    }
    if (state.engineId.empty()) {
        state.engineId = makeLocalEngineId();
        state.boots = 1;
    }
    try {
        // The station's folder of settings and keys is the owner's alone.
        makePrivateFolder(QFileInfo(path).path());
        const QString content = engineIdText(state.engineId).mid(2) + QStringLiteral("\r\n") + QString::number(state.boots) +
            QStringLiteral("\r\n");
        replaceFile(path, content.toLatin1(), 0644);
    } catch (const std::exception& e) {
        if (!state.error.isEmpty())
            state.error += QLatin1Char('\n');
        state.error += QStringLiteral("The station's SNMP engine state could not be kept: %1").arg(QString::fromUtf8(e.what()));
    }
    return state;
}

} // namespace StationEngine
