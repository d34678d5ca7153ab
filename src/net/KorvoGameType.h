#pragma once
// How a game is entered from the main menu (the menu keeps it in StartType, default Single).

#include <cstdint>

enum class KorvoGameType : std::uint8_t {
    Connect = 0,     // join: the selected match, or the host at the network address
    HostOnline = 1,  // host a match on the matchmaking service (others join through the relay)
    HostLan = 2,     // host on this device's address and port
    Single = 3,      // host as HostLan and start the countdown at once, without waiting in the lobby
};
