#include "mib/MibLibrary.h"

#include "core/GuiThread.h"
#include "core/Prompts.h"
#include "mib/ISnmpMib.h"
#include "mib/MibError.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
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

}  // namespace

MibLibrary::MibLibrary(ISnmpMib& mib, std::function<void(const QString&)> setStatus)
    : mib_(mib), setStatus_(std::move(setStatus))
{
}

void MibLibrary::loadMIBs()
{
    if (!QFileInfo::exists(MIBsFile))
        return;
    try {
        MIBList = readListFile(MIBsFile);
        mib_.load(MIBList);
    } catch (const std::exception& e) {
        prompts().error(errorText(e));
    }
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
                if (fileNamePart(line) == name) {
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
        if (QFileInfo::exists(MIBsFile))
            loadMIBs();
        else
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
    try {
        for (const QString& line : readListFile(MIBsFile))
            text += fileNamePart(line) + QLatin1Char('\n');
    } catch (const std::exception& e) {
        prompts().error(errorText(e));
    }
    prompts().information(QStringLiteral("Loaded MIBs:\n") + text);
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
