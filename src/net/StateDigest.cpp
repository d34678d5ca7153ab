/*
 * Each update compares the clock and the registry text with those of the last line, and returns
 * early when neither calls for a new one. Otherwise it collects the characters that have a network
 * id, sorts them and logs them with the registry as one line.
 */
#include "net/StateDigest.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "characters/CharacterSystem.h"
#include "core/Korvo.h"
#include "match/NetworkGameplayManager.h"
#include "net/PlayersManager.h"
#include "platform/log/Log.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

void StateDigest::Update() {
    std::string registry = "-";
    if (NetworkGameplayManager* rules = Korvo::NetworkGameplay().Get())
        if (PlayersManager* players = rules->playersManager.Get()) registry = players->PlayersData.Get();
    // The registry can exist with nothing written to it yet; the dash keeps the last column
    // filled.
    if (registry.empty()) registry = "-";
    const double now = world().time();
    // A changed registry writes a line early, and the next timed line then counts from that
    // moment.
    if (now < nextAt_ && registry == lastRegistry_) return;
    // The floor of 0.05 s keeps an Interval of 0 or less from writing a timed line at every
    // update.
    nextAt_ = now + std::max(0.05f, Interval);
    lastRegistry_ = registry;
    struct Entry {
        NetworkId id;
        std::string text;
    };
    std::vector<Entry> entries;
    std::string me = "-";
    for (CharacterSystem* c : world().FindObjectsOfType<CharacterSystem>(true)) {
        const NetworkId id = c->netId();
        if (id == 0) continue;  // not (yet) networked here
        if (c->IsMine) me = std::to_string(id);
        const Vector3 p = c->transform().position();
        char buffer[96];
        // Character 7 with 80 HP at (1.5, 0, -2.25) becomes "7:80:1.50:0.00:-2.25".
        std::snprintf(buffer, sizeof buffer, "%u:%u:%.2f:%.2f:%.2f", static_cast<unsigned>(id), c->HP.Get(), p.x, p.y, p.z);
        entries.push_back({id, buffer});
    }
    // Sorted by network id so that the lines of two peers can be compared whatever order their
    // objects were found in.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
    std::string chars;
    for (const Entry& e : entries) chars += (chars.empty() ? "" : ";") + e.text;
    const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    Log::Info("state digest: " + std::to_string(wall) + " " + world().ActiveSceneName() + " me " + me + " chars " +
              (chars.empty() ? "-" : chars) + " registry " + registry);
}

KORVO_COMPONENT(StateDigest, Field("Interval", &StateDigest::Interval))
