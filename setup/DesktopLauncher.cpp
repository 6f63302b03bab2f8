#include "DesktopLauncher.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>

namespace DesktopLauncher {

namespace {

// Characters that force an Exec argument into double quotes.
bool isReserved(QChar c)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

QString quoteArgument(const QString& arg)
{
    QString out;
    bool needsQuotes = false;
    for (QChar c : arg) {
        if (isReserved(c))
            needsQuotes = true;
        // A literal percent sign would otherwise start a field code.
        if (c == u'%')
            out += u'%';
        out += c;
    }
    if (!needsQuotes)
        return out;
    QString quoted = QStringLiteral("\"");
    for (QChar c : out) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    return quoted;
}

} // namespace

QString escapeString(const QString& value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u' ' && i == 0)
            out += QStringLiteral("\\s");
        else
            out += c;
    }
    return out;
}

QString execValue(const QString& program)
{
    // Quoting comes first; the string escapes then apply to the quoted text as a whole.
    return escapeString(quoteArgument(program));
}

QString entryText(const QString& target)
{
    QString folder = QFileInfo(target).absolutePath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Vireo-NMS\n"
                          "Comment=SNMP network management station\n"
                          "Exec=%1\n"
                          "Path=%2\n"
                          "Terminal=false\n"
                          "Categories=Network;Monitor;\n")
        .arg(execValue(target), escapeString(folder));
}

} // namespace DesktopLauncher

bool createLink(const QString& linkTarget, const QString& linkFolder, const QString& linkFileName,
                const QString& desktopFolder)
{
    const QString folder = linkFolder == QLatin1String("Desktop") ? desktopFolder : linkFolder;
    if (folder.isEmpty())
        return false;
    QString prefix = folder;
    if (!prefix.endsWith(u'/'))
        prefix += u'/';
    const QString path = prefix + linkFileName;

    // A symbolic link at the launcher's path is never written through (the installer may run as
    // root): it is refused, as the file copy refuses one. The launcher is written beside its path
    // and renamed onto it, which replaces whatever stands there and follows no link.
    if (QFileInfo(path).isSymLink())
        return false;
    QTemporaryFile file(prefix + u'.' + linkFileName + QStringLiteral(".XXXXXX"));
    if (!file.open())
        return false;
    file.write(DesktopLauncher::entryText(linkTarget).toUtf8());
    if (!file.flush()
        || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                                | QFile::WriteUser | QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup
                                | QFile::ReadOther | QFile::ExeOther))
        return false;
    file.close();
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    file.setAutoRemove(false);
    return true;
}
