#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>

// Replaces a file's content as one step: written to a new file created with `mode`, synced, then
// renamed over the old one, so a crash leaves the old content or the new, and a file that holds
// keys is never readable by others, not even for a moment. Throws std::runtime_error on failure.
void replaceFile(const QString& path, const QByteArray& content, mode_t mode);

// Creates the folder `path` (its parents as usual) with mode 0700 whatever the process's umask, so
// that what it holds is the owner's alone; a folder that exists already is left as it is. Throws
// std::runtime_error on failure.
void makePrivateFolder(const QString& path);
