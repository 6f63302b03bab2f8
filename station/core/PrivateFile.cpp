/*
 * Writes a file under a temporary name, syncs it and renames it over the target, and creates
 * folders with mode 0700. Both functions call POSIX directly and turn a failed step into an
 * exception with the system's error text.
 */
#include "core/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <stdexcept>
#include <unistd.h>

void replaceFile(const QString& path, const QByteArray& content, mode_t mode)
{
    const QByteArray target = QFile::encodeName(path);
    // Beside the target, hence in the same folder, as rename cannot cross file systems.
    const QByteArray temporary = target + ".new";
    auto fail = [&](const char* step) {
        // Saved first, since unlink may change errno.
        const int error = errno;
        ::unlink(temporary.constData());
        throw std::runtime_error(QStringLiteral("Cannot %1 file \"%2\". %3")
                                     .arg(QLatin1String(step), path, QString::fromLocal8Bit(std::strerror(error)))
                                     .toStdString());
    };
    // A leftover of an interrupted write may carry another mode: it goes first.
    ::unlink(temporary.constData());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        fail("create");
    // The mode as asked, whatever the process's umask left of it.
    if (::fchmod(fd, mode) != 0) {
        ::close(fd);
        fail("create");
    }
    // write may take only a part: of 10 bytes with 4 taken, the next call starts at offset 4 and
    // asks for 6.
    qsizetype written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + written, static_cast<std::size_t>(content.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            fail("write");
        }
        written += n;
    }
    // Must come before the rename, or a crash could leave the new name on data not yet on disk.
    if (::fsync(fd) != 0) {
        ::close(fd);
        fail("write");
    }
    if (::close(fd) != 0)
        fail("write");
    if (::rename(temporary.constData(), target.constData()) != 0)
        fail("replace");
}

void makePrivateFolder(const QString& path)
{
    if (QFileInfo(path).isDir())
        return;
    const QString parent = QFileInfo(path).absolutePath();
    const QByteArray folder = QFile::encodeName(path);
    // The umask cuts mkdir's mode, so chmod sets it again; EEXIST lets through a folder that
    // appeared since the check above.
    if ((!QFileInfo(parent).isDir() && !QDir().mkpath(parent)) ||
        (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) || ::chmod(folder.constData(), 0700) != 0)
        throw std::runtime_error(QStringLiteral("Cannot create folder \"%1\". %2")
                                     .arg(path, QString::fromLocal8Bit(std::strerror(errno)))
                                     .toStdString());
}
