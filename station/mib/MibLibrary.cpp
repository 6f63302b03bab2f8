#include "mib/MibLibrary.h"

#include "core/GuiThread.h"
#include "core/Prompts.h"
#include "mib/ISnmpMib.h"
#include "mib/MibError.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

const QString MibLibrary::MIBOpenDialogFilter = QStringLiteral("MIB File (*.mib)|*.mib|Serialized File (*.bin)|*bin");

namespace {

QString errorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// The lines of a list file; CRLF and LF line ends alike, blank lines left out.
QStringList readListFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open file %1: %2").arg(path, file.errorString()).toStdString());
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(QStringLiteral("Cannot read file %1: %2").arg(path, file.errorString()).toStdString());
    QStringList lines;
    for (QByteArray line : data.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            lines << QString::fromUtf8(line);
    }
    return lines;
}

QString fileNamePart(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Appends one line; a last line without its line end gets one first, so lines never merge.
void appendLine(const QString& path, const QString& line)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        throw std::runtime_error(QStringLiteral("Cannot open file %1: %2").arg(path, file.errorString()).toStdString());
    QByteArray data;
    if (file.size() > 0) {
        file.seek(file.size() - 1);
        char last = 0;
        if (file.read(&last, 1) == 1 && last != '\n')
            data = "\r\n";
    }
    data += line.toUtf8() + "\r\n";
    if (file.write(data) != data.size() || !file.flush())
        throw std::runtime_error(QStringLiteral("Cannot write file %1: %2").arg(path, file.errorString()).toStdString());
    file.close();
}

// Replaces the file's lines, through a temporary file beside it, so a failed write loses nothing.
void writeListFile(const QString& path, const QStringList& lines)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("Cannot open file %1: %2").arg(path, file.errorString()).toStdString());
    QByteArray data;
    for (const QString& line : lines)
        data += line.toUtf8() + "\r\n";
    if (file.write(data) != data.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("Cannot write file %1: %2").arg(path, file.errorString()).toStdString());
}

}  // namespace

MibLibrary::MibLibrary(ISnmpMib& mib, std::function<void(const QString&)> setStatus)
    : mib_(mib), setStatus_(std::move(setStatus))
{
}

void MibLibrary::loadMIBs()
{
    if (!QFileInfo::exists(MIBsFile))
        return;
    QStringList failures;
    try {
        MIBList = readListFile(MIBsFile);
        // Each pass leaves out the file the last one rejected, so a stale line costs only itself.
        for (;;) {
            try {
                mib_.load(MIBList);
                break;
            } catch (const MibError& e) {
                if (e.file().isEmpty() || !MIBList.contains(e.file()))
                    throw;
                failures << e.text();
                if (!failedFiles.contains(e.file()))
                    failedFiles << e.file();
                MIBList.removeAll(e.file());
            }
        }
    } catch (const std::exception& e) {
        failures << errorText(e);
    }
    if (!failures.isEmpty())
        prompts().error(failures.join(QLatin1Char('\n')));
}

void MibLibrary::loadMIBButtonClick()
{
    const std::optional<QString> chosen = prompts().openFile(MIBOpenDialogFilter);
    if (!chosen)
        return;
    const QString path = *chosen;
    const QString name = fileNamePart(path);
    bool appended = false;
    try {
        if (QFileInfo::exists(MIBsFile)) {
            for (const QString& line : readListFile(MIBsFile)) {
                // A line that could not be loaded does not keep its file name from being loaded again.
                if (fileNamePart(line) == name && !failedFiles.contains(line)) {
                    prompts().information(QStringLiteral("MIB ") + name + QStringLiteral(" already loaded"));
                    return;
                }
            }
        }
        MIBList.append(path);
        appended = true;
        mib_.load(MIBList);
        setStatus_(QStringLiteral("MIB loaded"));
    } catch (const std::exception& e) {
        setStatus_(QStringLiteral("MIB loading failed"));
        prompts().error(errorText(e));
        // The rejected file must not stay in the list, or every later load would fail on it.
        if (appended)
            MIBList.removeLast();
        mib_.clear();
        reloadList();
        return;
    }

    try {
        appendLine(MIBsFile, path);
    } catch (const std::exception& e) {
        prompts().error(errorText(e) + QStringLiteral(" (the MIB file will not be loaded if ")
                        + QStringLiteral("you reopen the program!)"));
    }
}

void MibLibrary::reloadList()
{
    try {
        mib_.load(MIBList);
    } catch (const std::exception& e) {
        prompts().error(errorText(e));
    }
}

void MibLibrary::viewMIBsButtonClick()
{
    if (!QFileInfo::exists(MIBsFile)) {
        prompts().information(QStringLiteral("No MIBs loaded"));
        return;
    }
    QString text;
    QStringList lines;
    try {
        lines = readListFile(MIBsFile);
        // Only what is loaded: the lines that could not be loaded are named below instead.
        for (const QString& line : lines)
            if (!failedFiles.contains(line))
                text += fileNamePart(line) + QLatin1Char('\n');
    } catch (const std::exception& e) {
        prompts().error(errorText(e));
    }
    prompts().information(QStringLiteral("Loaded MIBs:\n") + text);

    QStringList stale;
    for (const QString& line : lines)
        if (failedFiles.contains(line) && !stale.contains(line))
            stale << line;
    if (stale.isEmpty()
        || !prompts().confirm(QStringLiteral("These MIB files could not be loaded:\n") + stale.join(QLatin1Char('\n'))
                              + QStringLiteral("\nRemove them from the list?")))
        return;
    try {
        QStringList kept;
        for (const QString& line : lines)
            if (!stale.contains(line))
                kept << line;
        writeListFile(MIBsFile, kept);
        for (const QString& line : stale)
            failedFiles.removeAll(line);
    } catch (const std::exception& e) {
        prompts().error(errorText(e));
    }
}

// The component belongs to the GUI thread; a caller on another thread waits for the answer.
template <class F>
static QString onComponentThread(F lookUp)
{
    if (!QCoreApplication::instance() || onGuiThread())
        return lookUp();
    QString answer;
    runOnGuiBlocking([&] { answer = lookUp(); });
    return answer;
}

QString MibLibrary::getNameFromOID(const QString& OID) const
{
    return onComponentThread([&] { return mib_.nameOf(OID); });
}

QString MibLibrary::getOIDFromName(const QString& name) const
{
    return onComponentThread([&] { return mib_.oidOf(name); });
}
