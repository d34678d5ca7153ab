#pragma once
// Which character this device plays, for the input front ends (and the screens that act on
// the local character).
//
// The player manager (Korvo.playerManager) decides when it exists: it answers the named
// message "GetPlayingCharacter" (PlayingCharacterQuery), and its answer stands, also when it
// names no character. Until a player manager answers, the playing character is the live
// character with a player controller that this machine controls as its local player (the
// host's own or the owning client's), which is what a game played alone needs.

class CharacterSystem;
class FPSController;
class World;

class PlayingCharacter {
public:
    // The playing character, or nullptr.
    static CharacterSystem* Find(World& world);
    // Its player controller, or nullptr when there is no playing character or it has none.
    static FPSController* Controller(World& world);
};
