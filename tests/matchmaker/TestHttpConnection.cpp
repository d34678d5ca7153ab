/*
 * Speaks HTTP/1.1 over one plain TCP connection, leaving tests in control of the exact bytes sent.
 * Request() only builds text, which Send() writes out. Read() and ClosedByPeer() both append what
 * arrives to buffer_, and Read() cuts one response at a time from its front, so bytes beyond that
 * response wait for the next call. Waits are bounded by a deadline fixed when the call starts.
 */
#include "matchmaker/TestHttpConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <utility>

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// Matches names without regard to case and skips the status line by starting at the first line
// break. Looking up "content-length" in a head holding "Content-Length: 12" gives "12"; an absent
// header gives an empty string.
std::string TestHttpConnection::Response::Header(const std::string& name) const {
    const std::string wanted = Lower(name) + ":";
    std::size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size()) {
        const std::size_t next = head.find("\r\n", at + 2);
        const std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        if (Lower(line.substr(0, wanted.size())) == wanted) {
            std::string value = line.substr(wanted.size());
            // For an empty or all-space value the search returns npos, and the erase then clears
            // the whole string.
            value.erase(0, value.find_first_not_of(' '));
            return value;
        }
        at = next;
    }
    return {};
}

// Binds the local end to `fromAddress` with port 0, so the server sees that address as the peer
// while the kernel picks the port. fd_ is assigned only once the connection is up.
TestHttpConnection::TestHttpConnection(const std::string& fromAddress, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, fromAddress.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return;
    }
    fd_ = fd;
}

TestHttpConnection::~TestHttpConnection() {
    if (fd_ >= 0) close(fd_);
}

// Leaves -1 behind so the moved-from object's destructor does not close the descriptor now owned
// here.
TestHttpConnection::TestHttpConnection(TestHttpConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), buffer_(std::move(other.buffer_)) {}

bool TestHttpConnection::Send(const std::string& bytes) {
    std::size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        // May accept only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a closed
        // connection into an error return instead of a SIGPIPE that would end the test process.
        const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return fd_ >= 0;
}

std::string TestHttpConnection::Request(const std::string& method, const std::string& path, const std::string& body,
                                        bool close) {
    std::string text = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // A POST with an empty body still announces Content-Length: 0.
    if (!body.empty() || method == "POST")
        text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    if (close) text += "Connection: close\r\n";
    return text + "\r\n" + body;
}

bool TestHttpConnection::Fill(std::chrono::steady_clock::time_point deadline) {
    if (fd_ < 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Less than a full millisecond rounds down to 0 and counts as expired. A negative value must
    // not reach poll(), which would wait without limit.
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[4096];
    const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
}

std::optional<TestHttpConnection::Response> TestHttpConnection::Read(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t headEnd;
    // On a timeout the partial bytes stay in buffer_, so a later Read() can carry on from them.
    while ((headEnd = buffer_.find("\r\n\r\n")) == std::string::npos)
        if (!Fill(deadline)) return std::nullopt;
    Response r;
    r.head = buffer_.substr(0, headEnd);
    // "HTTP/1.1 " takes 9 characters and the status code 3, hence the minimum of 12 and the offset
    // of 9 below.
    if (r.head.compare(0, 9, "HTTP/1.1 ") != 0 || r.head.size() < 12) return std::nullopt;
    r.status = std::atoi(r.head.c_str() + 9);
    // Without a Content-Length header this is 0 and the body comes back empty.
    const std::size_t length = static_cast<std::size_t>(std::strtoul(r.Header("Content-Length").c_str(), nullptr, 10));
    while (buffer_.size() < headEnd + 4 + length)
        if (!Fill(deadline)) return std::nullopt;
    r.body = buffer_.substr(headEnd + 4, length);
    // Removes head, blank line and body: with headEnd 40 and length 5, 49 bytes go.
    buffer_.erase(0, headEnd + 4 + length);
    return r;
}

// Data received while waiting is buffered, not taken as a close, so Read() can still return it
// afterwards. Running out of time gives false.
bool TestHttpConnection::ClosedByPeer(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (fd_ < 0) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char chunk[4096];
        const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        // Zero is an orderly close; errors such as a reset count as closed too, while EINTR and
        // EAGAIN go round again.
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return true;
        if (n > 0) buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}
