/*
 * Converts MIB definitions to and from the serialised byte layout, in memory and as files. Reading
 * goes through Reader, which checks the remaining length before each access, while counts and
 * codes are checked before they are used; a violation ends in a MibError. Writing hands each node
 * to MibBinaryWriter. The order of reads in deserialise and readDetails must therefore match the
 * order of writes in MibBinaryWriter::add.
 */
#include "mib/MibBinary.h"

#include "mib/MibBinaryWriter.h"
#include "mib/MibError.h"
#include "mib/MibNodeList.h"

#include <QFile>
#include <QSaveFile>
#include <cstring>

namespace MibBinary {

namespace {

constexpr auto& magic = MibBinaryWriter::magic;
// 256 MiB, the most that readFile will take into memory.
constexpr qint64 maxFileSize = 256LL * 1024 * 1024;

// Reads from a byte range and never past its end.
class Reader {
public:
    explicit Reader(QByteArrayView data) : data_(data) {}
    bool atEnd() const { return pos_ == size_t(data_.size()); }
    size_t left() const { return size_t(data_.size()) - pos_; }

    uint32_t u32()
    {
        need(4);
        const auto* p = reinterpret_cast<const unsigned char*>(data_.data()) + pos_;
        pos_ += 4;
        // Built byte by byte, so neither the host's byte order nor the alignment of the data
        // matters: 02 01 00 00 gives 258.
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    uint8_t u8()
    {
        need(1);
        return uint8_t(data_[qsizetype(pos_++)]);
    }
    // The bytes of a text (u32 length, then the bytes).
    QByteArrayView bytes()
    {
        const uint32_t size = u32();
        // Must come before sliced, which requires the range to lie inside the view.
        need(size);
        const QByteArrayView result = data_.sliced(qsizetype(pos_), qsizetype(size));
        pos_ += size;
        return result;
    }
    void need(size_t n) const
    {
        // Compares with what is left instead of adding n to pos_, so a huge n cannot overflow the
        // sum. As pos_ only moves after this check, left() never wraps below zero.
        if (n > left())
            throw MibError(QStringLiteral("the file is truncated"));
    }

private:
    // A view, not a copy: the caller's data must outlive the reader and the views that bytes()
    // returns.
    QByteArrayView data_;
    size_t pos_ = 0;
};

// A MIB descriptor: a letter, then letters, digits and hyphens. Anything else (a "." in a
// name, say) would make the name look-ups of the loaded nodes ambiguous.
bool isDescriptor(const QString& text)
{
    if (text.isEmpty() || !text.front().isLetter() || text.front().unicode() > 127)
        return false;
    // QChar counts letters and digits of any script, so the bound of 127 is what limits names to
    // ASCII. An underscore also passes, though not as the first character.
    for (QChar c : text)
        if (c.unicode() > 127 || !(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')))
            return false;
    return true;
}

[[noreturn]] void damaged(uint32_t i)
{
    // The index counts from 0, the message from 1.
    throw MibError(QStringLiteral("damaged definition %1").arg(i + 1));
}

void readDetails(Reader& in, MibNode& node, uint32_t i)
{
    node.kind = in.u8();
    node.status = in.u8();
    node.base = in.u8();
    const uint8_t implied = in.u8();
    const uint32_t fixedSize = in.u32();
    // Each bound is the last code of its enum in MibCodes.h. A code added after it needs the bound
    // raised here, or files that use it are rejected as damaged. The fixed size is at most 65535,
    // or all ones, which becomes -1 below.
    if (node.kind > MibKindCapabilities || node.status > MibStatusObsolete || node.base > MibBaseBits || implied > 1
        || (fixedSize > 0xFFFF && fixedSize != 0xFFFFFFFFu))
        damaged(i);
    node.impliedIndex = implied == 1;
    node.fixedSize = fixedSize == 0xFFFFFFFFu ? -1 : int(fixedSize);
    node.syntax = QString::fromUtf8(in.bytes());
    node.units = QString::fromUtf8(in.bytes());
    node.hint = QString::fromUtf8(in.bytes());
    node.augments = QString::fromUtf8(in.bytes());
    // An empty text means that no row is augmented; any other must be a valid name.
    if (!node.augments.isEmpty() && !isDescriptor(node.augments))
        damaged(i);
    // Each index name and named number takes at least 4 and 12 bytes.
    const uint32_t indexes = in.u32();
    if (indexes > in.left() / 4)
        damaged(i);
    for (uint32_t k = 0; k < indexes; ++k) {
        node.index << QString::fromUtf8(in.bytes());
        if (!isDescriptor(node.index.back()))
            damaged(i);
    }
    const uint32_t numbers = in.u32();
    // With 120 bytes left at most 10 named numbers fit, so a count of 11 is refused before reserve
    // can act on it. Dividing what is left avoids the overflow that multiplying the count could
    // cause.
    if (numbers > in.left() / 12)
        damaged(i);
    node.enums.reserve(numbers);
    for (uint32_t k = 0; k < numbers; ++k) {
        const uint64_t low = in.u32();
        const uint64_t high = in.u32();
        // The low half comes first. For -1 both halves are 0xFFFFFFFF and join to 64 one bits,
        // which the cast turns back into -1. The halves are held in 64 bits because shifting a
        // 32-bit value by 32 is undefined.
        node.enums.push_back({qint64(low | high << 32), QString::fromUtf8(in.bytes())});
        if (!isDescriptor(node.enums.back().name))
            damaged(i);
    }
}

}  // namespace

bool hasMagic(QByteArrayView head)
{
    // The size test comes first so that memcmp never reads past a short input.
    return head.size() >= qsizetype(sizeof magic) && std::memcmp(head.data(), magic, sizeof magic) == 0;
}

QByteArray serialise(const std::vector<MibNode>& definitions)
{
    MibBinaryWriter writer;
    for (const MibNode& node : definitions) {
        const QByteArray module = node.module.toUtf8(), name = node.name.toUtf8(),
                         description = node.description.toUtf8();
        MibDetails details;
        details.kind = node.kind;
        details.status = node.status;
        details.base = node.base;
        details.fixedSize = node.fixedSize;
        details.impliedIndex = node.impliedIndex;
        details.syntax = node.syntax.toStdString();
        details.units = node.units.toStdString();
        details.hint = node.hint.toStdString();
        details.augments = node.augments.toStdString();
        for (const QString& index : node.index)
            details.index.push_back(index.toStdString());
        for (const MibNamedNumber& number : node.enums)
            details.enums.emplace_back(number.value, number.name.toStdString());
        // add copies the bytes into its own buffer, so the temporary strings only have to last for
        // the call.
        writer.add(module.toStdString(), name.toStdString(), node.arcs.data(), node.arcs.size(), node.access,
                   node.type, description.toStdString(), details);
    }
    const std::string data = writer.finish();
    // The explicit length keeps the zero bytes that the binary data contains.
    return QByteArray(data.data(), qsizetype(data.size()));
}

void deserialise(QByteArrayView data, std::vector<MibNode>& out)
{
    if (!hasMagic(data))
        throw MibError(QStringLiteral("not a serialized MIB file"));
    Reader in(data);
    in.need(sizeof magic);
    for (size_t i = 0; i < sizeof magic; ++i)
        in.u8();
    const uint32_t version = in.u32();
    if (version != 1 && version != MibBinaryWriter::version)
        throw MibError(QStringLiteral("unsupported serialized MIB file version"));
    // The smallest definition has three text lengths, an arc count and one arc at 4 bytes each,
    // plus two code bytes: 5 * 4 + 2 = 22. Checking the count against this keeps reserve below
    // from allocating for an absurd number.
    const uint32_t count = in.u32();
    // Every definition takes at least 22 bytes; a count beyond that cannot be honest.
    if (count > in.left() / 22)
        throw MibError(QStringLiteral("the file is truncated"));
    std::vector<MibNode> read;
    read.reserve(count);
    // Definitions of one module follow each other: they share one copy of its name.
    QByteArrayView lastModule;
    for (uint32_t i = 0; i < count; ++i) {
        MibNode node;
        const QByteArrayView module = in.bytes();
        // Without the test for empty, an empty first module name would equal the initial
        // lastModule, and back() would be called on an empty vector. Comparing the raw bytes also
        // saves decoding a repeated name.
        if (!read.empty() && module == lastModule)
            node.module = read.back().module;
        else
            node.module = QString::fromUtf8(module);
        lastModule = module;
        node.name = QString::fromUtf8(in.bytes());
        const uint32_t arcs = in.u32();
        if (!isDescriptor(node.name) || !isDescriptor(node.module) || arcs == 0 || arcs > MibBinaryWriter::maxArcs)
            throw MibError(QStringLiteral("damaged definition %1").arg(i + 1));
        // Checks the whole run of arcs before resize; the limit on arcs keeps it to 512 bytes.
        in.need(size_t(arcs) * 4);
        node.arcs.resize(arcs);
        for (uint32_t& arc : node.arcs)
            arc = in.u32();
        node.oid = oidText(node.arcs);
        node.access = in.u8();
        node.type = in.u8();
        if (node.access > MibAccessNotUsed || node.type > MibUnsigned64)
            throw MibError(QStringLiteral("damaged definition %1").arg(i + 1));
        node.description = QString::fromUtf8(in.bytes());
        // A version 1 definition ends with its description, so the next bytes already belong to
        // the following definition and the details keep their defaults.
        if (version >= 2)
            readDetails(in, node, i);
        read.push_back(std::move(node));
    }
    if (!in.atEnd())
        throw MibError(QStringLiteral("unexpected data after the last definition"));
    // Reached only after all the data has passed, so an error above leaves `out` untouched.
    out.insert(out.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
}

void readFile(const QString& path, std::vector<MibNode>& out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw MibError(QStringLiteral("Cannot load MIB file %1: %2").arg(path, file.errorString()));
    // Checked before readAll, which would otherwise allocate the full size.
    if (file.size() > maxFileSize)
        throw MibError(QStringLiteral("Cannot load MIB file %1: the file is too large").arg(path));
    const QByteArray data = file.readAll();
    try {
        deserialise(data, out);
    } catch (const MibError& e) {
        throw MibError(QStringLiteral("Cannot load MIB file %1: %2").arg(path, e.text()));
    }
}

void writeFile(const QString& path, const std::vector<MibNode>& definitions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw MibError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    const QByteArray data = serialise(definitions);
    // QSaveFile writes to a temporary file and replaces the target only on commit. After a short
    // write commit is skipped, and the temporary file is discarded when `file` is destroyed.
    if (file.write(data) != data.size() || !file.commit())
        throw MibError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

}  // namespace MibBinary
