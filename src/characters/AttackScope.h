#pragma once
// Who is dealing damage right now, and with what: set for the length of one attack's
// simulation (a character's rays or melee overlap, the zone's damage tick), read by the
// entity a lethal hit reaches so that the kill can name its killer and weapon even where the
// attacker has no player id (opponents, the zone: -1). Everything runs on the main thread;
// scopes nest, the innermost wins, and outside every scope there is no attacker.

#include <string>

class AttackScope {
public:
    // The attacker name of the zone's damage (not a character).
    static constexpr const char* kZone = "zone";

    AttackScope(std::string attacker, std::string weapon);
    ~AttackScope();
    AttackScope(const AttackScope&) = delete;
    AttackScope& operator=(const AttackScope&) = delete;

    // The innermost open scope, or null.
    static const AttackScope* Current();

    const std::string& Attacker() const { return attacker_; }
    const std::string& Weapon() const { return weapon_; }

private:
    std::string attacker_;
    std::string weapon_;
    const AttackScope* outer_;
};
