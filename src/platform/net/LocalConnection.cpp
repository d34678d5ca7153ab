/*
 * Carries datagrams between two in-process sides through one inbox per direction. Open, Push and
 * Close write to the other side's inbox, and Take empties a side's own; closed_ is shared, so a
 * close by either side stops both from sending.
 */
#include "platform/net/LocalConnection.h"

#include <utility>

void LocalConnection::Inbox::Clear() {
    bytes.clear();
    datagrams.clear();
    opened = false;
    closed = false;
    reason = DisconnectReason::Normal;
}

void LocalConnection::Open(Side from) {
    if (!closed_) OtherInbox(from).opened = true;
}

void LocalConnection::Push(Side from, NetChannel channel, std::span<const std::uint8_t> datagram) {
    if (closed_) return;
    Inbox& inbox = OtherInbox(from);
    // The offset must be read before the bytes are appended, since it marks where this datagram
    // starts.
    inbox.datagrams.push_back(
        {channel, static_cast<std::uint32_t>(inbox.bytes.size()), static_cast<std::uint32_t>(datagram.size())});
    inbox.bytes.insert(inbox.bytes.end(), datagram.begin(), datagram.end());
}

void LocalConnection::Close(Side from, DisconnectReason reasonForOther) {
    if (closed_) return;
    closed_ = true;
    Inbox& inbox = OtherInbox(from);
    inbox.closed = true;
    inbox.reason = reasonForOther;
}

void LocalConnection::Take(Side side, Inbox& into) {
    Inbox& inbox = InboxOf(side);
    // Cleared first, because the swap hands these buffers back as the next inbox.
    into.Clear();
    std::swap(into.bytes, inbox.bytes);
    std::swap(into.datagrams, inbox.datagrams);
    into.opened = std::exchange(inbox.opened, false);
    into.closed = std::exchange(inbox.closed, false);
    into.reason = inbox.reason;
}
