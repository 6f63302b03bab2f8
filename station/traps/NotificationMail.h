#pragma once

#include "traps/NotificationRules.h"
#include "traps/SmtpMailer.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

class TrapObject;
class MailWorker;

// The notification step's rules: read once and kept, read again after the rules were written
// (see NotificationRules::rulesGeneration). Used by one thread at a time.
class TrapNotifier {
public:
    // The mail for the trap when a rule of its agent address and trap asks for one (the first
    // matching row's settings). A missing rules file means no rules; a file that cannot be read
    // throws std::runtime_error, and is read again for the next trap.
    std::optional<MailMessage> mailFor(const TrapObject& trap);

private:
    int generation_ = -1;  // of the rules kept; -1 before the first read
    QHash<QPair<QString, QString>, NotificationRules::TrapRule> rules_;  // by address and trap OID
};

// The notification step for one trap, off the GUI thread, in two parts: the mail its rule asks for
// (a rules file that cannot be read is shown in an error box through showMailFailure), then
// sending it on the mail worker, whose outcome is the status "Mail sent" or an error box.
std::optional<MailMessage> notificationMail(TrapNotifier& notifier, const TrapObject& trap);
void sendNotificationMail(MailWorker& mailer, MailMessage mail);

// The OID a rule stores for the trap: "1.3.6.1.2.1.11.0." + generic code for a standard trap, the
// specific code for an enterprise-specific one (no rule is ever stored under such a key).
QString trapRuleKey(const QString& genTrap, const QString& specTrap);

// The ten header lines of the mail, then one "name: value" line per binding.
QStringList trapMailBody(const TrapObject& trap);

inline const QString trapMailSubject = QStringLiteral("[NMS] trap received");
