/*
 * Reads SNMP tables object by object and writes them as rows of cells. A walk asks NextObjects for
 * the object after the last OID; NextObjects sends a get-next or serves the answer from a kept
 * GetBulk run, and the cell goes to a WalkTarget. That target is either the grid or a batching one
 * that records the writes as closures and replays them later. Interfaces have a walk of their own
 * that places cells by counting, while the other tables share columnWalk, driven by a spec and
 * placing cells by OID. A target needs reset first, then each row's first cell before its addRow.
 */
#include "manage/TableWalks.h"

#include "core/IntConvert.h"
#include "core/StringGrid.h"
#include "core/TextBytes.h"
#include "manage/OIDobject.h"
#include "mib/MibNodeList.h"

#include <QLocale>
#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace {

QString oidString(const std::string& oid)
{
    return QString::fromLatin1(oid.data(), static_cast<qsizetype>(oid.size()));
}

// A text shorter than the prefix compares unequal, so no length check is needed first.
bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Where an answer belongs in the table below `entry`: its column number and the index suffix
// (".10.0.0.1") that names its row; column 0 for an OID outside the table.
struct Place {
    int column = 0;
    std::string index;
};

// With entry "1.3.6.1.2.1.4.20.1", the OID "1.3.6.1.2.1.4.20.1.2.10.0.0.1" gives column 2 and
// index ".10.0.0.1".
Place placeOf(const std::string& oid, const std::string& entry)
{
    // The size test comes first so that the character after the entry exists when it is read. That
    // character must be a dot, or "1.3.6.1.2.1.4.20.10" would pass for an OID below
    // "1.3.6.1.2.1.4.20.1".
    if (oid.size() <= entry.size() + 1 || !startsWith(oid, entry) || oid[entry.size()] != '.')
        return {};
    const std::size_t start = entry.size() + 1;
    // Without a further dot find gives npos, which min turns into the end of the text; the index
    // is then empty.
    const std::size_t dot = std::min(oid.find('.', start), oid.size());
    // Nine digits at most keep the column number within 999999999, so the sum below cannot
    // overflow an int.
    if (dot == start || dot - start > 9)
        return {};
    int column = 0;
    for (std::size_t i = start; i < dot; ++i) {
        if (oid[i] < '0' || oid[i] > '9')
            return {};
        column = column * 10 + (oid[i] - '0');
    }
    // The suffix keeps its leading dot. columnWalk compares suffixes from here only with each
    // other, so both sides have it.
    return {column, oid.substr(dot)};
}

// Codes count from 1, so code 1 is the first name; zero, negative codes and codes past the list
// give "unknown".
QString named(int code, std::initializer_list<const char*> names)
{
    if (code >= 1 && code <= static_cast<int>(names.size()))
        return QString::fromLatin1(names.begin()[code - 1]);
    return QStringLiteral("unknown");
}

// The unused row number gives this the signature that WalkColumn::render needs.
QString plainText(const std::string& raw, int)
{
    return valueText(raw);
}

// A cell's descriptor value: the value text as shown, and whether that is hexadecimal.
struct CellValue {
    QString text;
    bool hex;
};

CellValue cellValue(const std::string& raw)
{
    return {valueText(raw), !printableText(raw)};
}

// The empty third member is `collect`, and leaving it empty is what makes the column a shown one.
WalkColumn plain(const char* heading)
{
    return WalkColumn{QString::fromLatin1(heading), plainText, {}};
}

// The arcs of a dotted OID; false for anything else (an empty text included).
bool oidArcs(const std::string& oid, std::vector<std::uint32_t>& arcs)
{
    return parseOid(QString::fromLatin1(oid.data(), static_cast<qsizetype>(oid.size())), arcs);
}

// The agent's number is converted and looked up when the cell is rendered. An exception from the
// conversion leaves before writeCell is entered, so that cell is not written.
WalkColumn coded(const char* heading, QString (*name)(int))
{
    return WalkColumn{QString::fromLatin1(heading),
                      [name](const std::string& raw, int) { return name(strToInt(fromBytes(raw))); }, {}};
}

} // namespace

void GridWalkTarget::reset(const QStringList& headings)
{
    grid_.clearAll();
    // Columns added by an earlier fill go.
    if (grid_.columnCount() > headings.size())
        grid_.setColumnCount(int(headings.size()));
    // Row 0 for the headings and one empty row. The walks rely on it: they write row 1 first and
    // then call addRow, so one empty row stays below the last filled one.
    grid_.setGridRowCount(2);
    for (int c = 0; c < headings.size(); ++c)
        grid_.setCellText(c, 0, headings[c]);
}

void GridWalkTarget::addRow()
{
    grid_.setGridRowCount(grid_.gridRowCount() + 1);
}

void GridWalkTarget::writeCell(int col, int row, const QString& text, const QString& oid, const QString& value,
                               bool valueInHex)
{
    grid_.setCellText(col, row, text);
    // The descriptor's value may differ from the cell's text: an interface type cell shows
    // "ethernetCsmacd" while its descriptor holds "6".
    grid_.setObject(col, row, std::make_unique<OIDobject>(oid, value, valueInHex));
}

void GridWalkTarget::addColumn(const QString& heading)
{
    // Read before the grid grows, since the old count is the new column's number.
    const int col = grid_.columnCount();
    grid_.setColumnCount(col + 1);
    grid_.setHorizontalHeaderItem(col, new QTableWidgetItem(heading));
}

BatchedWalkTarget::BatchedWalkTarget(std::function<void(Batch&&, int)> apply) : apply_(std::move(apply))
{
    // Started here so that the first add already has a valid time to measure; sinceRequest_ stays
    // invalid until the first request.
    sinceFlush_.start();
}

void BatchedWalkTarget::add(std::function<void(WalkTarget&)> op)
{
    // The write is queued before the time is checked, so the one that finds the 100 ms passed goes
    // out with its batch.
    batch_.push_back(std::move(op));
    if (sinceFlush_.elapsed() >= 100)
        flush();
}

void BatchedWalkTarget::reset(const QStringList& headings)
{
    // The reset goes out at once: the grid empties when the fill starts, not with its first rows.
    rows_ = 0;
    // Queued behind whatever still waits, so the order of the writes holds. It bypasses add
    // because the flush below must happen whatever the time.
    batch_.push_back([headings](WalkTarget& t) { t.reset(headings); });
    flush();
}

void BatchedWalkTarget::addRow()
{
    // Counted when the walk adds the row, not when the batch is applied, so the count given to
    // `apply_` includes the rows in that batch.
    ++rows_;
    add([](WalkTarget& t) { t.addRow(); });
}

void BatchedWalkTarget::writeCell(int col, int row, const QString& text, const QString& oid, const QString& value,
                                  bool valueInHex)
{
    // Everything is captured by copy, because the write runs after the walk's own strings may be
    // gone.
    add([=](WalkTarget& t) { t.writeCell(col, row, text, oid, value, valueInHex); });
}

void BatchedWalkTarget::addColumn(const QString& heading)
{
    add([=](WalkTarget& t) { t.addColumn(heading); });
}

void BatchedWalkTarget::beforeRequest()
{
    // The time since the previous call covers that request and the handling of its answer. The
    // first call has no earlier request, and isValid keeps it from counting as slow.
    const bool slowAnswer = sinceRequest_.isValid() && sinceRequest_.elapsed() >= 20;
    sinceRequest_.start();
    if (slowAnswer || sinceFlush_.elapsed() >= 100)
        flush();
}

void BatchedWalkTarget::flush()
{
    // Restarted even when nothing waits, so an empty flush also begins a new 100 ms period.
    sinceFlush_.start();
    if (batch_.empty())
        return;
    apply_(std::move(batch_), rows_);
    // A moved-from vector has no promised content, so it is emptied explicitly before the next
    // write is queued.
    batch_.clear();
}

QString interfaceTypeName(int type)
{
    // The position in the list is the code: 6 is "ethernetCsmacd" and 24 is "softwareLoopback". A
    // name put in or taken out shifts all those after it.
    return named(type, {
        "other", "regular1822", "hdh1822", "ddnX25", "rfc877x25", "ethernetCsmacd", "iso88023Csmacd",
        "iso88024TokenBus", "iso88025TokenRing", "iso88026Man", "starLan", "proteon10Mbit", "proteon80Mbit",
        "hyperchannel", "fddi", "lapb", "sdlc", "ds1", "e1", "basicISDN", "primaryISDN",
        "propPointToPointSerial", "ppp", "softwareLoopback", "eon", "ethernet3Mbit", "nsip", "slip", "ultra",
        "ds3", "sip", "frameRelay", "rs232", "para", "arcnet", "arcnetPlus", "atm", "miox25", "sonet",
        "x25ple", "iso88022llc", "localTalk", "smdsDxi", "frameRelayService", "v35", "hssi", "hippi", "modem",
        "aal5", "sonetPath", "sonetVT", "smdslcip", "propVirtual", "propMultiplexor", "80212", "fibreChannel",
        "hippiInterface", "frameRelayInterconnect", "aflane8023", "aflane8025", "cctEmul", "fastEther", "isdn",
        "v11", "v36", "g703at64k", "g703at2mb", "qllc", "fastEtherFX", "channel", "ieee80211", "ibm370parChan",
        "escon", "dlsw", "isdns", "isdnu", "lapd", "ipSwitch", "rsrb", "atmLogical", "ds0", "ds0Bundle", "bsc",
        "async", "cnr", "iso88025Dtr", "aplrs", "arap", "propCnls", "hostPad", "termPad", "frameRelayMPI",
        "x213", "adsl", "radsl", "sdsl", "vdsl", "iso88025CRFPInt", "myrinet", "voiceEM", "voiceFXO",
        "voiceFXS", "voiceEncap", "voiceOverlp", "atmDxi", "atmFuni", "atmIma", "pppMultilinkBundle",
        "ipOverCdlc", "ipOverClaw", "stackToStack", "virtualAddress", "mpc", "ipOverAtm", "iso88025Fiber",
        "tdlc", "gigabitEthernet", "hdlc", "lapf", "v37", "x25mlp", "x25huntGroup", "trasnpHdlc", "interleave",
        "fast", "ip", "docsCableMaclayer", "docsCableDownstream", "Upstream", "a12MppSwitch", "tunnel",
        "coffee", "ces", "atmSubInterface", "I2vlan", "I3ipvlan", "I3ipxvlan", "digitalPowerline",
        "mediaMailOverIp", "dtm",
    });
}

// Code 4 is itself named "unknown", so the text does not tell it from a code outside the list.
QString interfaceStatusName(int status)
{
    return named(status, {"up", "down", "testing", "unknown", "dormant"});
}

// The bytes 00 1A 2B give "00:1A:2B", and no bytes give an empty text. Reading them as unsigned
// keeps the shifted value between 0 and 15; a negative one would index before the digits.
QString macAddressText(const std::string& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QString text;
    for (unsigned char b : bytes) {
        if (!text.isEmpty())
            text += QLatin1Char(':');
        text += QLatin1Char(hex[b >> 4]);
        text += QLatin1Char(hex[b & 0x0F]);
    }
    return text;
}

QString routeTypeName(int type)
{
    return named(type, {"other", "invalid", "direct", "indirect"});
}

QString routeProtoName(int proto)
{
    return named(proto, {"other", "local", "netmgmt", "icmp", "egp", "ggp", "hello", "rip", "is-is", "es-is",
                         "cicolgrp", "bbnSpflgp", "ospf", "bgp"});
}

// The value is a whole OID whose last arc picks the name: "1.3.6.1.2.1.25.2.1.4" is "FixedDisk".
// Another value leaves "unknown".
void getStorageType(const QString& value, QString& name)
{
    static const std::array<const char*, 8> names = {"Other", "Ram", "VirtualMemory", "FixedDisk", "RemovableDisk",
                                                     "FloppyDisk", "CompactDisk", "RamDisk"};
    name = QStringLiteral("unknown");
    for (std::size_t i = 0; i < names.size(); ++i)
        if (value == QStringLiteral("1.3.6.1.2.1.25.2.1.") + QString::number(i + 1))
            name = QString::fromLatin1(names[i]);
}

// 262144 units of 4096 bytes are 1073741824 bytes, shown as "1.000GB" where the system's decimal
// separator is a point.
QString gigabytesText(qint64 count, qint64 units)
{
    // The product wraps like the 64-bit arithmetic it stands for instead of overflowing.
    const auto bytes = static_cast<qint64>(static_cast<quint64>(count) * static_cast<quint64>(units));
    const long double gigabytes = static_cast<long double>(bytes) / 1073741824.0L;
    // ASCII digits whatever the system's language, with its decimal separator.
    QString text = QString::number(static_cast<double>(gigabytes), 'f', 3);
    text.replace(QLatin1Char('.'), QLocale::system().decimalPoint());
    return text.rightJustified(4) + QStringLiteral("GB");
}

QString runTypeName(int type)
{
    return named(type, {"unknown", "operatingSystem", "deviceDriver", "application"});
}

QString runStatusName(int status)
{
    return named(status, {"running", "runnable", "notRunnable", "invalid"});
}

// Arcs compare as numbers, so ".10" follows ".9", which it would not as text. An OID also follows
// its own prefix. An equal OID does not follow, which lets the walks stop at an agent that repeats
// itself.
bool oidFollows(const std::string& next, const std::string& asked)
{
    std::vector<uint32_t> a, b;
    if (!parseOid(QString::fromLatin1(next.data(), static_cast<qsizetype>(next.size())), a)
        || !parseOid(QString::fromLatin1(asked.data(), static_cast<qsizetype>(asked.size())), b))
        return false;
    return b < a;
}

// The base class is initialised before the members, so the message is built while the parameter
// `oid` still holds its text; only then is it moved.
AgentError::AgentError(std::int32_t status, std::string oid)
    : std::runtime_error("the agent answered " + errorStatusText(status) + " at " + oid)
    , status(status)
    , oid(std::move(oid))
{
}

namespace {

constexpr std::int32_t tooBig = 1;
constexpr std::int32_t noSuchName = 2;

// Throws AgentError for an answer with an error-status, but for SNMPv1's noSuchName.
void checkAnswer(const GetNextResult& answer, std::int32_t version, const std::string& asked)
{
    // The exempted answer goes back to the caller with its error-status still set, so callers must
    // be ready for it.
    if (answer.isError() && !(version == SnmpVersion::V1 && answer.errorStatus == noSuchName))
        throw AgentError(answer.errorStatus, asked);
}

} // namespace

// With a shared size, what one walk learns is used by later ones on the same device; without it
// the size lasts as long as this object.
std::int32_t NextObjects::bulkSize() const
{
    return peer_.bulkSize ? peer_.bulkSize->load() : ownBulkSize_;
}

void NextObjects::setBulkSize(std::int32_t size)
{
    if (peer_.bulkSize)
        peer_.bulkSize->store(size);
    else
        ownBulkSize_ = size;
}

GetNextResult NextObjects::getNext(const std::string& oid)
{
    GetNextResult answer = peer_.snmp.getNext(peer_.address, oid, peer_.community, peer_.version);
    checkAnswer(answer, peer_.version, oid);
    return answer;
}

// Serves the answer from the kept run if it can, and otherwise sends a GetBulk, keeps its ordered
// answers and returns the first. SNMPv1 and a size of 0 go straight to get-next.
GetNextResult NextObjects::next(const std::string& oid)
{
    if (peer_.version == SnmpVersion::V1 || bulkSize() <= 0)
        return getNext(oid);
    std::vector<std::uint32_t> asked;
    const bool numeric = oidArcs(oid, asked);
    // The run knows the objects from `from_` onwards. For an OID before that there may be objects
    // in between that were not read, so it needs a new request.
    if (numeric && haveRun_ && !(asked < from_)) {
        // upper_bound finds the first OID strictly after the one asked for: with .1, .2 and .5
        // kept, both .2 and .3 are answered with .5. arcs_ and answers_ run in parallel, so the
        // position serves for both.
        const auto it = std::upper_bound(arcs_.begin(), arcs_.end(), asked);
        if (it != arcs_.end())
            return answers_[std::size_t(it - arcs_.begin())];
        // Beyond the last kept answer the end is already known and needs no request. Without that
        // mark the code goes on to a new GetBulk.
        if (endOfView_)
            return GetNextResult {oid, std::string(), ValueTag::EndOfMibView};
    }
    // The old run is dropped before the request, so an AgentError below cannot leave it to answer
    // later calls.
    haveRun_ = false;
    arcs_.clear();
    answers_.clear();
    endOfView_ = false;
    BulkResult bulk;
    for (;;) {
        // Read anew each round, as it was just lowered. Starting from 25, repeated tooBig answers
        // give 12, 6, 3, 1 and then 0, where get-next takes over.
        const std::int32_t size = bulkSize();
        if (size <= 0)
            return getNext(oid);
        bulk = peer_.snmp.getBulk(peer_.address, oid, peer_.community, size);
        if (bulk.errorStatus != tooBig)
            break;
        setBulkSize(size > 1 ? size / 2 : 0);
    }
    if (bulk.errorStatus != 0)
        throw AgentError(bulk.errorStatus, oid);
    // The empty OID marks the answer as lost, and the failure text takes the place of its value.
    if (bulk.bindings.empty())
        return GetNextResult {std::string(), bulk.failure};
    // An answer to an OID that is none is taken as its get-next would be: the first binding, kept
    // for nothing after it.
    if (!numeric)
        return bulk.bindings.front();
    // The answers are kept as long as each follows the one before; an exception ends them.
    const std::vector<std::uint32_t>* previous = &asked;
    for (GetNextResult& binding : bulk.bindings) {
        if (binding.isException()) {
            endOfView_ = true;
            break;
        }
        std::vector<std::uint32_t> arcs;
        // An answer out of order ends the run, and the rest of the bindings are dropped. Once the
        // walk passes the last kept answer, a new GetBulk asks from there.
        if (!oidArcs(binding.nextOID, arcs) || !(*previous < arcs))
            break;
        // Growing arcs_ may move its elements, so `previous` is pointed at the new last one
        // straight after the push and not read in between.
        arcs_.push_back(std::move(arcs));
        previous = &arcs_.back();
        answers_.push_back(std::move(binding));
    }
    haveRun_ = true;
    // `asked` can be moved only now, because `previous` pointed at it during the loop.
    from_ = std::move(asked);
    // Returned as a copy, since the run keeps its own. If nothing was kept, the first binding was
    // not moved from either, so it is still whole for the last return.
    if (!answers_.empty())
        return answers_.front();
    if (endOfView_)
        return GetNextResult {oid, std::string(), ValueTag::EndOfMibView};
    // The first answer does not follow the OID asked for: the walk sees it as a get-next's.
    return bulk.bindings.front();
}

QStringList interfacesHeadings()
{
    return {QStringLiteral("Index"), QStringLiteral("Description"), QStringLiteral("Type"), QStringLiteral("MTU"),
            QStringLiteral("Speed"), QStringLiteral("MAC address"), QStringLiteral("Admin status"),
            QStringLiteral("Oper status"), QStringLiteral("Last change"), QStringLiteral("InOctets"),
            QStringLiteral("InUcastPkts"), QStringLiteral("InNUcastPkts"), QStringLiteral("InDiscards"),
            QStringLiteral("InErrors"), QStringLiteral("InUnknownProtos"), QStringLiteral("OutOctets"),
            QStringLiteral("OutUcastPkts"), QStringLiteral("OutNUcastPkts"), QStringLiteral("OutDiscards"),
            QStringLiteral("OutErrors"), QStringLiteral("OutQLen"), QStringLiteral("Specific")};
}

void interfacesWalk(const WalkPeer& peer, WalkTarget& target)
{
    target.reset(interfacesHeadings());
    if (peer.stopped())
        return;
    int count = 0;
    const std::string countOid = "1.3.6.1.2.1.2.1.0";
    const GetNextResult countAnswer = peer.snmp.get(peer.address, countOid, peer.community, peer.version);
    checkAnswer(countAnswer, peer.version, countOid);
    // Error answers other than SNMPv1's noSuchName have already thrown, so isError catches that
    // one here. A count that is no number also leaves just the headings.
    if (countAnswer.isError() || !tryStrToInt(fromBytes(countAnswer.value), count))
        return;
    NextObjects objects(peer);
    const std::string table = "1.3.6.1.2.1.2.2.1.";
    const std::string indexColumn = table + "1.";
    std::vector<std::string> rowIndexes; // the index suffix of each row ("3"), as the index column names it
    // The interface table; false when the walk has ended (stopped, or the answers left the table).
    const auto readTable = [&] {
        // The walk starts at the count object itself, so the first answer is the first object
        // after it.
        std::string current = "1.3.6.1.2.1.2.1.0";
        std::optional<GetNextResult> pending; // the answer that ended the index column
        // A cell's place comes from these two counters and not from its OID; the OID is checked
        // only for lying in the table and, in the first column, in the index column.
        for (int c = 0; c < 22; ++c) {
            for (int r = 1; r <= count; ++r) {
                GetNextResult answer;
                if (pending) {
                    answer = std::move(*pending);
                    pending.reset();
                } else {
                    if (peer.stopped())
                        return false;
                    answer = objects.next(current);
                }
                // A lost answer (no OID) is shown and the walk goes on; an answer beyond the table or
                // the end of the agent's objects ends it.
                const bool lost = answer.nextOID.empty();
                if (answer.isException() || (!lost && !startsWith(answer.nextOID, table)))
                    return false;
                // With a count of 5 and three rows, the fourth answer is already in column 2. The
                // count drops to 3, and the answer is held in `pending` to become row 1 of the
                // next column without a second request.
                if (c == 0 && !lost && !startsWith(answer.nextOID, indexColumn)) {
                    // The table holds fewer rows than the count says: this answer starts the next column.
                    count = r - 1;
                    pending = std::move(answer);
                    break;
                }
                const CellValue raw = cellValue(answer.value);
                QString text = raw.text;
                if (c == 2)
                    text = interfaceTypeName(strToInt(raw.text));
                else if (c == 6 || c == 7)
                    text = interfaceStatusName(strToInt(raw.text));
                else if (c == 5)
                    text = macAddressText(answer.value);
                current = answer.nextOID;
                // The MAC column's descriptor holds the colon-separated text; the other columns'
                // holds the value as read, even where the cell shows a name.
                if (c == 5)
                    target.writeCell(c, r, text, oidString(answer.nextOID), text);
                else
                    target.writeCell(c, r, text, oidString(answer.nextOID), raw.text, raw.hex);
                if (c == 0) {
                    target.addRow();
                    // A lost answer still gets an entry, an empty one, so that entry i keeps
                    // standing for grid row i + 1.
                    rowIndexes.push_back(lost ? std::string() : answer.nextOID.substr(indexColumn.size()));
                }
            }
        }
        return true;
    };
    if (!readTable() || peer.version == SnmpVersion::V1 || rowIndexes.empty())
        return;

    // ifHCInOctets and ifHCOutOctets (Counter64) of each row, read column by column.
    const std::string hcColumns[] = {"1.3.6.1.2.1.31.1.1.1.6", "1.3.6.1.2.1.31.1.1.1.10"};
    // The counters are held back until both columns are read, so a stop on the way leaves the grid
    // without the extra columns.
    std::vector<std::array<std::optional<GetNextResult>, 2>> counters(rowIndexes.size());
    bool found = false;
    for (std::size_t k = 0; k < 2; ++k) {
        const std::string prefix = hcColumns[k] + ".";
        std::string current = hcColumns[k];
        for (;;) {
            if (peer.stopped())
                return;
            GetNextResult answer = objects.next(current);
            // A lost answer has no OID and so fails the prefix test. The order test keeps an agent
            // that repeats an OID from holding the loop forever.
            if (answer.isException() || !startsWith(answer.nextOID, prefix) || !oidFollows(answer.nextOID, current))
                break;
            current = answer.nextOID;
            // Rows are matched by index suffix, which has no leading dot on either side because
            // both prefixes end in one. An index that the interface table did not give is passed
            // over.
            const auto row = std::find(rowIndexes.begin(), rowIndexes.end(), current.substr(prefix.size()));
            if (row != rowIndexes.end()) {
                counters[std::size_t(row - rowIndexes.begin())][k] = std::move(answer);
                found = true;
            }
        }
    }
    if (!found)
        return;
    target.addColumn(QStringLiteral("HCInOctets"));
    target.addColumn(QStringLiteral("HCOutOctets"));
    for (std::size_t r = 0; r < counters.size(); ++r)
        for (std::size_t k = 0; k < 2; ++k)
            if (const auto& answer = counters[r][k]) {
                const QString value = valueText(answer->value);
                // The 22 headings take columns 0 to 21, so the counters go to 22 and 23; the row
                // is one higher because row 0 holds the headings.
                target.writeCell(22 + int(k), int(r) + 1, value, oidString(answer->nextOID), value);
            }
}

// Collected columns are left out here just as columnWalk leaves them out of its grid column count,
// which keeps headings above their cells.
QStringList ColumnWalkSpec::headings() const
{
    QStringList list;
    for (const WalkColumn& column : columns)
        if (column.shown())
            list << column.heading;
    return list;
}

void columnWalk(const WalkPeer& peer, const ColumnWalkSpec& spec, WalkTarget& target)
{
    target.reset(spec.headings());

    std::string current = spec.firstColumnPrefix;
    NextObjects objects(peer);
    // The answer read last and not yet placed; each request asks for the object after it.
    std::optional<GetNextResult> pending;
    // Gives false when the walk must not go on: at an exception, or at an OID that does not follow
    // the one asked for. A lost answer counts as progress so that the caller can show its text.
    auto ask = [&] {
        const std::string asked = current;
        pending = objects.next(asked);
        current = pending->nextOID;
        return !pending->isException() && (current.empty() || oidFollows(current, asked));
    };

    // The first column gives the rows: the index suffix of each.
    std::vector<std::string> rowIndexes;
    for (;;) {
        if (peer.stopped())
            return;
        const bool advanced = ask();
        const Place place = placeOf(pending->nextOID, spec.entryPrefix);
        // The answer that ends the first column stays in `pending`, where the loop over the other
        // columns picks it up.
        if (place.column != 1 || !advanced)
            break;
        const int row = int(rowIndexes.size()) + 1;
        const CellValue value = cellValue(pending->value);
        // The first column is rendered without asking shown(), so a spec must give it a `render`.
        target.writeCell(0, row, spec.columns[0].render(pending->value, row), oidString(pending->nextOID),
                         value.text, value.hex);
        target.addRow();
        rowIndexes.push_back(place.index);
        pending.reset();
    }
    const int rows = int(rowIndexes.size());
    if (rows == 0)
        return;

    // Falls behind the table's column numbers where a column is only collected: on the disk tab,
    // table column 5 goes to grid column 3.
    int gridColumn = 0;
    for (std::size_t k = 1; k < spec.columns.size(); ++k) {
        const WalkColumn& column = spec.columns[k];
        const int columnNumber = int(k) + 1;
        if (column.shown())
            ++gridColumn;
        int done = 0; // rows up to this one are behind the walk
        for (;;) {
            if (!pending) {
                // Once the last row is filled the column is finished without another request; the
                // next column's first request goes on from there.
                if (done >= rows)
                    break;
                if (peer.stopped() || !ask())
                    return;
            }
            if (pending->isException())
                return; // the end of the agent's objects
            if (pending->nextOID.empty()) {
                // A lost answer: its text goes to the cell it was asked for, and the walk ends there.
                if (column.shown() && done < rows)
                    target.writeCell(gridColumn, done + 1, column.render(pending->value, done + 1), QString(),
                                     valueText(pending->value));
                return;
            }
            const Place place = placeOf(pending->nextOID, spec.entryPrefix);
            if (place.column < columnNumber)
                return; // beyond the table, or back in a column already read
            if (place.column > columnNumber)
                break; // this column has no more rows (or none at all): the answer waits for its own
            const GetNextResult answer = std::move(*pending);
            pending.reset();
            // The search starts after the last row filled, so an index at or before that row
            // counts as not found and its answer is dropped.
            const auto found = std::find(rowIndexes.begin() + done, rowIndexes.end(), place.index);
            if (found == rowIndexes.end())
                continue; // a row the first column does not have
            const int row = int(found - rowIndexes.begin()) + 1;
            // Rows passed over stay blank: with rows .1, .2 and .3 and answers for .1 and .3, this
            // goes from 1 to 3 and row 2 gets no cell.
            done = row;
            if (column.shown()) {
                const CellValue value = cellValue(answer.value);
                target.writeCell(gridColumn, row, column.render(answer.value, row), oidString(answer.nextOID),
                                 value.text, value.hex);
            } else {
                // Columns are read in order, so a collected value is in place before a later
                // column renders the same row.
                column.collect(answer.value, row);
            }
        }
    }
}

// The first OID is where the walk starts asking, the second is the entry that placeOf measures
// against. A column's position in the list is its table column number, so the order here must
// follow the table.
ColumnWalkSpec addressTableSpec()
{
    return {"1.3.6.1.2.1.4.20.1.1",
            "1.3.6.1.2.1.4.20.1",
            {plain("IP Address"), plain("IfIndex"), plain("NetMask"), plain("BcastAddress"), plain("ReasmMaxSize")}};
}

ColumnWalkSpec routingTableSpec()
{
    return {"1.3.6.1.2.1.4.21.1.1",
            "1.3.6.1.2.1.4.21.1",
            {plain("Destination"), plain("IfIndex"), plain("Metric1"), plain("Metric2"), plain("Metric3"),
             plain("Metric4"), plain("NextHop"), coded("Type", routeTypeName), coded("Proto", routeProtoName),
             plain("Age"), plain("Mask"), plain("Metric5"), plain("Info")}};
}

ColumnWalkSpec diskDrivesSpec()
{
    // The allocation units of each row, collected for the size columns; they live for one fill.
    // A row whose unit the agent did not give shows no size.
    auto units = std::make_shared<std::vector<std::optional<std::string>>>();
    // Rows count from 1. With a collected unit of "4096", a raw "262144" renders as "1.000GB"; a
    // row past the end of the vector or with an empty slot renders as an empty text.
    auto size = [units](const std::string& raw, int row) {
        if (row < 1 || row > static_cast<int>(units->size()) || !(*units)[row - 1])
            return QString();
        const qint64 perUnit = strToInt64(fromBytes(*(*units)[row - 1]));
        return gigabytesText(strToInt64(fromBytes(raw)), perUnit);
    };
    auto type = [](const std::string& raw, int) {
        QString name;
        getStorageType(fromBytes(raw), name);
        return name;
    };
    return {"1.3.6.1.2.1.25.2.3.1.1",
            "1.3.6.1.2.1.25.2.3.1",
            {plain("Index"), WalkColumn{QStringLiteral("Type"), type, {}}, plain("Description"),
             WalkColumn{QStringLiteral("AllocationUnits"), {},
                        [units](const std::string& raw, int row) {
                            // The vector grows just as far as the row at hand. If rows 1 and 3
                            // give a unit, it holds three slots and the second stays empty.
                            if (static_cast<int>(units->size()) < row)
                                units->resize(std::size_t(row));
                            (*units)[std::size_t(row) - 1] = raw;
                        }},
             WalkColumn{QStringLiteral("TotalBytes"), size, {}}, WalkColumn{QStringLiteral("BytesUsed"), size, {}}}};
}

// The last two columns show names, while their descriptors keep the number the agent sent, as
// columnWalk passes the two separately.
ColumnWalkSpec taskListSpec()
{
    return {"1.3.6.1.2.1.25.4.2.1.1",
            "1.3.6.1.2.1.25.4.2.1",
            {plain("Index"), plain("Name"), plain("RunID"), plain("RunPath"), plain("RunParameters"),
             coded("RunType", runTypeName), coded("RunStatus", runStatusName)}};
}
