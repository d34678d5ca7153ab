// Fuzzes the server transport's whole receive path: each input is sent as a UDP datagram
// to a running server socket, where the intercept hook screens it and ENet parses what
// passes. The server must stay up and never crash, whatever arrives.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "platform/log/Log.h"
#include "platform/net/NetTransport.h"

namespace {
struct Target {
    NetTransport server;
    int socketFd = -1;
    sockaddr_in address{};
    Target() {
        Log::SetLevel(LogLevel::Silent);
        NetSettings settings;
        settings.port = 0;
        server.StartServer(settings);
        socketFd = ::socket(AF_INET, SOCK_DGRAM, 0);
        address.sin_family = AF_INET;
        address.sin_port = htons(server.ListenPort());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Target target;
    if (size == 0 || size > 4096) return 0;
    ::sendto(target.socketFd, data, size, 0, reinterpret_cast<const sockaddr*>(&target.address), sizeof target.address);
    target.server.Poll(1);
    target.server.Flush();
    return 0;
}
