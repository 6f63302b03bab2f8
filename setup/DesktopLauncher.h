#pragma once

#include <QString>

// A freedesktop launcher (.desktop file) that starts a program in its own folder.
namespace DesktopLauncher {

// The launcher's text for the program at the absolute path `target`: Exec is the program,
// Path its folder with a trailing slash. Values are quoted and escaped as launchers require,
// so any folder name (spaces, quotes, $, %, backslashes) reaches the program unchanged.
QString entryText(const QString& target);

// Exec value for a command of one argument (the program itself).
QString execValue(const QString& program);
// Escapes a value of type string (backslash, line ends, tab, leading space).
QString escapeString(const QString& value);

} // namespace DesktopLauncher

// Saves a launcher for linkTarget as linkFolder + "/" + linkFileName, where the link folder
// "Desktop" stands for desktopFolder. The launcher is marked executable, as desktops expect.
// Failures are not reported: the result only tells tests whether the file was saved.
bool createLink(const QString& linkTarget, const QString& linkFolder, const QString& linkFileName,
                const QString& desktopFolder);
