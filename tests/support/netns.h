#pragma once

// Test fixture for everything that sends packets: a private network namespace of the test
// process, addresses and silent subnets inside it, real Net-SNMP agents and scripted UDP peers.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vireo::test {

// Moves the process into a new network namespace with only "lo" (up). Aborts the process with a
// message when that fails, so a test never runs on the machine's own network. Call it before any
// thread starts: threads started earlier stay in the old namespace.
void enterPrivateNetwork();

// True once enterPrivateNetwork() has succeeded in this process.
bool inPrivateNetwork();

// Adds an address such as "10.10.10.4/32" to a device of the namespace.
void addAddress(const std::string& cidr, const std::string& dev = "lo");

// Routes `cidr` (e.g. "10.20.0.0/16") into a veth pair whose far end drops everything and where no
// ICMP error ever comes back, so requests and echoes to those addresses simply time out. Local
// addresses on lo inside the subnet still answer (the local routing table wins).
void addSilentSubnet(const std::string& cidr);

// Routes `cidr` through a router inside the namespace that answers every packet to it with an ICMP
// destination-unreachable (host) report from 169.254.250.1.
void addUnreachableSubnet(const std::string& cidr);
// Routes `cidr` in a loop between two interfaces until each packet's TTL runs out, so every packet to
// it draws an ICMP time-exceeded report.
void addTtlExpiringSubnet(const std::string& cidr);

// Runs a shell command inside the namespace; returns its exit status (or -1).
int sh(const std::string& cmd);
// Runs a shell command and returns its standard output.
std::string shOutput(const std::string& cmd);
// Single-quotes a word for the shell.
std::string shellQuote(const std::string& word);

struct AgentOptions {
    std::string address = "127.0.0.1";
    int port = 161;
    std::string sysName = "vireo-agent";
    std::string sysDescr = "Linux vireo-agent 6.1.0 x86_64";
    std::string sysObjectID = "1.3.6.1.4.1.8072.3.2.10";
    std::string sysContact = "admin@vireo.test"; // writable with the write community
    std::string sysLocation = "lab rack 1";      // writable with the write community
    std::string readCommunity = "public";
    std::string writeCommunity = "private";
    std::vector<std::string> extraConfig;        // further snmpd.conf lines
};

// A real Net-SNMP snmpd bound to udp:<address>:<port>, with its configuration and persistent state
// in a temporary folder of its own. The constructor starts it and waits until it answers.
class SnmpAgent {
public:
    explicit SnmpAgent(AgentOptions options = {});
    ~SnmpAgent();
    SnmpAgent(const SnmpAgent&) = delete;
    SnmpAgent& operator=(const SnmpAgent&) = delete;

    // Starts the agent (if stopped) and waits until it answers; throws std::runtime_error with the
    // agent's log when it does not answer within a few seconds.
    void start();
    // Stops the agent (if running) and waits for it to end.
    void stop();
    bool running() const { return pid_ > 0; }

    const AgentOptions& options() const { return options_; }
    const std::string& address() const { return options_.address; }
    int port() const { return options_.port; }
    // "address:port", the peer form the Net-SNMP tools take.
    std::string peer() const;
    // The agent's folder (configuration, log, persistent state).
    const std::string& dir() const { return dir_; }

    // Value of one object as snmpget sees it ("-Oqv": value only, strings unquoted).
    std::string get(const std::string& oid, const std::string& community = "public") const;
    // snmpwalk output, one "OID value" line per object (numeric OIDs).
    std::string walk(const std::string& oid, const std::string& community = "public") const;

private:
    AgentOptions options_;
    std::string dir_;
    int pid_ = -1;
};

// Runs a Net-SNMP command-line tool ("snmpget", "snmpwalk", "snmpset", "snmptrap", ...) with the given
// (already shell-quoted) arguments, with MIB loading off and numeric output; returns standard output.
std::string snmpTool(const std::string& tool, const std::string& args);

// Sends an SNMPv1 trap with snmptrap to "address:port". `bindings` are (oid, type letter, value)
// triples as snmptrap takes them, e.g. {"1.3.6.1.2.1.1.5.0", "s", "router"}. Returns snmptrap's status.
struct TrapBinding {
    std::string oid;
    std::string type;
    std::string value;
};
int sendV1Trap(const std::string& destination, const std::string& community, const std::string& enterprise,
               const std::string& agentAddress, int genericTrap, int specificTrap, std::uint32_t uptime,
               const std::vector<TrapBinding>& bindings = {});

// One UDP datagram with its peer.
struct Datagram {
    std::string bytes;
    std::string address; // dotted IPv4
    int port = 0;
};

// Sends one datagram from a fresh socket bound to fromAddress:fromPort (port 0: any).
void sendDatagram(const std::string& fromAddress, int fromPort, const std::string& toAddress, int toPort,
                  const std::string& bytes);

// A scripted UDP peer: binds address:port and, on its own thread, hands every request to the
// handler; a returned value is sent back to the request's source after `replyDelayMs`.
class UdpResponder {
public:
    using Handler = std::function<std::optional<std::string>(const Datagram& request)>;

    UdpResponder(const std::string& address, int port, Handler handler);
    ~UdpResponder();
    UdpResponder(const UdpResponder&) = delete;
    UdpResponder& operator=(const UdpResponder&) = delete;

    void setReplyDelayMs(int ms) { replyDelayMs_ = ms; }
    // Sends a datagram from the responder's own address and port (a handler may send several
    // before its reply).
    void sendFromHere(const std::string& toAddress, int toPort, const std::string& bytes) const;
    int requestCount() const { return requestCount_; }
    std::vector<Datagram> requests() const;
    int port() const { return port_; }
    const std::string& address() const { return address_; }

private:
    void run();

    std::string address_;
    int port_;
    Handler handler_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> replyDelayMs_{0};
    std::atomic<int> requestCount_{0};
    mutable std::mutex mutex_;
    std::vector<Datagram> requests_;
    std::thread thread_;
};

} // namespace vireo::test
