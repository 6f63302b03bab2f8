/*
 * Builds, checks, reads and writes an address held in four separate edits, one for each byte. The
 * functions keep no state; the array order is the byte order, with the leftmost byte first.
 */
#include "discovery/AddressEdits.h"

#include "core/IntConvert.h"
#include "core/Prompts.h"
#include "discovery/IPAddressing.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QStringList>

QLineEdit* makeByteEdit(QWidget* parent, const QString& name, const QString& text)
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(name);
    e->setFixedWidth(40);
    return e;
}

void layOutByteEdits(QGridLayout* grid, int row, int column, const std::array<QLineEdit*, 4>& edits)
{
    for (int i = 0; i < 4; ++i) {
        // Edits take every second column and the dots the ones between: from column 1 on, edits
        // stand in 1, 3, 5 and 7 and dots in 2, 4 and 6.
        grid->addWidget(edits[i], row, column + 2 * i);
        if (i < 3)
            grid->addWidget(new QLabel(QStringLiteral("."), edits[i]->parentWidget()), row, column + 2 * i + 1);
    }
}

void checkByteEdit(QLineEdit* edit, bool fourthByte, const QString& otherRangeText, bool beep)
{
    const auto problem = addressByteProblem(edit->text().toStdString(), fourthByte, otherRangeText.toStdString());
    if (!problem)
        return;
    if (beep)
        QApplication::beep();
    prompts().information(QString::fromStdString(*problem));
    edit->clear();
    edit->setFocus();
}

std::optional<std::array<int, 4>> readByteEdits(const std::array<QLineEdit*, 4>& edits)
{
    std::array<int, 4> values {};
    // Only the number format is tested here, not the range: "300" comes back as 300.
    for (int i = 0; i < 4; ++i)
        if (!tryStrToInt(edits[i]->text(), values[i]))
            return std::nullopt;
    return values;
}

bool writeByteEdits(const std::array<QLineEdit*, 4>& edits, const QString& address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    // Only the number of parts counts: "10..0.1" also has four and leaves the second edit empty.
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i)
        edits[i]->setText(parts[i]);
    return true;
}
