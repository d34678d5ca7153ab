/*
 * Builds the fixtures the matchmaker tests run on: service settings bound to loopback, a UDP
 * socket that can stand in for a transport, and a self-signed certificate on disk. Outgoing
 * datagrams leave through Send(), called directly or through the send hook. Incoming ones wait in
 * the kernel until a test calls Receive() or Dispatch(), so the hooked handler runs on the
 * caller's thread, inside Dispatch().
 */
#include "matchmaker/MatchmakerTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

#include "platform/net/RelayMessage.h"

MatchmakerSettings TestSettings(const ManualClock& clock) {
    MatchmakerSettings s;
    s.bindAddress = "127.0.0.1";
    s.httpPort = 0;
    s.relayPort = 0;
    s.passwordIterations = 1000;
    s.httpThreads = 4;
    // The function shares ownership of the clock's counter, so it follows every later Advance()
    // and stays valid after the ManualClock is destroyed.
    s.clock = clock.Function();
    return s;
}

TestUdpSocket::TestUdpSocket() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        throw std::runtime_error("cannot bind a test UDP socket");
    socklen_t len = sizeof sa;
    // The bind asked for port 0, so the number the kernel picked has to be read back before
    // Address() can report it.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
}

TestUdpSocket::~TestUdpSocket() {
    if (fd_ >= 0) close(fd_);
}

void TestUdpSocket::Send(const NetAddress& to, std::span<const std::uint8_t> bytes) const {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(to.ipv4);
    sa.sin_port = htons(to.port);
    sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
}

void TestUdpSocket::Send(const NetAddress& to, const std::string& text) const {
    Send(to, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::optional<TestUdpSocket::Datagram> TestUdpSocket::Receive() const {
    std::uint8_t buffer[8192];
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    const ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sa), &len);
    // A negative result includes "nothing waiting", since the socket is non-blocking; an empty
    // datagram gives 0 and is still returned.
    if (n < 0) return std::nullopt;
    return Datagram{{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)}, {buffer, buffer + n}};
}

RelayHooks TestUdpSocket::Hooks() {
    RelayHooks hooks;
    // Both hooks capture `this`, so the socket must outlive whatever holds them.
    hooks.send = [this](const NetAddress& to, std::span<const std::uint8_t> bytes) { Send(to, bytes); };
    hooks.setHandler = [this](RelayDatagramHandler handler) { handler_ = std::move(handler); };
    return hooks;
}

void TestUdpSocket::Dispatch() {
    while (auto d = Receive()) {
        // Relay datagrams that arrive before a handler is set are kept too.
        if (handler_ && RelayMessage::IsRelayDatagram(d->bytes))
            handler_(d->from, d->bytes);
        else
            kept_.push_back(std::move(*d));
    }
}

TestCertificate TestCertificate::Create(const std::string& directory) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // The version field counts from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    for (const char* ext : {"subjectAltName=DNS:localhost,IP:127.0.0.1", "basicConstraints=critical,CA:TRUE"}) {
        const std::string text(ext);
        // Splits at the first '=' only: the second entry gives the name "basicConstraints" and the
        // value "critical,CA:TRUE".
        const auto eq = text.find('=');
        X509_EXTENSION* e = X509V3_EXT_conf(nullptr, &ctx, text.substr(0, eq).c_str(), text.substr(eq + 1).c_str());
        X509_add_ext(cert, e, -1);
        // X509_add_ext stored its own copy, so this one must be freed.
        X509_EXTENSION_free(e);
    }
    // The signature covers the fields set above, so signing comes after them.
    X509_sign(cert, key, EVP_sha256());

    TestCertificate out{directory + "/cert.pem", directory + "/key.pem"};
    FILE* f = std::fopen(out.certFile.c_str(), "w");
    PEM_write_X509(f, cert);
    std::fclose(f);
    f = std::fopen(out.keyFile.c_str(), "w");
    // With no cipher given, the key is written unencrypted and loads without a passphrase.
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    X509_free(cert);
    EVP_PKEY_free(key);
    return out;
}
