/*
 * Carries one SnmpV3Exchange over a connected UDP socket: the exchange decides what goes out and
 * when the request is over, while this code moves the datagrams and keeps the deadline. begin
 * sends the first datagram; takeDatagram and expire then feed the exchange until step sees it done
 * and end stores the result and closes the socket. A set exchange_ marks a request still running,
 * which the loop in request relies on. A SocketError caught here becomes a result with the status
 * socketError.
 */
#include "protocol/SnmpV3Client.h"

#include "protocol/CancelToken.h"
#include "protocol/HostAddress.h"
#include "protocol/SocketError.h"
#include "protocol/TSNMPInfo.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

SnmpV3Client::SnmpV3Client(SnmpEngineCache& cache) : cache_(cache) {}

SnmpV3Client::~SnmpV3Client()
{
    close();
}

void SnmpV3Client::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void SnmpV3Client::end(const SnmpV3Result& result)
{
    // Copied before the reset, because step passes a reference into the exchange that the next
    // line destroys.
    result_ = result;
    exchange_.reset();
    close();
}

void SnmpV3Client::send(const std::string& bytes)
{
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), 0);
    if (sent < 0)
        throw SocketError(errno);
    if (static_cast<std::size_t>(sent) != bytes.size())
        throw SocketError(EMSGSIZE, "Partial send of an SNMP request");
    // Each datagram gets a full wait of its own: with 5000 ms, a discovery answered after 3 s
    // still leaves the request that follows 5 s. A negative ReceiveTimeout counts as 0.
    deadline_ = Clock::now() + std::chrono::milliseconds(ReceiveTimeout < 0 ? 0 : ReceiveTimeout);
}

bool SnmpV3Client::step(SnmpV3Exchange::Step step, std::string& out)
{
    if (step == SnmpV3Exchange::Step::send)
        send(out);
    if (step != SnmpV3Exchange::Step::done)
        return false;
    end(exchange_->result());
    return true;
}

void SnmpV3Client::begin(const std::string& host, int port, const SnmpV3Credentials& credentials, std::string pdu)
{
    close();
    result_ = SnmpV3Result();
    if (currentCancelToken().cancelled()) {
        result_.status = UsmStatus::cancelled;
        return;
    }
    try {
        sockaddr_in peer {};
        peer.sin_family = AF_INET;
        peer.sin_addr = resolveHost(host);
        peer.sin_port = htons(static_cast<std::uint16_t>(port));
        // A connected socket: the system passes on only the agent's datagrams, and an ICMP
        // port-unreachable as a refusal.
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0)
            throw SocketError(errno);
        // The key uses the resolved address, so different names of one agent share its cached
        // engine.
        exchange_ = std::make_unique<SnmpV3Exchange>(cache_, addressText(peer.sin_addr) + ":" + std::to_string(port),
                                                     credentials, std::move(pdu));
        std::string out;
        // The exchange can be done before anything is sent, for example with an empty PDU and a
        // known engine; the socket is then closed before begin returns.
        step(exchange_->start(out), out);
    } catch (const SocketError& e) {
        end(SnmpV3Result {UsmStatus::socketError, e.what(), {}, {}});
    }
}

bool SnmpV3Client::takeDatagram()
{
    if (!exchange_)
        return true;
    try {
        buffer_.resize(static_cast<std::size_t>(BufferSize > 0 ? BufferSize : 1));
        for (;;) {
            // MSG_TRUNC makes recv return the datagram's full length: with a 1500-byte buffer, one
            // of 2000 bytes gives 2000 and is skipped below. MSG_DONTWAIT ends the loop once the
            // queue is empty.
            const ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), MSG_DONTWAIT | MSG_TRUNC);
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR)
                    return false;
                // A refusal (ICMP port-unreachable) ends the wait like silence.
                if (errno == ECONNREFUSED) {
                    end(SnmpV3Result {UsmStatus::noResponse, {}, {}, exchange_->result().engineId});
                    return true;
                }
                throw SocketError(errno);
            }
            // A datagram larger than the buffer is not taken whole: it cannot be the answer.
            if (static_cast<std::size_t>(n) > buffer_.size())
                continue;
            std::string out;
            if (step(exchange_->receive(std::string_view(buffer_.data(), static_cast<std::size_t>(n)), out), out))
                return true;
        }
    } catch (const SocketError& e) {
        end(SnmpV3Result {UsmStatus::socketError, e.what(), {}, {}});
        return true;
    }
}

// A time-out need not end the request: the exchange may send a probe or try renewed keys, and this
// then returns false with a new deadline to wait for.
bool SnmpV3Client::expire()
{
    if (!exchange_)
        return true;
    try {
        std::string out;
        return step(exchange_->expire(out), out);
    } catch (const SocketError& e) {
        end(SnmpV3Result {UsmStatus::socketError, e.what(), {}, {}});
        return true;
    }
}

SnmpV3Result SnmpV3Client::request(const std::string& host, int port, const SnmpV3Credentials& credentials,
                                   std::string pdu)
{
    begin(host, port, credentials, std::move(pdu));
    while (exchange_) {
        // Never passed on as negative, which poll would take as waiting without limit; a deadline
        // already past gives 0.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        pollfd pfd {fd_, POLLIN, 0};
        // A cancel of the work ends the wait at once.
        const int ready = currentCancelToken().poll(&pfd, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready < 0 && errno == ECANCELED) {
            end(SnmpV3Result {UsmStatus::cancelled, {}, {}, exchange_->result().engineId});
            break;
        }
        if (ready < 0 && errno != EINTR) {
            end(SnmpV3Result {UsmStatus::socketError, SocketError(errno).what(), {}, {}});
            break;
        }
        if (ready > 0 && takeDatagram())
            break;
        // The deadline holds however many other datagrams keep arriving.
        if (exchange_ && Clock::now() >= deadline_)
            expire();
    }
    return result_;
}

SnmpV3Result SnmpV3Client::discover(const std::string& host, int port)
{
    // With an empty PDU the exchange ends with ok once the engine is known, before it looks at
    // keys, so blank credentials are enough.
    return request(host, port, SnmpV3Credentials(), std::string());
}

SnmpV3Result SnmpV3Client::exchange(TSNMPInfo& requestMsg, TSNMPInfo& responseMsg,
                                    const SnmpV3Credentials& credentials)
{
    // The PDU is encoded as in a v2c message, whose PDU layout SNMPv3 shares.
    const std::int32_t version = requestMsg.version;
    if (version == SnmpVersion::V1)
        requestMsg.version = SnmpVersion::V2c;
    requestMsg.packet = requestMsg.encode();
    requestMsg.version = version;
    SnmpV3Result result = request(requestMsg.host, requestMsg.port, credentials, pduOfMessage(requestMsg.packet));
    responseMsg.reset();
    if (result.ok()) {
        // The bare PDU is wrapped as a v2c message for the parser, and the record is marked V3
        // only after the parse.
        responseMsg.packet = v2cMessageOfPdu(result.pdu);
        responseMsg.parseResponse(responseMsg.packet);
        responseMsg.version = SnmpVersion::V3;
    }
    return result;
}
