/*
 * Runs the setup program in a Qt event loop until it reports its end.
 */
#include "SetupEnvironment.h"
#include "SetupProgram.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    SetupProgram setup(SetupEnvironment::fromSystem());
    if (setup.hasEnded())
        return 0;
    // A quit() before exec() would have no effect; queued, it waits for the event loop.
    QObject::connect(&setup, &SetupProgram::ended, &app, &QApplication::quit, Qt::QueuedConnection);
    setup.start();
    return app.exec();
}
