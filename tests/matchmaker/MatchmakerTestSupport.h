#pragma once
// Shared pieces of the matchmaker tests: a manual clock, loopback UDP sockets, settings for a
// service on ports the system picks, and a throwaway TLS certificate.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "matchmaker/MatchmakerSettings.h"
#include "platform/net/NetAddress.h"
#include "platform/net/RelayHooks.h"

// Time that moves only when told to; safe to read from the service's threads.
class ManualClock {
public:
    ManualClock() : now_(std::make_shared<std::atomic<std::int64_t>>(1'000'000'000'000)) {}
    MatchmakerClock Function() const {
        auto now = now_;
        return [now] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(now->load())); };
    }
    std::chrono::steady_clock::time_point Now() const { return Function()(); }
    void Advance(std::chrono::milliseconds by) { now_->fetch_add(std::chrono::nanoseconds(by).count()); }

private:
    std::shared_ptr<std::atomic<std::int64_t>> now_;
};

// Settings for tests: loopback, system-chosen ports, a cheap key derivation.
MatchmakerSettings TestSettings(const ManualClock& clock);

// A non-blocking UDP socket on 127.0.0.1 and a port the system picks.
class TestUdpSocket {
public:
    TestUdpSocket();
    ~TestUdpSocket();
    TestUdpSocket(const TestUdpSocket&) = delete;
    TestUdpSocket& operator=(const TestUdpSocket&) = delete;

    NetAddress Address() const { return {0x7F000001, port_}; }
    void Send(const NetAddress& to, std::span<const std::uint8_t> bytes) const;
    void Send(const NetAddress& to, const std::string& text) const;
    struct Datagram {
        NetAddress from;
        std::vector<std::uint8_t> bytes;
        std::string Text() const { return {bytes.begin(), bytes.end()}; }
    };
    // The next datagram already waiting, if any.
    std::optional<Datagram> Receive() const;
    // Hooks as a transport would offer them; the handler gets what Dispatch() reads.
    RelayHooks Hooks();
    // Reads every waiting datagram: "KRLY" ones go to the hooked handler, others are kept.
    void Dispatch();
    std::vector<Datagram>& Kept() { return kept_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
    RelayDatagramHandler handler_;
    std::vector<Datagram> kept_;
};

// A self-signed certificate for "localhost" and 127.0.0.1, written as PEM files.
struct TestCertificate {
    std::string certFile;
    std::string keyFile;
    static TestCertificate Create(const std::string& directory);
};
