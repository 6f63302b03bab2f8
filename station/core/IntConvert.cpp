/*
 * Reads integers from text with one digit loop shared by the public functions, which differ in the
 * range they pass and in whether a failure throws or answers false.
 */
#include "core/IntConvert.h"

#include <limits>

ConvertError::ConvertError(const QString& text)
    : std::runtime_error(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString())
{
}

namespace {

// Takes leading blanks, one sign, an optional "$" and then digits to the end of the text, so "$-5"
// and "5 " both fail. On failure out is left untouched.
bool parse(const QString& text, qint64 lo, qint64 hi, qint64& out)
{
    int i = 0;
    const int n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    }
    // Catches texts without a digit, such as an empty one, "-" or "$".
    if (i >= n)
        return false;
    // Accumulate in unsigned 64 bits; anything beyond the target range fails.
    quint64 value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int d = -1;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        if (d < 0)
            return false;
        value = value * static_cast<quint64>(base) + static_cast<quint64>(d);
        if (value > static_cast<quint64>(std::numeric_limits<qint64>::max()))
            return false;
    }
    qint64 v = negative ? -static_cast<qint64>(value) : static_cast<qint64>(value);
    // For the 32-bit callers, unsigned hexadecimal from $80000000 to $FFFFFFFF is taken as a bit
    // pattern, so $80000000 gives -2147483648. With a minus sign the value stays as it is and the
    // range check rejects it; strToInt64 reads $FFFFFFFF as 4294967295.
    if (base == 16 && !negative && hi == std::numeric_limits<int>::max() && v <= 0xFFFFFFFFLL && v > hi)
        v = static_cast<qint64>(static_cast<qint32>(static_cast<quint32>(v))); // $FFFFFFFF reads as -1
    if (v < lo || v > hi)
        return false;
    out = v;
    return true;
}

} // namespace

int strToInt(const QString& text)
{
    qint64 v = 0;
    if (!parse(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v))
        throw ConvertError(text);
    return static_cast<int>(v);
}

bool tryStrToInt(const QString& text, int& value)
{
    qint64 v = 0;
    if (!parse(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v))
        return false;
    value = static_cast<int>(v);
    return true;
}

qint64 strToInt64(const QString& text)
{
    qint64 v = 0;
    // The magnitude is held to max() before the sign is applied, so min() + 1 is the lowest value
    // the parser can yield.
    if (!parse(text, std::numeric_limits<qint64>::min() + 1, std::numeric_limits<qint64>::max(), v))
        throw ConvertError(text);
    return v;
}
