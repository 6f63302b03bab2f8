/*
 * Enters the station folder before anything else, ending with code 1 on failure, then creates the
 * windows, runs the event loop and destroys the windows while the QApplication still exists.
 */
#include "core/StationFolder.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    if (!enterStationFolder())
        return 1;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vireo-NMS"));
    createStationWindows();
    MainForm->show();
    const int rc = QApplication::exec();
    destroyStationWindows();
    return rc;
}
