#include "StationFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString folderName = QStringLiteral("vireo-nms");

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString environmentText(const char* name)
{
    const char* value = std::getenv(name);
    return value ? QFile::decodeName(value) : QString();
}

// Creates `path` and its missing parents, each mode 0700; an existing folder is left as it is.
QString makeFolders(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const QString parent = QFileInfo(clean).path();
    if (parent != clean && !QFileInfo(parent).isDir()) {
        if (QString error = makeFolders(parent); !error.isEmpty())
            return error;
    }
    if (::mkdir(QFile::encodeName(clean).constData(), 0700) == 0)
        return {};
    const int error = errno;
    if (error == EEXIST && QFileInfo(clean).isDir())
        return {};
    return QStringLiteral("Cannot create the folder %1: %2").arg(clean, systemError(error));
}

// Copies `from` to `to` unless something (a file, a folder, a link) stands at `to` already. The copy
// is written to a private temporary file beside it and moved into place only when complete, never
// over anything: a start cut short leaves no half file that later starts would keep.
QString copyIfAbsent(const QString& from, const QString& to)
{
    const QByteArray target = QFile::encodeName(to);
    struct stat st;
    if (::lstat(target.constData(), &st) == 0)
        return {};
    const auto failure = [&](int error) {
        return QStringLiteral("Cannot copy %1 to %2: %3").arg(from, to, systemError(error));
    };
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return failure(errno);
    QByteArray temporary = QFile::encodeName(QFileInfo(to).path() + QStringLiteral("/.") + QFileInfo(to).fileName())
                           + ".XXXXXX";
    const int out = ::mkostemp(temporary.data(), O_CLOEXEC); // mode 0600
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return failure(error);
    }
    int error = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                error = errno;
            break;
        }
        for (ssize_t done = 0; done < n && error == 0;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno != EINTR)
                error = errno;
            else if (w > 0)
                done += w;
        }
        if (error != 0)
            break;
    }
    ::close(in);
    if (::close(out) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) != 0) {
        int moveError = errno;
        // A file system without the no-replace move: a hard link, too, fails when the target exists.
        if (moveError == EINVAL)
            moveError = ::link(temporary.constData(), target.constData()) == 0 ? 0 : errno;
        // Something that appeared at the target meanwhile (another start) is kept.
        if (moveError != 0 && moveError != EEXIST)
            error = moveError;
    }
    ::unlink(temporary.constData());
    return error == 0 ? QString() : failure(error);
}

QString layOutTree(const QString& from, const QString& to)
{
    const QDir source(from);
    for (const QFileInfo& entry : source.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden,
                                                        QDir::Name)) {
        const QString target = to + u'/' + entry.fileName();
        QString error;
        if (entry.isDir()) {
            error = makeFolders(target);
            if (error.isEmpty())
                error = layOutTree(entry.filePath(), target);
        } else {
            error = copyIfAbsent(entry.filePath(), target);
        }
        if (!error.isEmpty())
            return error;
    }
    return {};
}

} // namespace

StationFolder::Environment StationFolder::Environment::fromProcess()
{
    Environment env;
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        env.executableFolder = QFile::decodeName(executable.parent_path().c_str());
    env.explicitFolder = environmentText("VIREO_NMS_FOLDER");
    env.dataHome = environmentText("XDG_DATA_HOME");
    env.home = environmentText("HOME");
    if (env.home.isEmpty()) {
        if (const passwd* user = ::getpwuid(::getuid()))
            env.home = QFile::decodeName(user->pw_dir);
    }
    return env;
}

StationFolder StationFolder::choose(const Environment& env)
{
    StationFolder chosen;
    // The data an installed program ships: prefix/bin/program beside prefix/share/vireo-nms.
    const QString shared = QDir::cleanPath(env.executableFolder + QStringLiteral("/../share/") + folderName);
    const bool hasShared = !env.executableFolder.isEmpty() && QFileInfo(shared).isDir();
    if (hasShared)
        chosen.sharedData_ = shared;

    if (!env.explicitFolder.isEmpty()) {
        chosen.kind_ = Kind::Explicit;
        chosen.folder_ = QDir::cleanPath(QDir::current().absoluteFilePath(env.explicitFolder));
        return chosen;
    }
    // A station folder beside the executable (an installed folder, the build's medium) is worked in
    // as the launcher starts it: in the working directory.
    const bool stationBeside = QFileInfo(env.executableFolder + QStringLiteral("/config")).isDir();
    if (!hasShared || stationBeside) {
        chosen.sharedData_.clear();
        return chosen;
    }
    // The base directory specification ignores a relative XDG_DATA_HOME. Without either, the
    // folder stays empty and laying it out fails with a message.
    chosen.kind_ = Kind::PerUser;
    if (QDir::isAbsolutePath(env.dataHome))
        chosen.folder_ = QDir::cleanPath(env.dataHome + u'/' + folderName);
    else if (QDir::isAbsolutePath(env.home))
        chosen.folder_ = QDir::cleanPath(env.home + QStringLiteral("/.local/share/") + folderName);
    return chosen;
}

QString StationFolder::layOut() const
{
    if (kind_ == Kind::WorkingDirectory)
        return {};
    if (folder_.isEmpty())
        return QStringLiteral("Cannot find a home folder for the station folder (set HOME or XDG_DATA_HOME)");
    if (QString error = makeFolders(folder_); !error.isEmpty())
        return error;
    return sharedData_.isEmpty() ? QString() : layOutTree(sharedData_, folder_);
}

QString StationFolder::enter() const
{
    if (QString error = layOut(); !error.isEmpty())
        return error;
    if (kind_ != Kind::WorkingDirectory && ::chdir(QFile::encodeName(folder_).constData()) != 0)
        return QStringLiteral("Cannot work in the folder %1: %2").arg(folder_, systemError(errno));
    return {};
}

bool enterStationFolder()
{
    const QString error = StationFolder::choose(StationFolder::Environment::fromProcess()).enter();
    if (error.isEmpty())
        return true;
    std::fprintf(stderr, "Vireo-NMS: %s\n", error.toLocal8Bit().constData());
    return false;
}
