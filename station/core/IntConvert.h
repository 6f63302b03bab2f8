#pragma once

#include <QString>
#include <stdexcept>

// A text that does not convert to an integer. Its message is the one operators see:
// "'abc' is not a valid integer value".
class ConvertError : public std::runtime_error {
public:
    explicit ConvertError(const QString& text);
};

// Reads a signed 32-bit decimal integer (or "$" and hexadecimal digits), allowing leading
// blanks and a sign. Throws ConvertError for anything else.
int strToInt(const QString& text);

// The same, but answers false instead of throwing.
bool tryStrToInt(const QString& text, int& value);

// 64-bit variant for sizes and counts.
qint64 strToInt64(const QString& text);
