#pragma once

// Small helpers shared by the windows that take an address as four byte edits.

#include <QLineEdit>
#include <QString>
#include <array>
#include <optional>

class QGridLayout;
class QWidget;

// Creates an edit named `name` with `text`, narrow enough for one address byte.
QLineEdit* makeByteEdit(QWidget* parent, const QString& name, const QString& text);
// Lays four byte edits out in one row of `grid` from `column` on, with "." between them.
void layOutByteEdits(QGridLayout* grid, int row, int column, const std::array<QLineEdit*, 4>& edits);
// The as-typed check of one byte edit: on a problem beeps (when asked), shows the message,
// empties the edit and focuses it.
void checkByteEdit(QLineEdit* edit, bool fourthByte, const QString& otherRangeText, bool beep = true);
// The four edits as numbers, or nothing when one of them is not an integer.
std::optional<std::array<int, 4>> readByteEdits(const std::array<QLineEdit*, 4>& edits);
// Writes the four parts of a dotted address into the edits; false (nothing written) when the
// text does not have three dots.
bool writeByteEdits(const std::array<QLineEdit*, 4>& edits, const QString& address);
