#pragma once
// A raw HTTP/1.1 client connection on loopback for the matchmaker's abuse tests: it can come
// from any 127.0.0.x address, send a request whole or a byte at a time, and read one answer.
// Every wait is bounded.

#include <chrono>
#include <optional>
#include <string>

class TestHttpConnection {
public:
    struct Response {
        int status = 0;
        std::string head;  // status line and header fields
        std::string body;
        // A header field's value ("" when absent); the name is matched without case.
        std::string Header(const std::string& name) const;
    };

    // Connects from `fromAddress` (a 127.0.0.x address) to 127.0.0.1:port; check IsOpen().
    TestHttpConnection(const std::string& fromAddress, int port);
    ~TestHttpConnection();
    TestHttpConnection(TestHttpConnection&& other) noexcept;
    TestHttpConnection& operator=(TestHttpConnection&&) = delete;
    TestHttpConnection(const TestHttpConnection&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // False when the peer has closed or reset the connection.
    bool Send(const std::string& bytes);
    // A whole request with Host and Content-Length (and Connection: close when asked).
    static std::string Request(const std::string& method, const std::string& path, const std::string& body = "",
                               bool close = false);
    // The next answer (by its Content-Length); empty when none came in time or the
    // connection ended first.
    std::optional<Response> Read(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // True when the server closes the connection within `timeout` (after any answer it sends).
    bool ClosedByPeer(std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    // Reads more into buffer_; false on end, error or time out.
    bool Fill(std::chrono::steady_clock::time_point deadline);

    int fd_ = -1;
    std::string buffer_;
};
