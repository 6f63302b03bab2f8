// SNMPv3 traps and informs on the trap port: the station's engine ID and boots, the trap users of
// the options dialog and their file, and notifications from Net-SNMP's snmptrap and snmpinform.

#include "core/LabeledEdit.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "core/ToptionsForm.h"
#include "protocol/Ber.h"
#include "protocol/SnmpV3Message.h"
#include "protocol/UsmReceiver.h"
#include "support/HexBytes.h"
#include "support/SnmpBytes.h"
#include "support/UdpPeer.h"
#include "support/netns.h"
#include "support/qt/StationFixture.h"
#include "traps/GetTrapThread.h"
#include "traps/NotificationMail.h"
#include "traps/StationEngine.h"
#include "traps/TrapGrid.h"
#include "traps/TrapObject.h"
#include "traps/TrapRecord.h"
#include "traps/TrapSenders.h"
#include "traps/TrapUsers.h"
#include "traps/TrapUsersPanel.h"
#include "traps/TtrapInfoForm.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace vireo::test;

namespace {

// Both passphrases are longer than the 8-character minimum, so a test that wants a refusal has to
// put in a shorter one itself. The engine ID is written as an operator types it, with 0x, and
// stands for 9 bytes; files hold it without the prefix.
const QString authPass = QStringLiteral("trap-auth-passphrase");
const QString privPass = QStringLiteral("trap-priv-passphrase");
const QString senderEngine = QStringLiteral("0x800000000102030405");

// The mask drops the file type and keeps the permission bits along with setuid, setgid and sticky,
// so a comparison with 0600 also fails on a stray special bit. If stat fails, the zeroed struct
// yields mode 0.
mode_t fileMode(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

// Opened without QIODevice::Text, so line ends arrive as they are stored and the tests can compare
// "\r\n" exactly.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// None of the passphrases, as typed or in hexadecimal, in any file of the folder.
void expectNoPassphraseIn(const QString& folder)
{
    QDir dir(folder);
    // QDir::Files lists neither subfolders nor hidden files, so callers pass the very folder the
    // files lie in. An empty folder passes without a single check.
    for (const QString& name : dir.entryList(QDir::Files)) {
        const QByteArray bytes = fileBytes(dir.filePath(name));
        for (const QString& secret : {authPass, privPass}) {
            EXPECT_FALSE(bytes.contains(secret.toUtf8())) << name.toStdString();
            // toHex writes lowercase digits, so the file's bytes are lowered first; a key dump in
            // capitals would otherwise slip through.
            EXPECT_FALSE(bytes.toLower().contains(secret.toUtf8().toHex())) << name.toStdString();
        }
    }
}

} // namespace

TEST(StationEngine, MadeOnceAndCountsEveryStart)
{
    QTemporaryDir dir;
    // The config folder does not exist yet in the fresh temporary directory, so start has to
    // create it before it can write the file.
    const QString path = dir.filePath(QStringLiteral("config/snmpEngine.txt"));
    const StationEngine::State first = StationEngine::start(path);
    EXPECT_TRUE(first.error.isEmpty()) << first.error.toStdString();
    // RFC 3411: enterprise number with the top bit set, format 5 (octets), then the random octets.
    ASSERT_EQ(first.engineId.size(), 13u);
    // The length 5 is needed because the literal holds zero bytes; without it the string would end
    // after the first byte. With 13 bytes in total, 8 octets follow this prefix.
    EXPECT_EQ(first.engineId.substr(0, 5), std::string("\x80\x00\x00\x00\x05", 5));
    EXPECT_EQ(first.boots, 1);
    const StationEngine::State second = StationEngine::start(path);
    EXPECT_EQ(second.engineId, first.engineId);
    EXPECT_EQ(second.boots, 2);
    // The file holds the ID in lowercase hexadecimal and the count of the latest start: after two
    // starts it says 2, not the number the next start will use.
    EXPECT_EQ(fileBytes(path), QByteArray::fromStdString(first.engineId).toHex() + "\r\n2\r\n");
    // Another station makes another ID.
    QTemporaryDir other;
    EXPECT_NE(StationEngine::start(other.filePath(QStringLiteral("e.txt"))).engineId, first.engineId);

    struct Case {
        QByteArray content;
        bool kept;  // the file's ID stays
        int boots;
    };
    // The first two rows show that a 0x prefix, capitals and bare line feeds are read as well; 41
    // becomes 42. At 2147483647, the highest boots value SNMPv3 allows, the count stays where it
    // is. An unreadable count costs the file its ID even though the ID itself is sound, because
    // starting that ID again at 1 would take its boots backwards. A 4-byte ID and an empty file
    // are replaced too.
    const Case cases[] = {
        {"8000000005aabbccddeeff0011\r\n41\r\n", true, 42},
        {"0x8000000005AABBCCDDEEFF0011\n41\n", true, 42},
        {"8000000005aabbccddeeff0011\r\n2147483647\r\n", true, 2147483647},
        {"8000000005aabbccddeeff0011\r\nmany\r\n", false, 1},
        {"80000000\r\n3\r\n", false, 1},
        {"", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        f.close();
        const StationEngine::State s = StationEngine::start(path);
        EXPECT_EQ(s.boots, c.boots);
        // An ID that was not kept has to differ from the one in the file, and the next line ties
        // the error text to the same flag: replacing an ID is reported, keeping it is not.
        EXPECT_EQ(s.engineId == hexBytes("8000000005aabbccddeeff0011"), c.kept);
        EXPECT_EQ(s.error.isEmpty(), c.kept) << s.error.toStdString();
        // One more start shows what the one before left on disk. 42 goes on to 43, a replaced file
        // goes from 1 to 2, and only the highest value repeats.
        EXPECT_EQ(StationEngine::start(path).boots, c.boots == 2147483647 ? c.boots : c.boots + 1);
    }
}

// The folder of settings and keys is created for its owner alone, whatever the umask.
TEST(StationEngine, CreatesTheConfigFolderPrivate)
{
    QTemporaryDir dir;
    // With a umask of 0 nothing is masked off, so the folder ends up as 0700 only if the code asks
    // for that itself. The umask belongs to the whole process, hence the old one is put back
    // straight after the start.
    const mode_t before = ::umask(0);
    const StationEngine::State state = StationEngine::start(dir.filePath(QStringLiteral("config/snmpEngine.txt")));
    ::umask(before);
    EXPECT_TRUE(state.error.isEmpty()) << state.error.toStdString();
    EXPECT_EQ(fileMode(dir.filePath(QStringLiteral("config"))), mode_t(0700));
}

// The trap senders' file: what is written is read back, the senders' times moved on by the seconds
// since; a damaged line is named.
TEST(TrapSendersFile, ReadsBackWhatItWritesAndNamesDamage)
{
    // The values after the engine ID are boots, time and latest received time. The second sender
    // has the highest boots value and zero times, to show that these extremes survive the round
    // trip.
    const std::vector<SenderTiming> senders = {{hexBytes("800000000102030405"), 4, 5000, 4990},
                                               {hexBytes("80001f8804766972656f74657374"), 2147483647, 0, 0}};
    const QByteArray file = TrapSenders::encode(senders, 1700000000);
    // The last number on the line is the clock at the moment of writing. decode subtracts it from
    // the clock it is given to learn how many seconds have passed.
    EXPECT_TRUE(file.startsWith("800000000102030405 4 5000 4990 1700000000\r\n")) << file.toStdString();
    const std::vector<SenderTiming> later = TrapSenders::decode(file, 1700000060);
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[0].engineId, senders[0].engineId);
    EXPECT_EQ(later[0].boots, 4);
    // 60 seconds lie between writing and reading, so 5000 becomes 5060. The latest received time
    // stays at 4990, since it records what a message carried and does not run on.
    EXPECT_EQ(later[0].time, 5060);
    EXPECT_EQ(later[0].latestReceivedTime, 4990);
    EXPECT_EQ(later[1].boots, 2147483647);
    // A clock gone back moves nothing back.
    EXPECT_EQ(TrapSenders::decode(file, 1600000000)[0].time, 5000);
    // In order: an ID of 4 bytes where 5 is the least, negative boots, a missing last field, a
    // time one above 2147483647, and a good file with a bad line added, 'g' being no hexadecimal
    // digit. The last one shows that a single bad line refuses the whole file, good lines
    // included.
    for (const QByteArray& damaged : {QByteArray("80000000 4 5000 4990 1700000000\r\n"),
                                      QByteArray("800000000102030405 -1 5000 4990 1700000000\r\n"),
                                      QByteArray("800000000102030405 4 5000 4990\r\n"),
                                      QByteArray("800000000102030405 4 2147483648 4990 1700000000\r\n"),
                                      file + "80000000010203040g 1 1 1 1\r\n"}) {
        EXPECT_THROW(TrapSenders::decode(damaged, 1700000000), std::runtime_error) << damaged.toStdString();
    }
}

TEST(TrapUsersFile, KeepsLocalisedKeysOnlyAndReadsThemBack)
{
    const std::string station = hexBytes("8000000005aabbccddeeff0011");
    // One user for each security level. makeTrapUser returns an empty string when it has filled
    // its last argument and the message for the operator otherwise. An engine field that is empty
    // or holds just a space is accepted.
    std::vector<TrapUser> users(3);
    ASSERT_EQ(makeTrapUser("trapper", senderEngine, SecurityLevel::authPriv, AuthProtocol::sha256, authPass,
                           PrivProtocol::aes192, privPass, station, users[0]),
              QString());
    ASSERT_EQ(makeTrapUser("informer", "", SecurityLevel::authNoPriv, AuthProtocol::md5, authPass, PrivProtocol::aes128,
                           "", station, users[1]),
              QString());
    ASSERT_EQ(makeTrapUser("open", " ", SecurityLevel::noAuthNoPriv, AuthProtocol::sha1, "", PrivProtocol::aes128, "",
                           station, users[2]),
              QString());
    // Keys as RFC 3414 localises them: to the sender's engine for traps, to the station's for informs.
    EXPECT_EQ(users[0].forSender.authKey, localizedAuthKey(AuthProtocol::sha256, authPass.toStdString(), hexBytes("800000000102030405")));
    EXPECT_EQ(users[0].forStation.privKey,
              localizedPrivKey(AuthProtocol::sha256, PrivProtocol::aes192, privPass.toStdString(), station));
    EXPECT_TRUE(users[1].senderEngineId.empty());
    // The call passed aes128, but the level authNoPriv has no encryption, so the level wins over
    // the protocol chosen.
    EXPECT_EQ(users[1].priv, PrivProtocol::none);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trapUsers.txt"));
    // The writing and the reading TrapUsers share this receiver and the path, but the second gets
    // its users only through load, so what is compared below has been through the file.
    auto engine = std::make_shared<UsmReceiver>(station, 1);
    TrapUsers written(engine, path);
    written.replace(users);
    EXPECT_EQ(fileMode(path), mode_t(0600));
    expectNoPassphraseIn(dir.path());

    TrapUsers read(engine, path);
    read.load();
    ASSERT_EQ(read.users().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const TrapUser& a = users[i];
        const TrapUser& b = read.users()[i];
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.level, a.level);
        EXPECT_EQ(b.senderEngineId, a.senderEngineId);
        // Each user carries two key sets, one for each engine that can be authoritative. Both are
        // compared field by field, also for the user without a sender engine.
        for (auto [x, y] : {std::pair {&a.forSender, &b.forSender}, std::pair {&a.forStation, &b.forStation}}) {
            EXPECT_EQ(y->engineId, x->engineId);
            EXPECT_EQ(y->authKey, x->authKey);
            EXPECT_EQ(y->privKey, x->privKey);
            EXPECT_EQ(y->auth, x->auth);
            EXPECT_EQ(y->priv, x->priv);
        }
    }
    // Keys for another station's engine are kept but not ready for informs.
    EXPECT_FALSE(read.users()[0].informsReady(hexBytes("8000000005ffffffffffffffff")));

    // What the operator typed wrong, by name.
    struct Bad {
        QString name, engine;
        SecurityLevel level;
        QString auth, priv;
        QString error;
    };
    // Each row breaks one rule by the smallest step where there is a limit: 7 characters instead
    // of 8, names of 0 and 33 characters, an ID of 2 bytes, an ID with a digit that is not
    // hexadecimal. The engine message quotes the text as typed, with or without 0x.
    const Bad bad[] = {
        {"short", "", SecurityLevel::authNoPriv, "seven77", "", "Passphrases need at least 8 characters"},
        {"short", "", SecurityLevel::authPriv, authPass, "1234567", "Passphrases need at least 8 characters"},
        {"", "", SecurityLevel::authNoPriv, authPass, "", "User names have 1 to 32 characters"},
        {QString(33, 'u'), "", SecurityLevel::noAuthNoPriv, "", "", "User names have 1 to 32 characters"},
        {"x", "0x8000", SecurityLevel::authNoPriv, authPass, "",
         "'0x8000' is no engine ID: give 5 to 32 bytes in hexadecimal, as 0x8000000001020304"},
        {"x", "80000000010203040g", SecurityLevel::authNoPriv, authPass, "",
         "'80000000010203040g' is no engine ID: give 5 to 32 bytes in hexadecimal, as 0x8000000001020304"},
    };
    for (const Bad& b : bad) {
        TrapUser u;
        EXPECT_EQ(makeTrapUser(b.name, b.engine, b.level, AuthProtocol::sha1, b.auth, PrivProtocol::aes128, b.priv, station, u),
                  b.error);
    }

    // A damaged file is named and gives no users.
    for (const QByteArray& damaged : {QByteArray("7573 authPriv SHA AES - - - 00 11 22\r\n"),
                                      fileBytes(path).replace(" SHA-256 ", " SHA-999 "),
                                      fileBytes(path).left(fileBytes(path).size() - 5)}) {
        // All the damaged contents are built before the first pass of the loop, so they derive
        // from the good file although each pass overwrites it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
        f.close();
        TrapUsers again(engine, path);
        EXPECT_THROW(again.load(), std::runtime_error) << damaged.toStdString();
        // Lines ahead of the damage may be sound, yet none of their users is taken over: load
        // gives the whole file or nothing.
        EXPECT_TRUE(again.users().empty());
    }
}

TEST(TrapUsersFile, V3TrapsKeepTheirUserInTheJournalRecordAndV1RecordsStayAsTheyWere)
{
    TrapObject v1;
    v1.host = "10.0.0.5";
    v1.genTrap = "2";
    v1.mibOID << "ifIndex.2";
    v1.mibValue << "2";
    std::string records;
    trapRecord::append(records, v1);
    const std::size_t v1Size = records.size();
    TrapObject v3 = v1;
    // Copied from v1 and changed only in version, user and level, so any other difference read
    // back later would come from the record format.
    v3.version = 3;
    v3.userName = "trapper";
    v3.securityLevel = "authPriv";
    trapRecord::append(records, v3);
    // The records lie back to back in one string. check returns the size of the record at the
    // start of what it is given, here v1Size and not the length of the whole string, and 0 if
    // there is no valid one.
    ASSERT_EQ(trapRecord::check(records), v1Size);
    ASSERT_EQ(trapRecord::check(std::string_view(records).substr(v1Size)), records.size() - v1Size);
    // read and cellText take a bare pointer without a length, so a record has to pass check first;
    // that is why the checks above are ASSERTs.
    const TrapObject a = trapRecord::read(records.data());
    const TrapObject b = trapRecord::read(records.data() + v1Size);
    EXPECT_TRUE(a.userName.isEmpty());
    EXPECT_TRUE(a.securityLevel.isEmpty());
    EXPECT_EQ(b.userName, "trapper");
    EXPECT_EQ(b.securityLevel, "authPriv");
    EXPECT_EQ(b.mibOID, v1.mibOID);
    EXPECT_EQ(trapRecord::cellText(records.data() + v1Size, 2), "ifIndex.2: 2");
    // A record cut inside its user is no record.
    std::string cut = records.substr(v1Size, records.size() - v1Size - 3);
    // The first byte is set to the number of bytes after it. The length then fits the shortened
    // record, and the refusal has to come from the user fields running out.
    cut[0] = static_cast<char>(cut.size() - 1);
    EXPECT_EQ(trapRecord::check(cut), 0u);
}

namespace {

const std::string station = "127.0.0.1:162";
// Begins with a space so that it can be put straight behind the address. It gives snmptrap the
// uptime 4242, the linkDown notification and ifIndex.2 with the integer 2, which the tests look
// for as time ticks, "link down" and "ifIndex.2: 2".
const std::string linkDown = " 4242 1.3.6.1.6.3.1.1.5.3 1.3.6.1.2.1.2.2.1.1.2 i 2";

class V3Traps : public StationFixture {
protected:
    void prepareWorkingDirectory(const QString&) override
    {
        // The ID is fixed so that tests can derive keys for the station's engine on their own;
        // stationEngine further down has to stay the same. The count 41 turns into 42 when the
        // station starts, and informs built by hand are signed with that 42.
        writeFile(QStringLiteral("config/snmpEngine.txt"), "8000000005aabbccddeeff0011\r\n41\r\n");
        writeStandardMibList();
    }
    TrapGrid* grid() const { return MainForm->trapGrid; }
    // The grid counts two rows more than there are traps. The first trap is in row 1.
    int trapRows() const { return grid()->gridRowCount() - 2; }
    void expectTraps(int count)
    {
        // Waits for at least the wanted number, then handles pending events and compares exactly,
        // so a surplus row is noticed too. A failed ASSERT leaves only this helper; the calling
        // test goes on.
        ASSERT_TRUE(waitFor([&] { return trapRows() >= count; }, 8000)) << "listed " << trapRows() << " of " << count;
        processEvents();
        EXPECT_EQ(trapRows(), count);
    }
    template <typename T>
    T* control(const char* name) const
    {
        T* c = optionsForm->findChild<T*>(QLatin1String(name));
        // ASSERT can be used only in functions returning void, so a wrong object name is reported
        // here and the caller receives a null pointer.
        EXPECT_TRUE(c) << name;
        return c;
    }
    void type(const char* edit, const QString& text) { control<TLabeledEdit>(edit)->edit()->setText(text); }
    void choose(const char* box, const QString& item)
    {
        QComboBox* c = control<QComboBox>(box);
        const int i = c->findText(item);
        // findText returns -1 for an unknown item, and setting that index would silently leave the
        // box with no selection.
        ASSERT_GE(i, 0) << item.toStdString();
        c->setCurrentIndex(i);
    }
    // The fields of a user in the options dialog.
    void fillUser(const QString& name, const QString& engine, const QString& level, const QString& auth, const QString& priv)
    {
        type("trapUserNameLabeledEdit", name);
        type("senderEngineIdLabeledEdit", engine);
        choose("securityLevelComboBox", level);
        choose("authProtocolComboBox", auth);
        // Valid passphrases go in at every call, whatever the level. A test that needs a bad one
        // types it over the field after fillUser.
        type("authPassphraseLabeledEdit", authPass);
        choose("privProtocolComboBox", priv);
        type("privPassphraseLabeledEdit", privPass);
    }
    static std::string tool(const std::string& security, const std::string& auth = authPass.toStdString())
    {
        // The arguments go through a shell, hence the quoting. Passing another auth gives a
        // message that is well formed but signed with the wrong key.
        return security + " -A " + shellQuote(auth) + " -X " + shellQuote(privPass.toStdString());
    }
};

} // namespace

TEST_F(V3Traps, UsersFromTheOptionsTakeSnmptrapAndSnmpinformAndRefuseTheRest)
{
    // The boots of the engine file grew with this start; senders discover the ID it keeps.
    EXPECT_EQ(readFile(QStringLiteral("config/snmpEngine.txt")), "8000000005aabbccddeeff0011\r\n42\r\n");
    EXPECT_EQ(MainForm->trapUsers->engine()->boots(), 42);
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();

    optionsForm->showForm();
    optionsForm->FormActivate();
    EXPECT_EQ(control<QLabel>("stationEngineIdLabel")->text(), "Station engine ID (informs): 0x8000000005aabbccddeeff0011");
    EXPECT_EQ(control<TLabeledEdit>("authPassphraseLabeledEdit")->edit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(control<TLabeledEdit>("privPassphraseLabeledEdit")->edit()->echoMode(), QLineEdit::Password);
    // A passphrase too short is refused by name and adds nobody.
    fillUser("trapper", senderEngine, "authPriv", "SHA-256", "AES-192");
    type("authPassphraseLabeledEdit", "short");
    QTest::mouseClick(control<QPushButton>("addTrapUserButton"), Qt::LeftButton);
    EXPECT_EQ(prompts.errors, QStringList({"Passphrases need at least 8 characters"}));
    EXPECT_EQ(control<QTableWidget>("trapUsersTable")->rowCount(), 0);
    fillUser("trapper", senderEngine, "authPriv", "SHA-256", "AES-192");
    QTest::mouseClick(control<QPushButton>("addTrapUserButton"), Qt::LeftButton);
    EXPECT_TRUE(control<TLabeledEdit>("authPassphraseLabeledEdit")->text().isEmpty());
    // The second user is still in the fields when OK is pressed: it is added all the same.
    fillUser("informer", "", "authPriv", "SHA", "AES");
    QTest::mouseClick(optionsForm->okButton, Qt::LeftButton);
    EXPECT_FALSE(optionsForm->isVisible());
    ASSERT_EQ(MainForm->trapUsers->users().size(), 2u);
    EXPECT_EQ(fileMode(QStringLiteral("config/trapUsers.txt")), mode_t(0600));
    expectNoPassphraseIn(QStringLiteral("config"));

    // The users in the dialog as the operator sees them.
    optionsForm->showForm();
    optionsForm->FormActivate();
    QTableWidget* table = control<QTableWidget>("trapUsersTable");
    ASSERT_EQ(table->rowCount(), 2);
    QStringList cells;
    for (int c = 0; c < 6; ++c)
        cells << table->item(0, c)->text();
    EXPECT_EQ(cells, QStringList({"trapper", senderEngine, "authPriv", "SHA-256", "AES-192", "yes"}));
    QTest::mouseClick(optionsForm->cancelButton, Qt::LeftButton);

    // In a trap the sender's engine is the authoritative one, so -e has to name the engine the
    // user's keys were made for. The informer gives none: for an inform the receiver is
    // authoritative, and snmpinform discovers its ID.
    const std::string trapper = "-v3 -e " + senderEngine.toStdString() + " -u trapper -l authPriv -a SHA-256 -x AES-192";
    const std::string informer = "-v3 -u informer -l authPriv -a SHA -x AES";
    // The tools say nothing when they succeed; snmpinform only once its inform is acknowledged.
    EXPECT_EQ(snmpTool("snmptrap", tool(trapper) + " " + station + linkDown), "");
    // Waiting here before the inform is sent fixes the order of the rows, on which the loop below
    // relies: trapper in row 1, informer in row 2.
    expectTraps(1);
    EXPECT_EQ(snmpTool("snmpinform", "-t 3 -r 0 " + tool(informer) + " " + station + linkDown + "; echo status=$?"),
              "status=0\n");
    expectTraps(2);
    for (int r : {1, 2}) {
        SCOPED_TRACE(r);
        EXPECT_EQ(grid()->cellText(0, r), "127.0.0.1");
        EXPECT_EQ(grid()->cellText(1, r), "link down");
        EXPECT_EQ(grid()->cellText(2, r), "ifIndex.2: 2");
        const TrapObject t = *grid()->trapAt(r);
        EXPECT_EQ(t.version, 3);
        EXPECT_EQ(t.userName, r == 1 ? "trapper" : "informer");
        EXPECT_EQ(t.securityLevel, "authPriv");
        EXPECT_EQ(t.timeTicks, 4242u);
        const QStringList mail = trapMailBody(t);
        EXPECT_TRUE(mail.contains("Version: SNMPv3"));
        // QStringList::contains compares whole entries, so this line of the mail must end after
        // the colon and space: a v3 trap has no community.
        EXPECT_TRUE(mail.contains("Community string: "));
    }
    // The details dialog: the version, the user and its security level.
    grid()->selectRow(1);
    MainForm->showTrapInfo();
    EXPECT_EQ(trapInfoForm->versionLabeledEdit->text(), "v3");
    EXPECT_EQ(trapInfoForm->userLabeledEdit->text(), "trapper");
    EXPECT_EQ(trapInfoForm->securityLevelLabeledEdit->text(), "authPriv");
    EXPECT_EQ(trapInfoForm->communityStringLabeledEdit->text(), "");
    // A v2c trap shows neither.
    snmpTool("snmptrap", "-v 2c -c public " + station + linkDown);
    expectTraps(3);
    grid()->selectRow(3);
    MainForm->showTrapInfo();
    EXPECT_EQ(trapInfoForm->versionLabeledEdit->text(), "v2c");
    EXPECT_EQ(trapInfoForm->userLabeledEdit->text(), "");
    EXPECT_EQ(trapInfoForm->securityLevelLabeledEdit->text(), "");

    // A wrong passphrase and an unknown user are not listed; they are counted in the status line.
    snmpTool("snmptrap", tool(trapper, "wrong-passphrase") + " " + station + linkDown);
    // The refused count runs on through the whole test, so each wait below names the total so far:
    // 1, then 3, then 4.
    ASSERT_TRUE(waitFor([] { return MainForm->getTrapThread->refusedCount() == 1; }, 8000));
    // The count reaches the status line with the next hand-over to the GUI thread.
    EXPECT_TRUE(waitFor([&] { return statusText() == QStringLiteral("Status: 1 SNMPv3 notification refused (last: wrong digest from 127.0.0.1)"); }, 2000))
        << statusText().toStdString();
    snmpTool("snmptrap", "-v3 -e " + senderEngine.toStdString() + " -u stranger -l noAuthNoPriv " + station + linkDown);
    // No answer comes to a wrong digest, so the tool gives up after one second. Without -r 0 it
    // would send again, and each retry would add a refusal and carry the count past 3. The total
    // also shows that the tool's discovery is not counted.
    snmpTool("snmpinform", "-t 1 -r 0 " + tool("-v3 -u informer -l authPriv -a SHA -x AES", "wrong-passphrase") + " " +
                               station + linkDown);
    ASSERT_TRUE(waitFor([] { return MainForm->getTrapThread->refusedCount() == 3; }, 8000));
    EXPECT_TRUE(waitFor([&] { return statusText() == QStringLiteral("Status: 3 SNMPv3 notifications refused (last: wrong digest from 127.0.0.1)"); }, 2000))
        << statusText().toStdString();
    EXPECT_EQ(trapRows(), 3);
    EXPECT_EQ(MainForm->getTrapThread->malformedCount(), 0u);

    // Removing a user: its traps are refused from then on.
    optionsForm->showForm();
    optionsForm->FormActivate();
    control<QTableWidget>("trapUsersTable")->selectRow(0);
    QTest::mouseClick(control<QPushButton>("removeTrapUserButton"), Qt::LeftButton);
    QTest::mouseClick(optionsForm->okButton, Qt::LeftButton);
    ASSERT_EQ(MainForm->trapUsers->users().size(), 1u);
    // The very command that was listed as row 1 is now refused as coming from an unknown user, so
    // the running station follows the dialog without a restart.
    snmpTool("snmptrap", tool(trapper) + " " + station + linkDown);
    ASSERT_TRUE(waitFor([] { return MainForm->getTrapThread->refusedCount() == 4; }, 8000));
    EXPECT_TRUE(waitFor([&] { return statusText() == QStringLiteral("Status: 4 SNMPv3 notifications refused (last: unknown user from 127.0.0.1)"); }, 2000))
        << statusText().toStdString();
    EXPECT_EQ(trapRows(), 3);
    // Still just the message about the short passphrase: refused notifications go to the status
    // line and open no error prompt.
    EXPECT_EQ(prompts.errors, QStringList({"Passphrases need at least 8 characters"}));
}

namespace {

// A message of `user` to or from the engine its keys are for, as a sender encrypts and signs it.
std::string v3Message(const UsmUser& user, std::int32_t msgId, std::uint8_t flags, std::int32_t boots,
                      std::int32_t time, const std::string& pdu)
{
    SnmpV3Message m;
    m.msgId = msgId;
    m.flags = flags;
    // The engine comes from the key set handed in, so passing forSender builds a trap and
    // forStation an inform. Keys and engine ID cannot get mixed up this way.
    m.engineId = user.engineId;
    m.boots = boots;
    m.time = time;
    m.userName = user.name;
    m.scoped.contextEngineId = user.engineId;
    m.scoped.pdu = pdu;
    return secureV3Message(m, user, boots);
}

const std::string stationEngine = hexBytes("8000000005aabbccddeeff0011");
constexpr std::uint8_t authPriv = MsgFlag::auth | MsgFlag::priv;

} // namespace

// A captured trap sent 20 times is listed once; the copies are counted as refused. The sender's
// boots and time are written beside the trap users, for the owner alone.
TEST_F(V3Traps, CopiesOfACapturedTrapListOneRow)
{
    std::vector<TrapUser> users(1);
    ASSERT_EQ(makeTrapUser("trapper", senderEngine, SecurityLevel::authPriv, AuthProtocol::sha256, authPass,
                           PrivProtocol::aes128, privPass, stationEngine, users[0]),
              QString());
    MainForm->trapUsers->replace(users);
    // Built once, before the loop, so all 20 datagrams are identical down to the message ID, the
    // time and the signature.
    const std::string trap = v3Message(users[0].forSender, 77, authPriv, 4, 5000, linkDownPdu(ValueTag::SNMPv2Trap, 1));
    for (int i = 0; i < 20; ++i)
        sendDatagram("127.0.0.1", 0, "127.0.0.1", 162, trap);
    // 19 refusals and the one accepted trap add up to the 20 sent. Once this count is reached
    // nothing is on its way any more, and the single row below is final.
    ASSERT_TRUE(waitFor([] { return MainForm->getTrapThread->refusedCount() == 19; }, 8000))
        << MainForm->getTrapThread->refusedCount();
    expectTraps(1);
    EXPECT_TRUE(waitFor([&] { return statusText() == QStringLiteral("Status: 19 SNMPv3 notifications refused (last: repeated from 127.0.0.1)"); }, 2000))
        << statusText().toStdString();
    EXPECT_EQ(grid()->cellText(1, 1), "link down");
    const QString senders = QStringLiteral("config/trapSenders.txt");
    ASSERT_TRUE(waitFor([&] { return QFile::exists(senders); }, 8000));
    EXPECT_EQ(fileMode(senders), mode_t(0600));
    // Only the ID and the boots of 4 are compared, because the line also holds the clock at the
    // time of writing, which differs from run to run.
    EXPECT_TRUE(readFile(senders).startsWith("800000000102030405 4 ")) << readFile(senders).toStdString();
}

// A sender's discovery draws no reply while no user takes informs; once one does, it draws the
// Report. An inform is acknowledged every time it comes, to its own source, and listed once: an
// exact copy, and the same inform sent again as a new message (same source, port and request-id).
TEST_F(V3Traps, InformCopiesAcknowledgedEachTimeListedOnceAndNoDiscoveryWithoutInformUsers)
{
    SnmpV3Message discovery;
    discovery.msgId = 5;
    discovery.flags = MsgFlag::reportable;
    // The length 11 is given because the octets include zeros, at which a plain literal would be
    // cut off.
    discovery.scoped.pdu = berWrap(std::string("\x02\x01\x05\x02\x01\x00\x02\x01\x00\x30\x00", 11), ValueTag::GetRequest);
    const std::string probe = encodeV3Message(discovery);
    // This one peer sends everything in the test. The resent inform is recognised by source, port
    // and request-id, so a new socket for each message would make it look like a different inform.
    UdpPeer sender;
    sender.send(probe);
    EXPECT_FALSE(sender.reply(1000));

    std::vector<TrapUser> users(1);
    ASSERT_EQ(makeTrapUser("informer", "", SecurityLevel::authPriv, AuthProtocol::sha1, authPass, PrivProtocol::aes128,
                           privPass, stationEngine, users[0]),
              QString());
    // Replaced on the running station: the same probe that met silence before is answered from now
    // on.
    MainForm->trapUsers->replace(users);
    sender.send(probe);
    const std::optional<Datagram> report = sender.reply(10000);
    ASSERT_TRUE(report);
    SnmpV3Message read;
    ASSERT_TRUE(parseV3Message(report->bytes, read));
    EXPECT_EQ(read.engineId, stationEngine);
    EXPECT_EQ(read.boots, 42);

    const UsmUser& informer = users[0].forStation;
    const std::string pdu = linkDownPdu(ValueTag::InformRequest, 555);
    // Both messages wrap the same PDU with request-id 555; the resent one has a new message ID and
    // time and so another signature. Times of 1 and 2 seconds are accepted because the station has
    // only just started and USM allows 150 seconds of difference.
    const std::string inform = v3Message(informer, 1, authPriv | MsgFlag::reportable, 42, 1, pdu);
    const std::string resent = v3Message(informer, 2, authPriv | MsgFlag::reportable, 42, 2, pdu);
    for (const std::string& copy : {inform, inform, resent}) {
        sender.send(copy);
        const std::optional<Datagram> ack = sender.reply(10000);
        ASSERT_TRUE(ack);
        EXPECT_EQ(ack->port, 162);
        SnmpV3Message response;
        ASSERT_TRUE(parseV3Message(ack->bytes, response));
        // The acknowledgement is encrypted for the informer with the station's keys, so its PDU
        // can be read only after this call.
        ASSERT_TRUE(openScopedPdu(response, informer));
        PduSummary summary;
        ASSERT_TRUE(summarizePdu(response.scoped.pdu, summary));
        EXPECT_EQ(summary.tag, ValueTag::GetResponse);
        EXPECT_EQ(summary.requestId, 555);
    }
    expectTraps(1);
    // Unlike the copies of a trap, repeated informs are not counted as refused: the sender may
    // simply have missed the first acknowledgement.
    EXPECT_EQ(MainForm->getTrapThread->refusedCount(), 0u);
}

namespace {

// A station whose trap users' file others may read, as an earlier copy or a restored backup left it.
class V3TrapsWithAnOpenUsersFile : public V3Traps {
protected:
    void prepareWorkingDirectory(const QString& dir) override
    {
        // The base class goes first because it sets up the config folder and the engine file whose
        // ID the keys below are made for.
        V3Traps::prepareWorkingDirectory(dir);
        std::vector<TrapUser> users(1);
        ASSERT_EQ(makeTrapUser("trapper", senderEngine, SecurityLevel::authNoPriv, AuthProtocol::sha1, authPass,
                               PrivProtocol::none, QString(), stationEngine, users[0]),
                  QString());
        // The file is written from encode and not through replace, which would give it mode 0600
        // at once. The chmod after it sets 0644 whatever the umask has taken away.
        writeFile(QStringLiteral("config/trapUsers.txt"), TrapUsers::encode(users));
        ASSERT_EQ(::chmod("config/trapUsers.txt", 0644), 0);
    }
};

} // namespace

// Keys that others could read are made the owner's at the start, and the status line says so once.
TEST_F(V3TrapsWithAnOpenUsersFile, AreMadePrivateAtLoadAndSaidSo)
{
    EXPECT_EQ(fileMode(QStringLiteral("config/trapUsers.txt")), mode_t(0600));
    // The open mode is no reason to turn the file down: its user is loaded, and the news goes to
    // the status line without an error prompt.
    ASSERT_EQ(MainForm->trapUsers->users().size(), 1u);
    EXPECT_TRUE(waitFor([&] {
        return statusText() ==
            QStringLiteral("Status: config/trapUsers.txt could be read by other users: it is now readable by its owner only");
    })) << statusText().toStdString();
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
}
