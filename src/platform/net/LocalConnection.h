#pragma once
// The in-process connection between a host's server and the host's own client: a pair of
// datagram queues with a socket's semantics and no socket. What one side flushes reaches
// the other side at that side's next Poll; opening and closing are seen the same way, a
// close after the data that was flushed before it. Both transports hold it (shared), so
// either may go first. Main thread only.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/net/NetTypes.h"

class LocalConnection {
public:
    enum class Side : std::uint8_t { Server, Client };

    struct Datagram {
        NetChannel channel;
        std::uint32_t offset;
        std::uint32_t size;
    };

    // What arrived for one side since its last Take.
    struct Inbox {
        std::vector<std::uint8_t> bytes;
        std::vector<Datagram> datagrams;
        bool opened = false;  // the other side accepted the connection
        bool closed = false;  // the other side closed it, for `reason`
        DisconnectReason reason = DisconnectReason::Normal;

        std::span<const std::uint8_t> Bytes(const Datagram& d) const {
            return std::span<const std::uint8_t>(bytes).subspan(d.offset, d.size);
        }
        void Clear();
    };

    // The server side accepts; the client then sees `opened`.
    void Open(Side from);
    // One datagram (a batch) to the other side; ignored once the connection is closed.
    void Push(Side from, NetChannel channel, std::span<const std::uint8_t> datagram);
    // Closes both directions; the other side sees `reasonForOther` after what was pushed.
    void Close(Side from, DisconnectReason reasonForOther);
    bool IsClosed() const { return closed_; }

    // Moves what arrived for `side` into `into`, discarding its old contents (the buffers of
    // both are kept, so steady traffic does not allocate).
    void Take(Side side, Inbox& into);

private:
    Inbox& InboxOf(Side side) { return side == Side::Server ? toServer_ : toClient_; }
    Inbox& OtherInbox(Side from) { return from == Side::Server ? toClient_ : toServer_; }

    Inbox toServer_;
    Inbox toClient_;
    bool closed_ = false;
};
