// Building the MIB browser's OID tree from the loaded nodes, and swapping it into the tree view:
// the six standard modules, every module Debian's MIB folder holds (/usr/share/snmp/mibs, from the
// libsnmp-base package: Net-SNMP's own modules, loaded with the standard ones they import), and a
// large vendor module written here (200 tables of 30 columns). Loading the modules is not timed.
//
// Usage: mib_tree_bench [benchmark flags]

#include "manage/MibTreeModel.h"
#include "mib/ISnmpMib.h"
#include "mib/MibError.h"
#include "mib/MibTree.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// Times two steps over node sets that main loads beforehand: building a MibTree alone, and
// building one, handing it to a view's model and bringing its last node into sight. Each set is a
// Loaded, a MIB component with the label shown in the results. load() appends them to the shared
// list `sets`, and a benchmark picks its set by position through its argument. All sets must
// therefore be loaded before the benchmarks run, and the order of the load() calls decides which
// argument means which set.
struct Loaded {
    ISnmpMib mib;
    QString what;
};
std::vector<std::unique_ptr<Loaded>> sets;

QStringList standardModules()
{
    QStringList files;
    for (const char* module : {"SNMPv2-SMI", "SNMPv2-TC", "SNMPv2-CONF", "SNMPv2-MIB", "IF-MIB", "HOST-RESOURCES-MIB"})
        files << QStringLiteral(VIREO_MIB_DIR "/%1.mib").arg(QLatin1String(module));
    return files;
}

// Writes the module as text into the folder and returns its path. Each table adds a table object,
// a row object and its columns, so 200 tables of 30 columns give 200 * 32 = 6400 objects below
// bigMib.
QString vendorModule(const QString& folder, int tables, int columns)
{
    QString text = QStringLiteral("VIREO-BIG-MIB DEFINITIONS ::= BEGIN\n"
                                  "IMPORTS MODULE-IDENTITY, OBJECT-TYPE, Integer32, Counter32, enterprises FROM SNMPv2-SMI\n"
                                  "        DisplayString FROM SNMPv2-TC;\n"
                                  "bigMib MODULE-IDENTITY LAST-UPDATED \"202612150000Z\" ORGANIZATION \"x\" CONTACT-INFO \"x\"\n"
                                  "    DESCRIPTION \"A large vendor module.\" ::= { enterprises 99991 }\n");
    for (int t = 1; t <= tables; ++t) {
        const QString table = QStringLiteral("big%1").arg(t);
        QString sequence;
        QString objects;
        for (int c = 1; c <= columns; ++c) {
            const QString column = QStringLiteral("%1Col%2").arg(table).arg(c);
            // Column 1 is the ranged index, multiples of 3 are strings and the rest counters: of
            // 30 columns, 1 index, 10 DisplayString and 19 Counter32.
            const QString syntax = c == 1 ? QStringLiteral("Integer32 (1..65535)")
                                   : c % 3 ? QStringLiteral("Counter32") : QStringLiteral("DisplayString");
            // The SEQUENCE lists bare type names, so the index column goes in without its range.
            sequence += QStringLiteral("%1%2 %3").arg(c > 1 ? QStringLiteral(", ") : QString(), column,
                                                       c == 1 ? QStringLiteral("Integer32") : syntax.section(QLatin1Char(' '), 0, 0));
            // The three-argument arg() fills %1 to %3 in one pass; the next calls each fill the
            // lowest marker left, so c lands in both places of %4 and the table name in %5.
            objects += QStringLiteral("%1 OBJECT-TYPE SYNTAX %2 MAX-ACCESS %3 STATUS current DESCRIPTION \"Column %4.\"\n"
                                      "    ::= { %5Entry %4 }\n")
                           .arg(column, syntax, c == 1 ? QStringLiteral("not-accessible") : QStringLiteral("read-only"))
                           .arg(c)
                           .arg(table);
        }
        // Case matters here: for table 7, big7Entry is the row object and Big7Entry its type, as
        // ASN.1 starts types with a capital and values with a small letter.
        text += QStringLiteral("%1Table OBJECT-TYPE SYNTAX SEQUENCE OF Big%2Entry MAX-ACCESS not-accessible STATUS current\n"
                               "    DESCRIPTION \"Table %2.\" ::= { bigMib %2 }\n"
                               "%1Entry OBJECT-TYPE SYNTAX Big%2Entry MAX-ACCESS not-accessible STATUS current\n"
                               "    DESCRIPTION \"Row.\" INDEX { %1Col1 } ::= { %1Table 1 }\n"
                               "Big%2Entry ::= SEQUENCE { %3 }\n")
                    .arg(table)
                    .arg(t)
                    .arg(sequence)
            + objects;
    }
    text += QStringLiteral("END\n");
    const QString path = folder + QStringLiteral("/VIREO-BIG-MIB.mib");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    return path;
}

// The set joins the list only after its files have loaded; a MibError passes to the caller and
// leaves the list as it was.
void load(const QString& what, const QStringList& files)
{
    auto set = std::make_unique<Loaded>();
    set->what = what;
    set->mib.load(files);
    std::printf("%s: %d nodes\n", what.toUtf8().constData(), set->mib.nodes().count());
    sets.push_back(std::move(set));
}

void BM_BuildOidTree(benchmark::State& state)
{
    const Loaded& set = *sets[size_t(state.range(0))];
    state.SetLabel(set.what.toStdString());
    // Taken once outside the loop, so an iteration covers only building the tree and destroying it
    // at the end of the body.
    const auto nodes = set.mib.snapshot();
    for (auto _ : state) {
        MibTree tree(nodes);
        benchmark::DoNotOptimize(tree.size());
    }
    state.counters["nodes"] = nodes->count();
}

// The tree built, swapped into the view's model, and the view laid out with the path to the last
// node expanded and scrolled to, as Find does.
void BM_BuildAndShowOidTree(benchmark::State& state)
{
    const Loaded& set = *sets[size_t(state.range(0))];
    state.SetLabel(set.what.toStdString());
    const auto nodes = set.mib.snapshot();
    QTreeView view;
    MibTreeModel model;
    view.setUniformRowHeights(true);
    view.setModel(&model);
    view.resize(300, 500);
    view.show();
    for (auto _ : state) {
        model.setTree(std::make_shared<const MibTree>(nodes));
        // The index is looked up after setTree because it has to belong to the tree just set.
        // back() needs a tree with at least one node.
        const QModelIndex last = model.indexOf(model.tree().inOrder().back());
        // Climbs from the parent to the top level, where parent() turns invalid; the last node
        // itself is not expanded.
        for (QModelIndex up = last.parent(); up.isValid(); up = up.parent())
            view.expand(up);
        view.scrollTo(last);
        // Handles the layout and paint events still queued, so that their cost falls within this
        // iteration.
        QApplication::processEvents();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, which chooses its platform plugin when constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir vendor;
    try {
        load(QStringLiteral("six standard modules"), standardModules());
        // Debian's folder: every module that loads beside the standard ones it imports.
        QStringList debian = standardModules();
        QStringList skipped;
        // Files are tried once, in name order, each beside the standard modules and those accepted
        // before it. If the folder is missing the list is empty, and the second set equals the
        // first.
        for (const QString& name : QDir(QStringLiteral("/usr/share/snmp/mibs")).entryList(QDir::Files, QDir::Name)) {
            const QString file = QStringLiteral("/usr/share/snmp/mibs/") + name;
            try {
                // A new component for each candidate, so a failed load cannot affect the next try.
                ISnmpMib probe;
                probe.load(debian + QStringList{file});
                debian << file;
            } catch (const MibError&) {
                skipped << name;
            }
        }
        // The 6 standard files are taken off the count: 56 accepted files and 3 skipped print as
        // "50 of 53".
        std::printf("/usr/share/snmp/mibs: %lld of %lld modules load beside the standard ones (left out: %s)\n",
                    qlonglong(debian.size() - 6), qlonglong(debian.size() - 6 + skipped.size()),
                    skipped.isEmpty() ? "none" : skipped.join(QStringLiteral(", ")).toUtf8().constData());
        load(QStringLiteral("Debian's MIB folder"), debian);
        load(QStringLiteral("large vendor module"), standardModules() << vendorModule(vendor.path(), 200, 30));
    } catch (const MibError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // The arguments 0 to 2 are positions in `sets`, so this bound must match the number of load()
    // calls above.
    for (int i = 0; i < 3; ++i) {
        benchmark::RegisterBenchmark("BM_BuildOidTree", BM_BuildOidTree)->Arg(i)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_BuildAndShowOidTree", BM_BuildAndShowOidTree)->Arg(i)->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
