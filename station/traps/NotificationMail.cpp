/*
 * Turns a received trap into a mail when a notification rule matches it, and reports how the
 * sending went. notificationMail looks the trap up in the rules that mailFor keeps in memory, and
 * yields nothing when no rule matches or the rules cannot be read. sendNotificationMail then
 * queues the mail on the worker, whose callback sets the status or opens the error box.
 */
#include "traps/NotificationMail.h"

#include "core/GuiThread.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "traps/MailWorker.h"
#include "traps/TrapObject.h"

#include <stdexcept>

QString trapRuleKey(const QString& genTrap, const QString& specTrap)
{
    if (genTrap == QLatin1String("6"))
        return specTrap;
    return QStringLiteral("1.3.6.1.2.1.11.0.") + genTrap;
}

namespace {
// The version as operators name it; a number no version has stays a number.
QString mailVersionText(std::int32_t version)
{
    switch (version) {
    case 0: return QStringLiteral("SNMPv1");
    case 1: return QStringLiteral("SNMPv2c");
    case 3: return QStringLiteral("SNMPv3");
    default: return QString::number(version);
    }
}
} // namespace

QStringList trapMailBody(const TrapObject& trap)
{
    QStringList lines{
        QStringLiteral("Date: ") + shortDateText(trap.arTime),
        QStringLiteral("Time: ") + trap.timeText,
        QStringLiteral("Host: ") + trap.host,
        QStringLiteral("Port: ") + QString::number(trap.port),
        QStringLiteral("Community string: ") + trap.community,
        QStringLiteral("Enterprise: ") + trap.enterprise,
        QStringLiteral("Generic trap code: ") + trap.genTrap,
        QStringLiteral("Specific trap code: ") + trap.specTrap,
        QStringLiteral("Version: ") + mailVersionText(trap.version),
        QStringLiteral("Time ticks: ") + QString::number(trap.timeTicks),
    };
    // value(i) gives an empty text when a name has no matching value, so lists of unequal length
    // are not read out of range.
    for (qsizetype i = 0; i < trap.mibOID.size(); ++i)
        lines << trap.mibOID[i] + QStringLiteral(": ") + trap.mibValue.value(i);
    return lines;
}

std::optional<MailMessage> TrapNotifier::mailFor(const TrapObject& trap)
{
    // Taken before the rules are read, so a save that lands during the read leaves a newer number
    // behind and the next trap reads again.
    const int generation = NotificationRules::rulesGeneration();
    if (generation != generation_) {
        rules_.clear();
        for (const NotificationRules::TrapRule& rule : NotificationRules::allRules()) {
            // Several rows for one trap of one device: the first row's settings count.
            if (!rules_.contains({rule.IPstring, rule.OID}))
                rules_.insert({rule.IPstring, rule.OID}, rule);
        }
        // Set only after the whole read succeeded: when allRules throws, the old number stays and
        // the next trap tries again.
        generation_ = generation;
    }
    const auto rule = rules_.constFind({trap.host, trapRuleKey(trap.genTrap, trap.specTrap)});
    if (rule == rules_.constEnd())
        return std::nullopt;
    return MailMessage{rule->mailServer, rule->fromMail, rule->toMail, trapMailSubject, trapMailBody(trap)};
}

std::optional<MailMessage> notificationMail(TrapNotifier& notifier, const TrapObject& trap)
{
    try {
        return notifier.mailFor(trap);
    } catch (const std::exception& e) {
        // The text is copied into the closure because the exception is gone once this handler
        // ends, possibly before the GUI thread runs it.
        runOnGui([text = QString::fromStdString(e.what())] { showMailFailure(text); });
        return std::nullopt;
    }
}

void sendNotificationMail(MailWorker& mailer, MailMessage mail)
{
    mailer.post(std::move(mail), [](const QString& error) {
        if (!error.isEmpty())
            showMailFailure(error);
        else if (MainForm)
            MainForm->setStatus(QStringLiteral("Mail sent"));
    });
}
