#include "traps/TrapRecord.h"

#include "traps/TrapObject.h"

#include <cstdint>

// Layout: length of the rest, port, version, time-stamp bits, arrival (0 for none, else the
// milliseconds since the epoch + 1, zigzag), host, enterprise, generic code, specific code,
// community, time text, binding count, then each binding's name and value, and for an SNMPv3
// notification its user name and security level (records without them read as v1 and v2c traps
// always did). Integers are LEB128 (signed ones zigzag-encoded), texts UTF-8 after their byte count.

namespace trapRecord {
namespace {

void putUnsigned(std::string& out, std::uint64_t v)
{
    while (v >= 0x80) {
        out += static_cast<char>(v | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

std::uint64_t zigzag(std::int64_t v)
{
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}

std::int64_t unzigzag(std::uint64_t v)
{
    return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

void putSigned(std::string& out, std::int64_t v)
{
    putUnsigned(out, zigzag(v));
}

void putText(std::string& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    putUnsigned(out, static_cast<std::uint64_t>(utf8.size()));
    out.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// Reads within [p, end); any read past the end or an over-long integer makes it fail for good.
class Reader {
public:
    Reader(const char* p, const char* end) : p_(p), end_(end) {}

    bool ok() const { return ok_; }
    const char* position() const { return p_; }
    const char* end() const { return end_; }

    std::uint64_t number()
    {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64 && ok_; shift += 7) {
            if (p_ == end_)
                break;
            const auto b = static_cast<unsigned char>(*p_++);
            v |= std::uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80))
                return v;
        }
        ok_ = false;
        return 0;
    }
    std::int64_t signedNumber() { return unzigzag(number()); }
    std::string_view text()
    {
        const std::uint64_t n = number();
        if (!ok_ || n > std::uint64_t(end_ - p_)) {
            ok_ = false;
            return {};
        }
        const std::string_view t(p_, static_cast<std::size_t>(n));
        p_ += n;
        return t;
    }
    void skipTexts(std::uint64_t n)
    {
        for (std::uint64_t i = 0; i < n && ok_; ++i)
            text();
    }

private:
    const char* p_;
    const char* end_;
    bool ok_ = true;
};

QString qtext(std::string_view t)
{
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

// The reader over the body of a record; `record` starts with the body's length.
Reader body(const char* record)
{
    Reader length(record, record + 10);
    const std::uint64_t n = length.number();
    return Reader(length.position(), length.position() + n);
}

// Past the four numbers to the first text.
Reader texts(const char* record)
{
    Reader r = body(record);
    for (int i = 0; i < 4; ++i)
        r.number();
    return r;
}

constexpr int textFields = 6; // host, enterprise, generic, specific, community, time text

} // namespace

void append(std::string& out, const TrapObject& trap)
{
    // The body goes after its length, which is known once it is written: built in a buffer kept
    // for the thread, so a batch of traps allocates nothing here.
    thread_local std::string rest;
    rest.clear();
    putSigned(rest, trap.port);
    putSigned(rest, trap.version);
    putUnsigned(rest, static_cast<std::uint32_t>(trap.timeTicks));
    putUnsigned(rest, trap.arTime.at.isValid() ? zigzag(trap.arTime.at.toMSecsSinceEpoch()) + 1 : 0);
    for (const QString* t : {&trap.host, &trap.enterprise, &trap.genTrap, &trap.specTrap, &trap.community, &trap.timeText})
        putText(rest, *t);
    putUnsigned(rest, static_cast<std::uint64_t>(trap.mibOID.size()));
    for (qsizetype i = 0; i < trap.mibOID.size(); ++i) {
        putText(rest, trap.mibOID[i]);
        putText(rest, trap.mibValue.value(i));
    }
    if (!trap.userName.isEmpty() || !trap.securityLevel.isEmpty()) {
        putText(rest, trap.userName);
        putText(rest, trap.securityLevel);
    }
    putUnsigned(out, rest.size());
    out += rest;
}

std::size_t check(std::string_view data)
{
    Reader length(data.data(), data.data() + data.size());
    const std::uint64_t n = length.number();
    const std::size_t header = static_cast<std::size_t>(length.position() - data.data());
    if (!length.ok() || n > data.size() - header)
        return 0;
    Reader r(length.position(), length.position() + n);
    for (int i = 0; i < 4; ++i)
        r.number();
    r.skipTexts(textFields);
    const std::uint64_t bindings = r.number();
    // Each binding takes two bytes at least: a count beyond that cannot be true.
    if (!r.ok() || bindings > n / 2)
        return 0;
    r.skipTexts(2 * bindings);
    if (r.ok() && r.position() != length.position() + n)
        r.skipTexts(2);
    if (!r.ok() || r.position() != length.position() + n)
        return 0;
    return header + static_cast<std::size_t>(n);
}

std::size_t size(const char* record)
{
    const Reader r = body(record);
    return static_cast<std::size_t>(r.end() - record);
}

TrapObject read(const char* record)
{
    Reader r = body(record);
    TrapObject t;
    t.port = static_cast<std::int32_t>(r.signedNumber());
    t.version = static_cast<std::int32_t>(r.signedNumber());
    t.timeTicks = static_cast<decltype(t.timeTicks)>(static_cast<std::uint32_t>(r.number()));
    if (const std::uint64_t arrival = r.number())
        t.arTime = localTime(unzigzag(arrival - 1));
    for (QString* field : {&t.host, &t.enterprise, &t.genTrap, &t.specTrap, &t.community, &t.timeText})
        *field = qtext(r.text());
    const std::uint64_t bindings = r.number();
    for (std::uint64_t i = 0; i < bindings && r.ok(); ++i) {
        t.mibOID << qtext(r.text());
        t.mibValue << qtext(r.text());
    }
    if (r.ok() && r.position() != r.end()) {
        t.userName = qtext(r.text());
        t.securityLevel = qtext(r.text());
    }
    return t;
}

QString cellText(const char* record, int column)
{
    Reader r = texts(record);
    switch (column) {
    case 0:
        return qtext(r.text());
    case 1: {
        r.skipTexts(2);
        const QString genTrap = qtext(r.text());
        return trapGridCodeText(genTrap, qtext(r.text()));
    }
    case 2: {
        r.skipTexts(textFields);
        if (r.number() == 0)
            return QString();
        const QString name = qtext(r.text());
        return name + QStringLiteral(": ") + qtext(r.text());
    }
    case 3:
        r.skipTexts(textFields - 1);
        return qtext(r.text());
    default:
        return QString();
    }
}

} // namespace trapRecord
