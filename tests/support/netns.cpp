/*
 * Puts the test process into a network namespace of its own and builds small test networks there
 * by running ip and sysctl through the shell. enterPrivateNetwork() comes first: it sets
 * privateNetwork, without which SnmpAgent and UdpResponder refuse to start. A failure while
 * entering aborts the process, while the setup helpers used later throw std::runtime_error.
 * SnmpAgent forks a real snmpd and polls it with the command-line tools until it answers;
 * UdpResponder serves its socket from a thread and shares the recorded requests under a mutex.
 */
#include "support/netns.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace vireo::test {

namespace {

std::atomic<bool> privateNetwork{false};

// Aborts instead of throwing, so that no test can catch the failure and carry on in the machine's
// own network.
[[noreturn]] void die(const std::string& what)
{
    std::fprintf(stderr, "FATAL: cannot enter a private network namespace: %s (%s)\n", what.c_str(),
                 std::strerror(errno));
    std::fflush(stderr);
    std::abort();
}

// The text goes out in a single write() because the kernel accepts a uid_map or gid_map only once;
// a short write therefore counts as a failure.
void writeFile(const std::string& path, const std::string& text)
{
    int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0)
        die("open " + path);
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!ok)
        die("write " + path);
}

ino_t netNamespaceInode()
{
    struct stat st {};
    if (::stat("/proc/self/ns/net", &st) != 0)
        die("stat /proc/self/ns/net");
    return st.st_ino;
}

void bringLoopbackUp()
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        die("socket");
    ifreq ifr {};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    if (::ioctl(fd, SIOCGIFFLAGS, &ifr) != 0)
        die("SIOCGIFFLAGS lo");
    // SIOCSIFFLAGS replaces the whole flag set, so the new bits are added to the flags just read.
    ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
    if (::ioctl(fd, SIOCSIFFLAGS, &ifr) != 0)
        die("SIOCSIFFLAGS lo");
    ::close(fd);
}

void check(int status, const std::string& cmd)
{
    if (status != 0)
        throw std::runtime_error("command failed (" + std::to_string(status) + "): " + cmd);
}

// mkdtemp() replaces the X's in place, so pattern ends up as the real path, such as
// /tmp/vireo-snmpd.a1B2c3.
std::string makeTempDir(const char* stem)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + ".XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

std::string trimEnd(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

sockaddr_in makeAddress(const std::string& address, int port)
{
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address: " + address);
    return sa;
}

// The Net-SNMP tools and snmpd keep any state in the given folder and load no MIB modules.
std::string toolEnvironment(const std::string& stateDir)
{
    // Assignments before a command hold for that command alone. The last space ends the empty MIBS
    // value and separates it from the tool name that callers append.
    return "SNMP_PERSISTENT_DIR=" + shellQuote(stateDir) + " SNMPCONFPATH=" + shellQuote(stateDir) + " MIBS= ";
}

struct ToolStateDir {
    std::string path = makeTempDir("vireo-snmptools");
    // Made ahead so the tools do not announce creating it.
    ToolStateDir() { std::filesystem::create_directories(path + "/cert_indexes"); }
    ~ToolStateDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::string& toolStateDir()
{
    // Made at the first tool call, shared by the later ones and removed by the static's destructor
    // at normal exit.
    static const ToolStateDir dir;
    return dir.path;
}

} // namespace

void enterPrivateNetwork()
{
    ino_t before = netNamespaceInode();
    if (::geteuid() == 0) {
        if (::unshare(CLONE_NEWNET) != 0)
            die("unshare(CLONE_NEWNET)");
    } else {
        // Read before unshare(): in the new user namespace the ids are unmapped until the maps are
        // written.
        uid_t uid = ::geteuid();
        gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            die("unshare(CLONE_NEWUSER|CLONE_NEWNET)");
        // An unprivileged process may write gid_map only after setgroups is denied.
        writeFile("/proc/self/setgroups", "deny");
        // Maps id 0 inside to the caller's id outside, one id long: for uid 1000 the text is "0
        // 1000 1", and the process counts as root inside.
        writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n");
        writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n");
    }
    if (netNamespaceInode() == before)
        die("namespace did not change");
    bringLoopbackUp();
    privateNetwork = true;
}

bool inPrivateNetwork()
{
    return privateNetwork;
}

int sh(const std::string& cmd)
{
    int status = std::system(cmd.c_str());
    // -1 stands for a shell that could not be run or was killed by a signal; a command that is not
    // found gives the shell's 127 instead.
    if (status == -1 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::string shOutput(const std::string& cmd)
{
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

// Within single quotes the shell takes every character literally but the quote itself, so that one
// is written as close, escaped quote, reopen: it's becomes 'it'\''s'. An empty word becomes '' and
// still counts as an argument.
std::string shellQuote(const std::string& word)
{
    std::string q = "'";
    for (char c : word) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

void addAddress(const std::string& cidr, const std::string& dev)
{
    std::string cmd = "ip addr add " + shellQuote(cidr) + " dev " + shellQuote(dev);
    check(sh(cmd), cmd);
}

void addSilentSubnet(const std::string& cidr)
{
    // Each subnet gets its own veth pair and gateway so that several silent subnets can coexist.
    static int count = 0;
    int n = count++;
    std::string near = "vsil" + std::to_string(n) + "a";
    std::string far = "vsil" + std::to_string(n) + "b";
    std::string net = "169.254." + std::to_string(100 + n) + ".";
    // The gateway's neighbour entry is permanent and names a MAC that is not the far end's, so the far
    // end discards every frame as addressed to another host: no answer, no ARP, no ICMP error.
    std::vector<std::string> cmds = {
        "ip link add " + near + " type veth peer name " + far,
        "ip link set " + near + " up",
        "ip link set " + far + " up",
        "ip addr add " + net + "1/30 dev " + near,
        "ip neigh replace " + net + "2 lladdr 02:00:00:00:5e:" + std::to_string(10 + n) + " nud permanent dev " + near,
        "ip route add " + shellQuote(cidr) + " via " + net + "2 dev " + near,
    };
    // The order matters: the route is accepted once the near end is up and has an address that
    // makes the gateway reachable.
    for (const auto& cmd : cmds)
        check(sh(cmd), cmd);
}

namespace {

// One veth pair acting as a router: packets leave by vrt0a and come back in on vrt0b, where
// routing table 100 decides what becomes of them.
void ensureRouterPair()
{
    static bool made = false;
    if (made)
        return;
    // For rp_filter the kernel uses the larger of the "all" and the interface value, so both are
    // set to 0.
    std::vector<std::string> cmds = {
        "ip link add vrt0a type veth peer name vrt0b",
        "ip link set vrt0a up",
        "ip link set vrt0b up",
        "ip addr add 169.254.250.1/30 dev vrt0a",
        "ip addr add 169.254.250.2/30 dev vrt0b",
        "sysctl -q -w net.ipv4.ip_forward=1",
        // Both ends belong to this namespace, so the packets come back with a local source address.
        "sysctl -q -w net.ipv4.conf.all.accept_local=1 net.ipv4.conf.vrt0a.accept_local=1 "
        "net.ipv4.conf.vrt0b.accept_local=1",
        "sysctl -q -w net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.vrt0a.rp_filter=0 net.ipv4.conf.vrt0b.rp_filter=0",
        // Packets sent back out of the interface they came in on must not draw redirects.
        "sysctl -q -w net.ipv4.conf.all.send_redirects=0 net.ipv4.conf.vrt0a.send_redirects=0 "
        "net.ipv4.conf.vrt0b.send_redirects=0",
        "ip rule add iif vrt0b lookup 100",
    };
    for (const auto& cmd : cmds)
        check(sh(cmd), cmd);
    made = true;
}

} // namespace

void addUnreachableSubnet(const std::string& cidr)
{
    ensureRouterPair();
    // The first route sends packets out of vrt0a and so into vrt0b, where the input rule selects
    // table 100 and its unreachable entry draws the ICMP error.
    for (const auto& cmd : {"ip route add " + shellQuote(cidr) + " via 169.254.250.2 dev vrt0a",
                            "ip route add unreachable " + shellQuote(cidr) + " table 100"})
        check(sh(cmd), cmd);
}

void addTtlExpiringSubnet(const std::string& cidr)
{
    ensureRouterPair();
    // Table 100 sends what arrived on vrt0b back to vrt0a, and the main table sends it to vrt0b
    // again. Each hop takes one off the TTL: a packet sent with TTL 3 is forwarded twice and
    // expires at its third arrival.
    for (const auto& cmd : {"ip route add " + shellQuote(cidr) + " via 169.254.250.2 dev vrt0a",
                            "ip route add " + shellQuote(cidr) + " via 169.254.250.1 dev vrt0b table 100"})
        check(sh(cmd), cmd);
}

std::string snmpTool(const std::string& tool, const std::string& args)
{
    // 2>&1 puts error text into the result as well, so a timeout comes back as a message and not
    // as an empty string.
    return shOutput(toolEnvironment(toolStateDir()) + tool + " -On " + args + " 2>&1");
}

int sendV1Trap(const std::string& destination, const std::string& community, const std::string& enterprise,
               const std::string& agentAddress, int genericTrap, int specificTrap, std::uint32_t uptime,
               const std::vector<TrapBinding>& bindings)
{
    std::string cmd = toolEnvironment(toolStateDir()) + "snmptrap -v 1 -c " + shellQuote(community) + " " +
        shellQuote(destination) + " " + shellQuote(enterprise) + " " + shellQuote(agentAddress) + " " +
        std::to_string(genericTrap) + " " + std::to_string(specificTrap) + " " + std::to_string(uptime);
    for (const auto& b : bindings)
        cmd += " " + shellQuote(b.oid) + " " + shellQuote(b.type) + " " + shellQuote(b.value);
    return sh(cmd);
}

SnmpAgent::SnmpAgent(AgentOptions options) : options_(std::move(options))
{
    if (!inPrivateNetwork())
        throw std::runtime_error("SnmpAgent needs a test declared NETNS");
    dir_ = makeTempDir("vireo-snmpd");
    std::filesystem::create_directories(dir_ + "/state");
    {
        std::ofstream conf(dir_ + "/snmpd.conf");
        conf << "agentAddress udp:" << options_.address << ":" << options_.port << "\n"
             << "rocommunity " << options_.readCommunity << " default\n"
             << "rwcommunity " << options_.writeCommunity << " default\n"
             << "sysName " << options_.sysName << "\n"
             << "sysDescr " << options_.sysDescr << "\n"
             << "sysObjectID " << options_.sysObjectID << "\n";
        for (const auto& line : options_.extraConfig)
            conf << line << "\n";
    }
    {
        // Given as the persistent tokens snmpd itself saves after a set: the "sysContact" and
        // "sysLocation" configuration lines would make the two objects read-only.
        std::ofstream init(dir_ + "/writable.conf");
        init << "psyscontact " << options_.sysContact << "\n"
             << "psyslocation " << options_.sysLocation << "\n";
    }
    start();
}

SnmpAgent::~SnmpAgent()
{
    // Stopped first, because snmpd writes its state into this folder when it ends.
    stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string SnmpAgent::peer() const
{
    return options_.address + ":" + std::to_string(options_.port);
}

void SnmpAgent::start()
{
    if (running())
        return;
    // With -C snmpd reads only the files named, so the state it saved when it last stopped (engine
    // ID, boots, values set) is named too: a restarted agent is the same agent, as a device is.
    std::string configs = dir_ + "/snmpd.conf," + dir_ + "/writable.conf";
    if (std::filesystem::exists(dir_ + "/state/snmpd.conf"))
        configs += "," + dir_ + "/state/snmpd.conf";
    // -f keeps snmpd in the foreground, so the pid from fork() is the one to signal and wait for.
    std::vector<std::string> args = {
        "/usr/sbin/snmpd", "-f", "-Lf", dir_ + "/snmpd.log", "-C", "-c", configs, "-p", dir_ + "/snmpd.pid",
    };
    std::vector<std::string> env = {
        "SNMP_PERSISTENT_DIR=" + dir_ + "/state",
        "SNMPCONFPATH=" + dir_,
        "MIBS=",
        "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
    };
    // These pointers lead into the strings of args and env, which must stay unchanged until
    // execve(). They are built before fork() so the child has no need to allocate memory.
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    // The child keeps to plain system calls, since another thread may have held a lock at the
    // fork. If execve() fails, _exit(127) skips the test process's exit handlers, and the loop
    // below notices the ended child.
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    pid_ = pid;

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // Getting the pid back means that snmpd has ended and is reaped, so pid_ is cleared and
        // stop() will not signal a number the system may reuse.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("snmpd ended at start:\n" + readAll(dir_ + "/snmpd.log"));
        }
        std::string out = snmpTool("snmpget", "-v1 -t 0.2 -r 0 -c " + shellQuote(options_.readCommunity) + " " +
                                                  shellQuote(peer()) + " 1.3.6.1.2.1.1.5.0");
        if (out.find("STRING") != std::string::npos)
            return;
    }
    std::string log = readAll(dir_ + "/snmpd.log");
    stop();
    throw std::runtime_error("snmpd at " + peer() + " does not answer:\n" + log);
}

void SnmpAgent::stop()
{
    if (!running())
        return;
    ::kill(pid_, SIGTERM);
    // Up to 300 checks 10 ms apart give snmpd about 3 seconds to save its state and exit; after
    // that it is killed. Either way the child is reaped, leaving no zombie.
    for (int i = 0; i < 300; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        ::usleep(10000);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

std::string SnmpAgent::get(const std::string& oid, const std::string& community) const
{
    std::string value = trimEnd(snmpTool("snmpget", "-v1 -t 0.5 -r 1 -Oqv -c " + shellQuote(community) + " " +
                                                        shellQuote(peer()) + " " + shellQuote(oid)));
    // The length test keeps a lone quote from counting as both ends. A quoted "router" has 8
    // characters, and substr(1, 6) takes the word.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

std::string SnmpAgent::walk(const std::string& oid, const std::string& community) const
{
    return snmpTool("snmpwalk", "-v1 -t 0.5 -r 1 -Oq -c " + shellQuote(community) + " " + shellQuote(peer()) + " " +
                                    shellQuote(oid));
}

void sendDatagram(const std::string& fromAddress, int fromPort, const std::string& toAddress, int toPort,
                  const std::string& bytes)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in from = makeAddress(fromAddress, fromPort);
    sockaddr_in to = makeAddress(toAddress, toPort);
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
            static_cast<ssize_t>(bytes.size());
    int err = errno;
    ::close(fd);
    if (!ok)
        throw std::runtime_error(std::string("sendDatagram failed: ") + std::strerror(err));
}

UdpResponder::UdpResponder(const std::string& address, int port, Handler handler)
    : address_(address), port_(port), handler_(std::move(handler))
{
    if (!inPrivateNetwork())
        throw std::runtime_error("UdpResponder needs a test declared NETNS");
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in sa = makeAddress(address, port);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        int err = errno;
        ::close(fd_);
        throw std::runtime_error("UdpResponder cannot bind " + address + ":" + std::to_string(port) + ": " +
                                 std::strerror(err));
    }
    // With port 0 the kernel picks one, so the bound address is read back and port() returns the
    // real number.
    socklen_t len = sizeof sa;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    thread_ = std::thread([this] { run(); });
}

UdpResponder::~UdpResponder()
{
    // When idle, run() sees the flag after at most one 50 ms poll. The socket is closed after the
    // join, so the thread cannot use a descriptor number that has been given out again.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    ::close(fd_);
}

void UdpResponder::sendFromHere(const std::string& toAddress, int toPort, const std::string& bytes) const
{
    sockaddr_in to = makeAddress(toAddress, toPort);
    if (::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
        throw std::runtime_error(std::string("UdpResponder send failed: ") + std::strerror(errno));
}

std::vector<Datagram> UdpResponder::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

void UdpResponder::run()
{
    // Larger than the biggest UDP payload over IPv4, 65507 bytes, so no request is cut short.
    std::string buf(65536, '\0');
    while (!stop_) {
        pollfd pfd {fd_, POLLIN, 0};
        if (::poll(&pfd, 1, 50) <= 0)
            continue;
        sockaddr_in src {};
        socklen_t len = sizeof src;
        ssize_t n = ::recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&src), &len);
        if (n < 0)
            continue;
        Datagram request;
        request.bytes.assign(buf.data(), static_cast<size_t>(n));
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &src.sin_addr, text, sizeof text);
        request.address = text;
        request.port = ntohs(src.sin_port);
        {
            // Held for the push alone, so the handler can call requests() without a deadlock.
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        // Raised after the push, so whoever reads a count of n finds at least n entries in
        // requests().
        ++requestCount_;
        // No handler or a nullopt result means silence: the request is recorded but gets no
        // answer.
        std::optional<std::string> reply = handler_ ? handler_(request) : std::nullopt;
        if (!reply)
            continue;
        // Waits in 5 ms steps, so 12 ms becomes three steps, and ends early on stop_. Requests
        // arriving meanwhile queue in the socket, as this one thread serves them in turn.
        for (int waited = 0; waited < replyDelayMs_ && !stop_; waited += 5)
            ::usleep(5000);
        ::sendto(fd_, reply->data(), reply->size(), 0, reinterpret_cast<sockaddr*>(&src), len);
    }
}

} // namespace vireo::test
