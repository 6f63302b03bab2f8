#include "mib/MibParserProcess.h"

#include "mib/ParserWarmUp.h"
#include "mib/SmiModuleReader.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <string>
#include <new>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The helper answers a request (import path, then the files) with the size of its answer (u32
// LE, the size itself not counted), then one record per file it parsed or rejected, then an end
// record. Record: kind (u8), payload length (u32 LE), payload: the serialised definitions, the
// reason of a rejection, or nothing.
enum : char { parsedRecord = 0, rejectedRecord = 1, endRecord = 2 };

// No answer comes near this; a larger size means the helper is broken.
constexpr uint32_t maxAnswerSize = 1u << 30;

// Moves all bytes through one send or recv after another, riding out interruptions.
template <class Buffer, class Step>
bool transferAll(Buffer data, size_t size, Step step)
{
    while (size > 0) {
        const ssize_t n = step(data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool sendAll(int fd, const char* data, size_t size)
{
    return transferAll(data, size, [fd](const char* p, size_t n) { return ::send(fd, p, n, MSG_NOSIGNAL); });
}

bool receiveAll(int fd, char* data, size_t size)
{
    return transferAll(data, size, [fd](char* p, size_t n) { return ::recv(fd, p, n, 0); });
}

void putU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

uint32_t u32At(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void appendRecord(std::string& out, char kind, const std::string& payload)
{
    out.push_back(kind);
    putU32(out, uint32_t(payload.size()));
    out += payload;
}

bool receiveText(int fd, std::string& text)
{
    char size[4];
    if (!receiveAll(fd, size, 4))
        return false;
    text.resize(u32At(size));
    return receiveAll(fd, text.data(), text.size());
}

// The helper's whole life: nothing but libsmi, plain C++ and the socket. It readies itself while
// it waits to be handed out, each request starts libsmi afresh, and it ends when the station
// closes its end of the socket.
void runHelper(int fd, std::atomic<int>& progress)
{
    warmUpParser(fd);
    for (;;) {
        std::string importPath, count;
        if (!receiveText(fd, importPath) || !receiveAll(fd, count.assign(4, '\0').data(), 4))
            _exit(0);
        std::vector<std::string> files(u32At(count.data()));
        for (std::string& file : files)
            if (!receiveText(fd, file))
                _exit(0);
        // The whole answer goes out in one piece, its size first: the station wakes once per
        // request and reads the answer into one buffer of the right size.
        std::string answer(4, '\0');
        {
            SmiModuleReader reader(importPath);
            for (size_t i = 0; i < files.size(); ++i) {
                const std::string& file = files[i];
                progress.store(int(i), std::memory_order_relaxed);
                MibBinaryWriter writer;
                std::string reason;
                const bool parsed = reader.read(file, writer, reason);
                appendRecord(answer, parsed ? parsedRecord : rejectedRecord, parsed ? writer.finish() : reason);
                if (!parsed)
                    break;
            }
        }
        appendRecord(answer, endRecord, std::string());
        std::string size;
        putU32(size, uint32_t(answer.size() - 4));
        answer.replace(0, 4, size);
        if (!sendAll(fd, answer.data(), answer.size()))
            _exit(0);
    }
}

// A fault in the helper ends the helper alone: the station's own handlers for fatal signals
// (and those of sanitizers, when built with them) must not run in it.
extern "C" void __sanitizer_set_death_callback(void (*)(void)) __attribute__((weak));

void dropInheritedFaultHandlers()
{
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP})
        ::signal(sig, SIG_DFL);
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(nullptr);
}

// Closes every descriptor the process inherited but the one it talks on.
void closeInheritedDescriptors(int keep)
{
    if (keep > 3)
        ::close_range(3, unsigned(keep - 1), 0);
    ::close_range(unsigned(keep + 1), ~0u, 0);
}

// In a fresh child: dies with its parent, keeps only its socket, leaves faults to the default.
void becomeChildOf(pid_t parent, int keep)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        _exit(0);
    closeInheritedDescriptors(keep);
    dropInheritedFaultHandlers();
}

// Requests to the spawner: fork a helper (answer: its pid and the station's end of its socket),
// or reap one (answer: its wait status).
enum : char { forkCommand = 'F', reapCommand = 'R' };

bool sendDescriptor(int socket, int32_t pid, int fd)
{
    char payload[4];
    std::memcpy(payload, &pid, 4);
    iovec io{payload, 4};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    if (fd >= 0) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&msg);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
    }
    ssize_t n;
    while ((n = ::sendmsg(socket, &msg, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return n == 4;
}

bool receiveDescriptor(int socket, int32_t& pid, int& fd)
{
    char payload[4];
    iovec io{payload, 4};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    while ((n = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC | MSG_WAITALL)) < 0 && errno == EINTR) {
    }
    fd = -1;
    for (cmsghdr* header = CMSG_FIRSTHDR(&msg); header; header = CMSG_NXTHDR(&msg, header))
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS)
            std::memcpy(&fd, CMSG_DATA(header), sizeof(int));
    std::memcpy(&pid, payload, 4);
    if (n == 4 && pid > 0 && fd >= 0)
        return true;
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    return false;
}

// Forks a child of this process that runs `body` on its end of a new socket.
bool forkChild(void (*body)(int, std::atomic<int>&), std::atomic<int>& progress, pid_t& pid, int& socket)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    const pid_t parent = ::getpid();
    pid = ::fork();
    if (pid == 0) {
        becomeChildOf(parent, fds[1]);
        body(fds[1], progress);
        _exit(0);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return false;
    }
    socket = fds[0];
    return true;
}

// The spawner: forked while the program starts, still small and without threads, it forks every
// helper: the first at once, each later one when the one before has ended, so a parse seldom
// waits for a fork. A helper forked from the station itself would share the station's pages:
// each page either side then writes to is copied first, and the station would pay that again
// after every helper that dies on a bad file.
void runSpawner(int control, std::atomic<int>& progress)
{
    pid_t readyPid = -1;
    int readyFd = -1;
    const auto forkReady = [&] {
        if (!forkChild(runHelper, progress, readyPid, readyFd)) {
            readyPid = -1;
            readyFd = -1;
        }
    };
    forkReady();
    for (;;) {
        char command;
        if (!receiveAll(control, &command, 1))
            _exit(0);
        if (command == forkCommand) {
            if (readyPid < 0)
                forkReady();
            const bool sent = sendDescriptor(control, int32_t(readyPid), readyFd);
            if (readyFd >= 0)
                ::close(readyFd);
            readyPid = -1;
            readyFd = -1;
            if (!sent)
                _exit(0);
        } else if (command == reapCommand) {
            char pidBytes[4];
            if (!receiveAll(control, pidBytes, 4))
                _exit(0);
            int32_t pid;
            std::memcpy(&pid, pidBytes, 4);
            int status = 0;
            while (::waitpid(pid_t(pid), &status, 0) < 0 && errno == EINTR) {
            }
            if (!sendAll(control, reinterpret_cast<const char*>(&status), sizeof status))
                _exit(0);
            // The station will want a new helper; it is made now rather than while one parses.
            if (readyPid < 0)
                forkReady();
        } else {
            _exit(0);
        }
    }
}

QString startError()
{
    return QStringLiteral("cannot start the MIB parser: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

MibParserProcess& MibParserProcess::instance()
{
    static MibParserProcess parser;
    return parser;
}

namespace {
// The spawner is forked while the program starts up, before it has threads or much memory.
const bool preparedAtStart = (MibParserProcess::instance().prepare(), true);
}  // namespace

MibParserProcess::~MibParserProcess()
{
    for (int fd : {socket_, spawnerSocket_})
        if (fd >= 0)
            ::close(fd);
}

void MibParserProcess::prepare()
{
    if (!progress_) {
        void* page = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED)
            return;
        progress_ = new (page) std::atomic<int>(0);
    }
    if (spawnerSocket_ < 0 && !forkChild(runSpawner, *progress_, spawnerPid_, spawnerSocket_))
        spawnerPid_ = -1;
}

void MibParserProcess::stopSpawner()
{
    if (spawnerSocket_ >= 0)
        ::close(spawnerSocket_);
    spawnerSocket_ = -1;
    if (spawnerPid_ > 0) {
        while (::waitpid(spawnerPid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    spawnerPid_ = -1;
}

bool MibParserProcess::start(QString& error)
{
    // A spawner that failed (it is never meant to) is replaced once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        prepare();
        if (spawnerSocket_ < 0) {
            error = startError();
            return false;
        }
        const char command = forkCommand;
        int32_t pid = -1;
        int fd = -1;
        if (sendAll(spawnerSocket_, &command, 1) && receiveDescriptor(spawnerSocket_, pid, fd)) {
            pid_ = pid_t(pid);
            socket_ = fd;
            return true;
        }
        stopSpawner();
    }
    error = QStringLiteral("cannot start the MIB parser");
    return false;
}

int MibParserProcess::endChild(bool kill)
{
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
    int status = 0;
    if (pid_ > 0) {
        if (kill)
            ::kill(pid_, SIGKILL);
        // The spawner reaps its child; until then the pid cannot be taken by another process.
        std::string request(1, reapCommand);
        putU32(request, uint32_t(pid_));
        if (spawnerSocket_ < 0 || !sendAll(spawnerSocket_, request.data(), request.size())
            || !receiveAll(spawnerSocket_, reinterpret_cast<char*>(&status), sizeof status))
            stopSpawner();
    }
    pid_ = -1;
    return status;
}

void MibParserProcess::stop()
{
    endChild(false);
    stopSpawner();
}

ParsedModules MibParserProcess::parse(const QStringList& files, const QStringList& importFolders, int timeoutMs)
{
    ParsedModules result;
    if (files.isEmpty())
        return result;

    std::string request;
    std::string importPath;
    for (const QString& folder : importFolders) {
        // libsmi splits its path at colons; a folder whose name holds one cannot be searched.
        if (folder.contains(QLatin1Char(':')))
            continue;
        if (!importPath.empty())
            importPath += ':';
        importPath += folder.toLocal8Bit().toStdString();
    }
    putU32(request, uint32_t(importPath.size()));
    request += importPath;
    putU32(request, uint32_t(files.size()));
    for (const QString& file : files) {
        // An absolute path makes libsmi read this very file instead of searching for a module name.
        const std::string path = QFileInfo(file).absoluteFilePath().toLocal8Bit().toStdString();
        putU32(request, uint32_t(path.size()));
        request += path;
    }

    // A helper that ended since the last parse (or was never started) is replaced once.
    if (progress_)
        progress_->store(0);
    bool sent = socket_ >= 0 && sendAll(socket_, request.data(), request.size());
    if (!sent) {
        endChild(true);
        QString error;
        if (!start(error)) {
            result.failedAt = 0;
            result.reason = error;
            return result;
        }
        sent = sendAll(socket_, request.data(), request.size());
    }

    // The answer is read straight into one buffer once its size has come.
    char sizeBytes[4];
    size_t sizeRead = 0;
    qsizetype received = 0;
    bool timedOut = false;
    const QDeadlineTimer deadline(timeoutMs);
    while (sent && (sizeRead < 4 || received < result.answer.size())) {
        pollfd p{socket_, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(std::clamp<qint64>(deadline.remainingTime(), 0, 1000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0 && deadline.hasExpired()) {
            timedOut = true;
            break;
        }
        if (ready <= 0)
            continue;
        const ssize_t n = sizeRead < 4 ? ::recv(socket_, sizeBytes + sizeRead, 4 - sizeRead, 0)
                                       : ::recv(socket_, result.answer.data() + received,
                                                size_t(result.answer.size() - received), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (sizeRead < 4) {
            sizeRead += size_t(n);
            if (sizeRead == 4) {
                // A helper announcing more than it could ever send is broken: nothing is taken.
                const uint32_t size = u32At(sizeBytes);
                if (size > maxAnswerSize)
                    break;
                result.answer.resize(qsizetype(size));
            }
        } else {
            received += n;
        }
    }

    // Take every complete record received.
    bool ended = false;
    for (qsizetype pos = 0; !ended && pos + 5 <= received;) {
        const uint32_t size = u32At(result.answer.constData() + pos + 1);
        if (qsizetype(size) > received - pos - 5)
            break;
        const char kind = result.answer[pos];
        const ParsedModules::Span payload{pos + 5, qsizetype(size)};
        pos += 5 + qsizetype(size);
        if (kind == parsedRecord) {
            result.chunks.push_back(payload);
        } else if (kind == rejectedRecord) {
            result.failedAt = int(result.chunks.size());
            result.reason = QString::fromUtf8(result.answer.constData() + payload.offset, payload.size);
        } else {
            ended = true;
        }
    }
    if (ended && result.failedAt < 0 && int(result.chunks.size()) == files.size())
        return result;

    // A helper that crashed or hung is gone or ended here; the next parse starts a fresh one.
    if (timedOut) {
        endChild(true);
    } else if (!ended) {
        // It closed the socket without ending its answer: it died (a zombie ignores the kill).
        const int status = endChild(true);
        if (result.failedAt < 0 && WIFSIGNALED(status))
            result.reason = QStringLiteral("the MIB parser failed on this file (signal %1)").arg(WTERMSIG(status));
    }
    if (result.failedAt < 0) {
        // The answer of a helper that died is lost; the shared page tells which file it was on.
        const int reached = progress_ ? progress_->load() : 0;
        result.failedAt = std::clamp(reached, int(result.chunks.size()), int(files.size()) - 1);
        if (timedOut)
            result.reason = QStringLiteral("the MIB parser did not finish this file in time");
        else if (result.reason.isEmpty())
            result.reason = QStringLiteral("the MIB parser stopped on this file");
    }
    return result;
}
