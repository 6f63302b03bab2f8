#pragma once

#include <QString>

// The installer's message boxes go through this interface so tests can answer them and
// read their texts instead of blocking on a modal window.
class SetupPrompts {
public:
    virtual ~SetupPrompts() = default;
    virtual void error(const QString& text) = 0;       // error box, OK
    virtual void information(const QString& text) = 0; // information box, OK
    virtual bool confirm(const QString& text) = 0;      // confirmation box, Yes (true) / No
};

// The prompts in force (QMessageBox unless a test installed its own).
SetupPrompts& setupPrompts();
// Installs replacement prompts; nullptr restores the real ones. The caller keeps ownership.
void setSetupPrompts(SetupPrompts* replacement);
