/*
 * Runs the receiving end of syslog forwarding on loopback, either in-process or through a real
 * rsyslogd. Both socket collectors bind in the constructor and then start one thread, which polls,
 * receives and appends to a message list under a mutex. Test code reads copies of that list while
 * the thread goes on working. TCP bytes pass through a carry-over string from which whole frames
 * are cut, and broken framing is recorded rather than thrown. The rsyslogd variant shares no
 * memory with the test: it writes to files in a temporary directory, which are read again at each
 * query.
 */
#include "SyslogCollectors.h"

#include "support/ChildProcess.h"
#include "support/netns.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vireo::test {

namespace {

// Returns a bound IPv4 loopback socket that the caller owns and must close; every failure throws.
// Outside a private network it refuses before opening anything, so the fixed ports tests use
// cannot collide with services of the host. Port 0 lets the kernel pick a free one.
int boundSocket(int type, int port)
{
    if (!inPrivateNetwork())
        throw std::runtime_error("a collector needs a test declared NETNS");
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    // Lets a port be bound again while connections of an earlier collector linger in TIME_WAIT, as
    // when a test closes one TCP collector and opens another on the same port.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        // Saved first because close() may overwrite errno before the message is built.
        const int e = errno;
        ::close(fd);
        throw std::runtime_error("cannot bind 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(e));
    }
    return fd;
}

// A file that does not exist yet reads as an empty string, so callers can poll before anything was
// written.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

UdpCollector::UdpCollector(int port) : fd_(boundSocket(SOCK_DGRAM, port))
{
    sockaddr_in sa {};
    // With port 0 the number is known only after bind, so it is asked back from the kernel for
    // port().
    socklen_t length = sizeof sa;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &length);
    port_ = ntohs(sa.sin_port);
    // Started last, once the socket and all members that run() uses are ready.
    thread_ = std::thread([this] { run(); });
}

UdpCollector::~UdpCollector()
{
    // The order matters: the flag ends the loop, join waits for it, and only then is the
    // descriptor closed. Closed earlier, its number could be reused while the thread still polls
    // it.
    stop_ = true;
    thread_.join();
    ::close(fd_);
}

std::vector<std::string> UdpCollector::messages() const
{
    std::lock_guard lock(mutex_);
    return messages_;
}

void UdpCollector::run()
{
    // Larger than the biggest IPv4 UDP payload (65507 bytes), so recv never cuts a datagram short.
    std::string buffer(70000, '\0');
    while (!stop_) {
        pollfd p {fd_, POLLIN, 0};
        // The 20 ms timeout bounds how long the destructor waits; timeouts and poll errors both go
        // back to the stop check.
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
        // Zero is not an error here: an empty datagram is kept as an empty message.
        if (n < 0)
            continue;
        std::lock_guard lock(mutex_);
        messages_.emplace_back(buffer.data(), static_cast<std::size_t>(n));
    }
}

TcpCollector::TcpCollector(int port) : fd_(boundSocket(SOCK_STREAM, port))
{
    if (::listen(fd_, 8) != 0)
        throw std::runtime_error("listen failed");
    thread_ = std::thread([this] { run(); });
}

TcpCollector::~TcpCollector()
{
    stop_ = true;
    thread_.join();
    ::close(fd_);
}

std::vector<std::string> TcpCollector::messages() const
{
    std::lock_guard lock(mutex_);
    return messages_;
}

std::string TcpCollector::framingError() const
{
    std::lock_guard lock(mutex_);
    return framingError_;
}

// Serves one connection until it ends, then accepts the next; others wait in the listen backlog
// meanwhile.
void TcpCollector::run()
{
    while (!stop_) {
        pollfd p {fd_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        ++connections_;
        std::string stream;
        while (!stop_) {
            pollfd c {connection, POLLIN, 0};
            if (::poll(&c, 1, 20) <= 0)
                continue;
            char buffer[65536];
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            // Zero means the peer closed the connection; an error ends it in the same way.
            if (n <= 0)
                break;
            stream.append(buffer, static_cast<std::size_t>(n));
            // TCP keeps no message boundaries: one read may hold several frames or part of one, so
            // take() leaves the unfinished rest in the stream for the next read.
            take(stream);
        }
        // Bytes left over belong to an incomplete frame. An error that is already recorded is
        // kept, as it came first.
        if (!stream.empty()) {
            std::lock_guard lock(mutex_);
            if (framingError_.empty())
                framingError_ = "a connection ended inside a frame: " + stream.substr(0, 100);
        }
        ::close(connection);
    }
}

// Takes the whole frames at the start of the stream: MSG-LEN (digits, no leading zero), a space,
// MSG-LEN octets.
void TcpCollector::take(std::string& stream)
{
    for (;;) {
        const std::size_t space = stream.find(' ');
        if (space == std::string::npos) {
            // Digits without a space may be a length still arriving: "12" waits for more, while
            // "12a" or eleven digits is an error. An empty stream also returns here, the normal
            // way out once every frame is taken.
            if (stream.size() > 10 || stream.find_first_not_of("0123456789") != std::string::npos) {
                std::lock_guard lock(mutex_);
                framingError_ = "no length: " + stream.substr(0, 100);
                stream.clear();
            }
            return;
        }
        const std::string length = stream.substr(0, space);
        // At most nine digits means 999999999 at the largest, so stoul cannot overflow. A lone "0"
        // is refused along with leading zeros.
        if (length.empty() || length.size() > 9 || length[0] == '0' ||
            length.find_first_not_of("0123456789") != std::string::npos) {
            std::lock_guard lock(mutex_);
            framingError_ = "bad length '" + length + "'";
            stream.clear();
            return;
        }
        const std::size_t size = std::stoul(length);
        // For "5 " followed by five octets the space is at index 1, so 1 + 1 + 5 = 7 bytes must be
        // there; with fewer, the stream stays untouched until the next read.
        if (stream.size() < space + 1 + size)
            return;
        // Scoped to one pass of the loop, so it is released before a later pass locks the same
        // non-recursive mutex.
        std::lock_guard lock(mutex_);
        messages_.push_back(stream.substr(space + 1, size));
        stream.erase(0, space + 1 + size);
    }
}

Rsyslog::Rsyslog(int port)
{
    if (!inPrivateNetwork())
        throw std::runtime_error("Rsyslog needs a test declared NETNS");
    // mkdtemp replaces the six X in place, hence the writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "vireo-rsyslog.XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    const std::string p = std::to_string(port);
    {
        // One JSON object per message: the header fields as rsyslog's RFC 5424 parser took them,
        // the structured data as mmpstrucdata read it, and the raw message.
        std::ofstream conf(dir_ + "/rsyslog.conf");
        // The stream ends with this block, which flushes and closes the file before rsyslogd reads
        // it. The json option escapes the text fields, so a newline inside a message cannot split
        // its object over two lines; "sd" has no quotes because it is already JSON.
        conf << "global(workDirectory=\"" << dir_ << "\" maxMessageSize=\"64k\""
             << " parser.escapeControlCharactersOnReceive=\"off\")\n"
             << "module(load=\"imudp\")\nmodule(load=\"imtcp\")\nmodule(load=\"mmpstrucdata\")\n"
             << "input(type=\"imudp\" address=\"127.0.0.1\" port=\"" << p << "\")\n"
             << "input(type=\"imtcp\" address=\"127.0.0.1\" port=\"" << p << "\")\n"
             << "template(name=\"parsed\" type=\"string\" string=\"{"
             << "\\\"pri\\\":\\\"%pri%\\\",\\\"version\\\":\\\"%protocol-version%\\\","
             << "\\\"time\\\":\\\"%timereported:::date-rfc3339%\\\",\\\"host\\\":\\\"%hostname:::json%\\\","
             << "\\\"app\\\":\\\"%app-name:::json%\\\",\\\"procid\\\":\\\"%procid:::json%\\\","
             << "\\\"msgid\\\":\\\"%msgid:::json%\\\",\\\"msg\\\":\\\"%msg:::json%\\\","
             << "\\\"raw\\\":\\\"%rawmsg:::json%\\\",\\\"sd\\\":%$!rfc5424-sd%}\\n\")\n"
             << "action(type=\"mmpstrucdata\" sd_name.lowercase=\"off\")\n"
             << "action(type=\"omfile\" file=\"" << dir_ << "/messages.log\" template=\"parsed\")\n";
    }
    const std::string logPath = dir_ + "/rsyslogd.log";
    std::vector<std::string> args = {"/usr/sbin/rsyslogd", "-n", "-f", dir_ + "/rsyslog.conf", "-i", dir_ + "/rsyslogd.pid"};
    pid_ = startProcess(args, logPath);
    // Ready once both inputs listen: the TCP port takes a connection and the UDP port is bound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        // Fails at once with the daemon's own output, for instance on a rejected configuration,
        // instead of waiting out the 30 seconds.
        if (processEnded(pid_))
            throw std::runtime_error("rsyslogd ended at start:\n" + log());
        const std::string listening = shOutput("ss -Hlntu 'sport = :" + p + "' 2>/dev/null");
        if (listening.find("udp") != std::string::npos && listening.find("tcp") != std::string::npos)
            return;
        ::usleep(50000);
    }
    // A constructor that throws gets no destructor call, so the process has to be ended here.
    const std::string text = log();
    endProcess(pid_, 0);
    throw std::runtime_error("rsyslogd does not listen on port " + p + ":\n" + text);
}

Rsyslog::~Rsyslog()
{
    // The process goes before the directory it writes into. The error_code overload keeps a failed
    // removal from throwing out of the destructor.
    endProcess(pid_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

// Reads the whole file anew at each call; before the first message there is no file and the result
// is empty.
std::vector<std::string> Rsyslog::lines() const
{
    std::vector<std::string> out;
    std::istringstream in(readFile(dir_ + "/messages.log"));
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::string Rsyslog::log() const
{
    return readFile(dir_ + "/rsyslogd.log");
}

} // namespace vireo::test
