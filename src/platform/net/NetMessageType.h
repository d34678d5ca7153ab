#pragma once
// The first byte of every session message. Server -> client below 32, client -> server
// from 32; custom messages carry their 16-bit id after this byte.

#include <cstdint>

enum class NetMessageType : std::uint8_t {
    // server -> client
    SceneChange = 1,  // scene name
    Spawn = 2,        // net id, template name or scene id, owner flags, pose, full state
    Unspawn = 3,      // net id
    SyncDelta = 4,    // net id, behaviour index, dirty mask, fields
    Rpc = 5,          // net id, behaviour index, function index, parameters
    LocalPlayer = 6,  // net id of this client's player object (0: none)
    Authority = 7,    // net id, has authority
    CustomToClient = 8,
    MovementSnapshot = 9,  // sequence, base sequence, bit-packed movement deltas (MovementRecord.h)
    ProtocolRefused = 10,  // text naming both protocol fingerprints; the connection then ends
    // client -> server
    Ready = 32,
    AddPlayer = 33,
    Command = 34,     // net id, behaviour index, function index, parameters
    CustomToServer = 35,
    MovementAck = 36,  // the newest movement snapshot decoded
    Hello = 37,        // the client's protocol fingerprint (two u32, low first), its first message
};
