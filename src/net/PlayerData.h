#pragma once
// One entry of the player registry: a value, copied freely. Team and Name are absent only in
// the empty record that a lookup of an unknown id returns; every stored entry has both (""
// at least), so a reader can tell "no such player" from "a player without a name".

#include <optional>
#include <string>

struct PlayerData {
    int ID = 0;  // the player's connection id; -1 marks an entry that is not written out
    int Score = 0;
    std::optional<std::string> Team;
    int Dead = 0;
    std::optional<std::string> Name;

    bool operator==(const PlayerData&) const = default;
};
