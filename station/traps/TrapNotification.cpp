/*
 * Hands one trap to the mail step with the station's mailer.
 */
#include "traps/TrapNotification.h"

#include "traps/NotificationMail.h"
#include "traps/SmtpMailer.h"

void runTrapNotification(const TrapObject& trap)
{
    mailTrapIfNotified(trap, stationMailer());
}
