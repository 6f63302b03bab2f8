#include "core/Prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {
Prompts* installed = nullptr;

const QString boxTitle = QStringLiteral("Vireo NMS");

QWidget* parentWindow()
{
    return QApplication::activeWindow();
}

// "Description|mask|Description|mask" becomes Qt's "Description (mask);;...". Qt takes the
// patterns from the last parentheses, so the station's own masks ("*bin") stay in force.
QStringList nameFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        result << parts[i].trimmed() + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '))
                + QLatin1Char(')');
    return result;
}
} // namespace

Prompts& prompts()
{
    static WidgetPrompts real;
    return installed ? *installed : real;
}

void setPrompts(Prompts* replacement)
{
    installed = replacement;
}

void WidgetPrompts::error(const QString& text)
{
    QMessageBox::critical(parentWindow(), boxTitle, text, QMessageBox::Ok);
}

void WidgetPrompts::information(const QString& text)
{
    QMessageBox::information(parentWindow(), boxTitle, text, QMessageBox::Ok);
}

bool WidgetPrompts::confirm(const QString& text)
{
    return QMessageBox::question(parentWindow(), boxTitle, text,
                                 QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

std::optional<QString> WidgetPrompts::openFile(const QString& filter)
{
    QFileDialog dialog(parentWindow());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(nameFilters(filter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> WidgetPrompts::saveFile(const QString& filter)
{
    QFileDialog dialog(parentWindow());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(nameFilters(filter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}
