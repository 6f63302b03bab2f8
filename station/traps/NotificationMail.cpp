#include "traps/NotificationMail.h"

#include "core/Prompts.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "traps/NotificationRules.h"
#include "traps/SmtpMailer.h"
#include "traps/TrapObject.h"

#include <QLocale>
#include <stdexcept>

QString trapRuleKey(const QString& genTrap, const QString& specTrap)
{
    if (genTrap == QLatin1String("6"))
        return specTrap;
    return QStringLiteral("1.3.6.1.2.1.11.0.") + genTrap;
}

QStringList trapMailBody(const TrapObject& trap)
{
    QStringList lines{
        QStringLiteral("Date: ") + QLocale::system().toString(trap.arTime.date(), QLocale::ShortFormat),
        QStringLiteral("Time: ") + trapTimeText(trap.arTime),
        QStringLiteral("Host: ") + trap.host,
        QStringLiteral("Port: ") + QString::number(trap.port),
        QStringLiteral("Community string: ") + trap.community,
        QStringLiteral("Enterprise: ") + trap.enterprise,
        QStringLiteral("Generic trap code: ") + trap.genTrap,
        QStringLiteral("Specific trap code: ") + trap.specTrap,
        QStringLiteral("Version: ") + QString::number(trap.version),
        QStringLiteral("Time ticks: ") + QString::number(trap.timeTicks),
    };
    for (qsizetype i = 0; i < trap.mibOID.size(); ++i)
        lines << trap.mibOID[i] + QStringLiteral(": ") + trap.mibValue.value(i);
    return lines;
}

void mailTrapIfNotified(const TrapObject& trap, const SmtpMailer& mailer)
{
    std::optional<NotificationRules::TrapRule> rule;
    try {
        rule = NotificationRules::findRule(trap.host, trapRuleKey(trap.genTrap, trap.specTrap));
    } catch (const std::exception& e) {
        prompts().error(QString::fromStdString(e.what()));
        return;
    }
    if (!rule)
        return;
    MailMessage mail{rule->mailServer, rule->fromMail, rule->toMail, trapMailSubject, trapMailBody(trap)};
    try {
        mailer.send(mail);
    } catch (const std::exception& e) {
        prompts().error(QString::fromStdString(e.what()));
        return;
    }
    if (MainForm)
        MainForm->setStatus(QStringLiteral("Mail sent"));
}
