#pragma once
// One lobby player waiting for its character when the play scene loads: filled by the
// session manager from the lobby player (CharacterKey ""), read by the server when it
// creates the characters. ConnectionID is the lobby player's own connection: the character
// made from this record may be claimed by that connection only.

#include <cstdint>
#include <string>

struct PlayerSpawnInfo {
    std::string UserID;
    std::string PlayerName;
    int CharacterIndex = 0;
    std::uint8_t PlayerTeam = 0;
    std::string CharacterKey;
    std::int64_t ConnectionID = -1;
};
