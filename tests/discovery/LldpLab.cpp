/*
 * Builds a small network out of namespaces and daemons and takes it down again. Each device is a
 * sleeping holder process whose network namespace the ip commands, snmpd and lldpd then enter
 * through nsenter. Calls go in a fixed order: add for every device, wire for every cable, then
 * start, which hands lldpd the ports that wire noted. Failures surface as std::runtime_error, and
 * the destructor clears up whatever had been made by then. Queries such as waitForNeighbours and
 * describe look a device up by name and run the SNMP tools with arguments that suit its
 * configuration.
 */
#include "LldpLab.h"

#include "support/netns.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

using namespace vireo::test;

namespace {

using Clock = std::chrono::steady_clock;

void run(const std::string& cmd)
{
    if (sh(cmd) != 0)
        throw std::runtime_error("lab command failed: " + cmd);
}

std::string readAll(const std::string& path)
{
    // A file that is missing or cannot be opened gives an empty string, so a failure message can
    // be put together even when no log was written.
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Starts a program with its output to `log` (or nowhere) and the environment given added.
pid_t spawn(const std::vector<std::string>& args, const std::string& log = "/dev/null",
            const std::vector<std::string>& environment = {})
{
    // The actions run in the child in the order added: descriptor 1 must be open on the log before
    // 2 is made a copy of it, so that both streams share one file.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    std::vector<char*> argv;
    // The pointers borrow from `args`, which outlives the spawn call; the cast is there only
    // because the POSIX signature wants char*.
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The given variables go in front of the inherited ones, so a lookup that scans from the start
    // finds them first.
    std::vector<std::string> env(environment);
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    std::vector<char*> envp;
    // Pointers are taken only once `env` is complete, since a growing vector may move its strings.
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // The program is looked up in PATH, and failure comes back as the return value, not in errno.
    const int status = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (status != 0)
        throw std::runtime_error("cannot start " + args[0]);
    return pid;
}

ino_t netNamespaceOf(const std::string& pid)
{
    // The inode number identifies the namespace; 0 means it could not be read, for instance
    // because the process is gone.
    struct stat st {};
    return ::stat(("/proc/" + pid + "/ns/net").c_str(), &st) == 0 ? st.st_ino : 0;
}

// Ends a process we started: SIGTERM, then SIGKILL when it lingers.
void stop(pid_t& pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // waitpid gives 0 only while the child still runs. Once it is reaped, or is no longer our
    // child, the loop ends.
    while (::waitpid(pid, nullptr, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Marks the process as gone, so a second stop of the same field returns at once.
    pid = -1;
}

bool alive(pid_t pid)
{
    // Works only for our own children. A child that has ended is reaped by this very call, and
    // later calls then get -1, which also reads as not alive.
    return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0;
}

} // namespace

struct LldpLab::Running {
    Device setup;
    int number = 0;
    std::string address;
    std::string dir;
    std::vector<std::string> ports;
    // Process whose namespace is the device's; commands enter it by this pid.
    pid_t holder = -1;
    pid_t snmpd = -1;
    pid_t lldpd = -1;
    std::string inside() const { return "nsenter -t " + std::to_string(holder) + " -n "; }
};

bool LldpLab::available(std::string& why)
{
    // The checks form one chain, so `why` names the first thing missing and stays untouched when
    // the lab can run.
    if (::geteuid() != 0)
        why = "lldpd's privilege separation needs network namespaces made as root";
    else if (::access("/usr/sbin/lldpd", X_OK) != 0)
        why = "lldpd is not installed (scripts/install-deps installs it)";
    else if (::access("/usr/sbin/snmpd", X_OK) != 0)
        why = "snmpd is not installed";
    else
        return true;
    return false;
}

LldpLab::LldpLab()
{
    // The mgN links and 10.77.N.1 addresses are made in the current namespace, which must
    // therefore be the test's own.
    if (!inPrivateNetwork())
        throw std::runtime_error("the LLDP lab needs a test declared NETNS");
    // mkdtemp writes the final name into this buffer, so it has to be a writable array.
    char pattern[] = "/tmp/vireo-lldp.XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    // lldpd runs its configuration through lldpcli as its own unprivileged user, which must reach
    // the control socket in here.
    ::chmod(dir_.c_str(), 0755);
}

LldpLab::~LldpLab()
{
    // Daemons go before the holders because they are in the namespaces too, and a namespace lasts
    // while a process is in it. lldpd goes before the snmpd it is a subagent of.
    for (Running* d : devices_) {
        stop(d->lldpd);
        stop(d->snmpd);
    }
    // The namespaces end with their holders, and the links with them.
    for (Running* d : devices_) {
        if (d->holder > 0) {
            ::kill(d->holder, SIGKILL);
            ::waitpid(d->holder, nullptr, 0);
        }
        delete d;
    }
    // The error_code form reports failure without throwing, which a destructor must not do.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string LldpLab::add(Device setup)
{
    auto* d = new Running;
    // Listed before anything can fail, so the destructor also clears up a device that was only
    // half made.
    devices_.push_back(d);
    d->setup = std::move(setup);
    // Taken after the push, so the first device is number 1 and gets 10.77.1.2.
    d->number = int(devices_.size());
    d->address = "10.77." + std::to_string(d->number) + ".2";
    d->dir = dir_ + "/" + d->setup.name;
    std::filesystem::create_directories(d->dir + "/state");
    const ino_t own = netNamespaceOf("self");
    d->holder = spawn({"unshare", "-n", "sleep", "infinity"});
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // Right after the spawn the holder is still in our namespace until unshare has done its work.
    // Going on too early would put the device's end of the link in the test's namespace.
    while (netNamespaceOf(std::to_string(d->holder)) == own || netNamespaceOf(std::to_string(d->holder)) == 0) {
        if (Clock::now() > deadline || !alive(d->holder))
            throw std::runtime_error("no network namespace for " + d->setup.name);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string n = std::to_string(d->number);
    const std::string pid = std::to_string(d->holder);
    // The far end can be called mgmt on every device because each has a namespace of its own; the
    // near ends share ours and need the number.
    run("ip link add mg" + n + " type veth peer name mgmt netns " + pid);
    run("ip addr add 10.77." + n + ".1/24 dev mg" + n + " && ip link set mg" + n + " up");
    // nsenter runs a single program. Without the inner sh, the outer shell would split at && and
    // run the later commands outside the device.
    run(d->inside() + "sh -c 'ip link set lo up && ip addr add " + d->address +
        "/24 dev mgmt && ip link set mgmt up'");
    return d->address;
}

void LldpLab::wire(const std::string& a, const std::string& aPort, const std::string& b, const std::string& bPort)
{
    Running& da = const_cast<Running&>(device(a));
    Running& db = const_cast<Running&>(device(b));
    // Both ends are created directly in their devices' namespaces, so port names never meet the
    // names in use here.
    run("ip link add " + aPort + " netns " + std::to_string(da.holder) + " type veth peer name " + bPort + " netns " +
        std::to_string(db.holder));
    run(da.inside() + "ip link set " + aPort + " up");
    run(db.inside() + "ip link set " + bPort + " up");
    da.ports.push_back(aPort);
    db.ports.push_back(bPort);
}

void LldpLab::start()
{
    for (Running* d : devices_) {
        {
            // The block closes the stream, and so flushes the file, before snmpd is started to
            // read it.
            std::ofstream conf(d->dir + "/snmpd.conf");
            conf << "agentAddress udp:" << d->address << ":161\n"
                 << "sysName " << d->setup.name << "\n";
            // The same socket path goes to lldpd below with -X; that is how the subagent finds its
            // master.
            if (d->setup.lldp)
                conf << "master agentx\nagentXSocket " << d->dir << "/agentx.sock\n";
            if (d->setup.community)
                conf << "rocommunity public default\n";
            if (!d->setup.v3User.empty())
                conf << "createUser " << d->setup.v3User << " SHA \"" << v3Passphrase << "\" AES \"" << v3Passphrase
                     << "\"\nrouser " << d->setup.v3User << " priv\n";
        }
        // With -f snmpd stays in the foreground, so the pid kept is the daemon's own and can be
        // watched and stopped.
        d->snmpd = spawn({"nsenter", "-t", std::to_string(d->holder), "-n", "/usr/sbin/snmpd", "-f", "-Lf",
                          d->dir + "/snmpd.log", "-C", "-c", d->dir + "/snmpd.conf", "-p", d->dir + "/snmpd.pid"},
                         "/dev/null", {"SNMP_PERSISTENT_DIR=" + d->dir + "/state", "MIBS="});
    }
    // All agents start first and are waited for afterwards, so they come up side by side. Finding
    // the device's own sysName in the answer shows that its configuration is in force, and lldpd
    // starts only when its master answers.
    for (Running* d : devices_) {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (snmpTool("snmpget", snmpArgs(*d) + " " + d->address + " 1.3.6.1.2.1.1.5.0").find(d->setup.name) ==
               std::string::npos) {
            if (Clock::now() > deadline || !alive(d->snmpd))
                throw std::runtime_error("snmpd of " + d->setup.name + " does not answer:\n" +
                                         readAll(d->dir + "/snmpd.log"));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    for (Running* d : devices_) {
        if (!d->setup.lldp)
            continue;
        {
            // Its own name (the namespaces share the host's), and frequent adverts, so neighbours
            // show soon after both ends run.
            std::ofstream conf(d->dir + "/lldpd.conf");
            conf << "configure system hostname " << d->setup.name << "\nconfigure lldp tx-interval 1\n";
            for (const std::string& line : d->setup.lldpConfig)
                conf << line << "\n";
        }
        // Gives a comma list such as h3-p1,h3-p2, which limits lldpd to the wired ports and leaves
        // mgmt out.
        std::string ports;
        for (const std::string& p : d->ports)
            ports += (ports.empty() ? "" : ",") + p;
        d->lldpd = spawn({"nsenter", "-t", std::to_string(d->holder), "-n", "/usr/sbin/lldpd", "-d", "-x", "-X",
                          d->dir + "/agentx.sock", "-u", d->dir + "/lldpd.socket", "-O", d->dir + "/lldpd.conf",
                          "-I", ports, "-m", d->address},
                         d->dir + "/lldpd.log");
    }
    // Leaves time for an lldpd that cannot start to exit, so the check below can show its log.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (Running* d : devices_)
        if (d->setup.lldp && !alive(d->lldpd))
            throw std::runtime_error("lldpd of " + d->setup.name + " ended:\n" + readAll(d->dir + "/lldpd.log"));
}

bool LldpLab::waitForNeighbours(const std::string& name, int count, int timeoutMs) const
{
    const Running& d = device(name);
    const std::string column = "1.0.8802.1.1.2.1.4.1.1.5";
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The column holds the neighbour's chassis ID, so it has one line per neighbour. The
        // closing dot in the prefix keeps out error text and columns whose number merely begins
        // with 5.
        std::istringstream lines(snmpTool("snmpbulkwalk", snmpArgs(d) + " " + d.address + " " + column));
        int seen = 0;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("." + column + ".", 0) == 0)
                ++seen;
        // The count must match exactly: more neighbours than expected keep it waiting too. The
        // table is read at least once, even with a timeout of 0.
        if (seen == count)
            return true;
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

std::string LldpLab::address(const std::string& name) const
{
    return device(name).address;
}

std::string LldpLab::describe(const std::string& name) const
{
    const Running& d = device(name);
    return shOutput(d.inside() + "lldpcli -u " + shellQuote(d.dir + "/lldpd.socket") + " show neighbors 2>&1") +
        "\n--- LLDP-MIB:\n" + snmpTool("snmpbulkwalk", snmpArgs(d) + " " + d.address + " 1.0.8802.1.1.2.1.4.1") +
        "\n--- lldpd log:\n" + readAll(d.dir + "/lldpd.log") + "\n--- snmpd log:\n" + readAll(d.dir + "/snmpd.log");
}

const LldpLab::Running& LldpLab::device(const std::string& name) const
{
    // Names are expected to be unique; with duplicates the device added first is found.
    for (const Running* d : devices_)
        if (d->setup.name == name)
            return *d;
    throw std::runtime_error("no lab device " + name);
}

std::string LldpLab::snmpArgs(const Running& d) const
{
    // The community wins where a device has both; the SNMPv3 user is used only without one. One
    // second and one retry keep an unanswered call short, so the waiting loops get to check their
    // deadlines.
    if (d.setup.community)
        return "-v2c -c public -t 1 -r 1";
    return "-v3 -l authPriv -u " + shellQuote(d.setup.v3User) + " -a SHA -A " + shellQuote(v3Passphrase) +
        " -x AES -X " + shellQuote(v3Passphrase) + " -t 1 -r 1";
}
