#pragma once

class TrapObject;

// The notification step for one received trap: mails it when a rule of its agent asks for it.
// The trap receiver runs it on the GUI thread once per trap and waits for its end.
void runTrapNotification(const TrapObject& trap);
