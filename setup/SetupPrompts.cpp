/*
 * Sends each message either to QMessageBox or to an installed replacement, looked up anew on every
 * setupPrompts() call.
 */
#include "SetupPrompts.h"

#include <QApplication>
#include <QMessageBox>

namespace {

class MessageBoxPrompts : public SetupPrompts {
public:
    void error(const QString& text) override
    {
        QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Error"), text);
    }
    void information(const QString& text) override
    {
        QMessageBox::information(QApplication::activeWindow(), QStringLiteral("Information"), text);
    }
    bool confirm(const QString& text) override
    {
        // Anything but Yes is a refusal, including closing the box.
        return QMessageBox::question(QApplication::activeWindow(), QStringLiteral("Confirm"), text,
                                     QMessageBox::Yes | QMessageBox::No)
               == QMessageBox::Yes;
    }
};

MessageBoxPrompts realPrompts;
// Null selects realPrompts. The pointer owns nothing, so a replacement must be taken out before it
// is destroyed.
SetupPrompts* current = nullptr;

} // namespace

SetupPrompts& setupPrompts()
{
    return current ? *current : realPrompts;
}

void setSetupPrompts(SetupPrompts* replacement)
{
    current = replacement;
}
