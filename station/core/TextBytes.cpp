/*
 * Converts between raw byte strings and text by trying strict UTF-8 first and falling back to a
 * form that keeps each byte visible: Latin-1 in fromBytes, hexadecimal in valueText.
 */
#include "core/TextBytes.h"

#include "protocol/Ber.h"

#include <QStringDecoder>

QString fromBytes(const std::string& bytes)
{
    // Stateless makes a multi-byte sequence cut off at the end count as an error, instead of being
    // held back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!decoder.hasError())
        return text;
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string toBytes(const QString& text)
{
    return text.toStdString();
}

bool printableText(const std::string& bytes)
{
    // Pure ASCII needs no decoding, and empty input counts as printable. Bytes C2 85 are valid
    // UTF-8 but decode to the control U+0085, so the last loop refuses them.
    bool ascii = true;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80)
            ascii = false;
        else if ((b < 0x20 && b != '\t' && b != '\r' && b != '\n') || b == 0x7F)
            return false;
    }
    if (ascii)
        return true;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError())
        return false;
    // The C1 control characters.
    for (QChar c : text)
        if (c.unicode() >= 0x80 && c.unicode() <= 0x9F)
            return false;
    return true;
}

QString valueText(const std::string& bytes)
{
    if (!printableText(bytes))
        return QString::fromLatin1(hexText(bytes));
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
