#pragma once

#include <QString>
#include <QStringList>

class TrapObject;
class SmtpMailer;

// The notification step: looks up the rule of the trap's agent address and trap, and mails the
// trap's details when there is one. Every failure is shown in an error box; a missing rules file
// is silent.
void mailTrapIfNotified(const TrapObject& trap, const SmtpMailer& mailer);

// The OID a rule stores for the trap: "1.3.6.1.2.1.11.0." + generic code for a standard trap, the
// specific code for an enterprise-specific one (no rule is ever stored under such a key).
QString trapRuleKey(const QString& genTrap, const QString& specTrap);

// The ten header lines of the mail, then one "name: value" line per binding.
QStringList trapMailBody(const TrapObject& trap);

inline const QString trapMailSubject = QStringLiteral("[NMS] trap received");
