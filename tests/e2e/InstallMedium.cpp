// Installs an installation medium into a target folder without windows, the way the installer's
// Install button does, with the desktop folder and the system root given on the command line.
#include "Installer.h"
#include "SetupPrompts.h"

#include <QCoreApplication>
#include <cstdio>

namespace {
class PrintedPrompts : public SetupPrompts {
public:
    void error(const QString& text) override { std::printf("error: %s\n", qPrintable(text)); }
    void information(const QString& text) override { std::printf("info: %s\n", qPrintable(text)); }
    bool confirm(const QString&) override { return true; }
};
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s MEDIUM TARGET DESKTOP ROOT\n", argv[0]);
        return 2;
    }
    PrintedPrompts prompts;
    setSetupPrompts(&prompts);
    SetupEnvironment env = SetupEnvironment::fromSystem();
    env.sourceFolder = QString::fromLocal8Bit(argv[1]);
    env.desktopFolder = QString::fromLocal8Bit(argv[3]);
    env.candidateRoots = {QString::fromLocal8Bit(argv[4])};
    Installer installer(env);
    if (!installer.findSystemRoot())
        return 1;
    return installer.install(QString::fromLocal8Bit(argv[2]), true, true) ? 0 : 1;
}
