/*
 * Keeps the player and team lists and converts them to and from one text. Methods that change a
 * player's record end in rewritePlayersData, which assigns the joined text to the synchronized
 * field; the field's change hook passes the text to ReadData, which clears both lists and fills
 * them again. AddPlayer and AddTeam touch only the lists, so their caller has to rewrite the text
 * before the change can travel. As a rewrite may rebuild the lists on a host, no pointer or
 * iterator into PlayerList may be used after one.
 */
#include "net/PlayersManager.h"

#include <algorithm>
#include <charconv>

#include "net/PlayerIdentity.h"
#include "platform/log/Log.h"
#include "platform/scene/ComponentType.h"

namespace {

// The fewest sections ReadData accepts; sections past the sixth are let through and not read.
constexpr size_t kSections = 6;

// Splits at every `separator`; an empty text has no items, any other text keeps its empty
// items (so "A,B," is A, B and "", the item after the last separator).
std::vector<std::string_view> Split(std::string_view text, char separator) {
    // The views point into the caller's text and last only as long as it does.
    std::vector<std::string_view> items;
    if (text.empty()) return items;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            items.push_back(text.substr(start));
            return items;
        }
        items.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// A decimal integer with an optional sign and nothing else; false for anything else
// (including values out of range).
bool ParseInt(std::string_view text, int& out) {
    // from_chars accepts a minus sign but no plus, so one leading plus is dropped: "+5" reads as
    // 5, and "+" alone fails the empty test.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses leftovers: for "12x" from_chars alone would succeed with 12.
    if (error != std::errc() || end != text.data() + text.size()) return false;
    out = value;
    return true;
}

}  // namespace

PlayersManager::PlayersManager() { SendInterval = 1.0f; }

void PlayersManager::Awake() { ClearPlayers(); }

void PlayersManager::ClearPlayers() {
    PlayerList.clear();
    TeamsList.clear();
}

PlayerData PlayersManager::GetPlayerData(int id) const {
    for (const PlayerData& p : PlayerList)
        if (p.ID == id) return p;
    return PlayerData{};
}

// Does not look for an existing entry. A second one with the same id would stay hidden, since the
// lookups by id stop at the first.
void PlayersManager::AddPlayer(int id) { PlayerList.push_back(PlayerData{id, 0, std::string(), 0, std::string()}); }

void PlayersManager::AddTeam(const std::string& team) {
    for (const std::string& t : TeamsList)
        if (t == team) return;
    TeamsList.push_back(team);
}

void PlayersManager::UpdatePlayerInfo(int id, int /*score*/, int dead, const std::string& name, const std::string& team,
                                      const std::string& /*gameKey*/, bool /*isconnected*/) {
    // A repeated lookup rather than a kept pointer, because push_back in AddPlayer may move the
    // entries. The second lookup cannot fail, as a missing entry has been added by then.
    auto find = [&] {
        for (PlayerData& p : PlayerList)
            if (p.ID == id) return &p;
        return static_cast<PlayerData*>(nullptr);
    };
    if (!find()) AddPlayer(id);
    AddTeam(team);
    *find() = PlayerData{id, 0, team, dead, name};
    rewritePlayersData();
}

void PlayersManager::AddScore(int id, int score, int dead) {
    for (PlayerData& p : PlayerList) {
        if (p.ID != id) continue;
        p.Score += score;
        p.Dead += dead;
        // Nothing may touch p or the loop after this call, because the hook can rebuild PlayerList
        // on a host; hence the return.
        rewritePlayersData();
        return;
    }
}

namespace {

// An opponent's name as listed: cleaned as a player's name is, so the text keeps its
// separators; "" for no name.
std::string OpponentName(const std::string& name) {
    return name.empty() ? std::string() : PlayerIdentity::SanitizeName(name, 0);
}

}  // namespace

int PlayersManager::FindOpponent(const std::string& name) const {
    // Cleaned the same way as when it was listed, so the raw name still matches.
    const std::string listed = OpponentName(name);
    if (listed.empty()) return -1;
    // A real player with the same name is passed over, since only ids below -1 count.
    for (const PlayerData& p : PlayerList)
        if (IsOpponentId(p.ID) && p.Name == listed) return p.ID;
    return -1;
}

int PlayersManager::AddOpponent(const std::string& name) {
    const std::string listed = OpponentName(name);
    if (listed.empty()) return -1;
    // FindOpponent cleans this name a second time, so cleaning an already cleaned name has to give
    // it back unchanged.
    if (const int id = FindOpponent(listed); id != -1) return id;
    // Ids run downwards from the lowest in use: the first opponent gets -2, and with -2 and -3
    // listed the result goes -2, -3, -4. A gap above the lowest is not filled.
    int id = -2;
    for (const PlayerData& p : PlayerList)
        if (IsOpponentId(p.ID)) id = std::min(id, p.ID - 1);
    AddTeam("");
    PlayerList.push_back(PlayerData{id, 0, std::string(), 0, listed});
    rewritePlayersData();
    return id;
}

void PlayersManager::RemovePlayer(int id) {
    Log::Info(std::to_string(id) + " Removed");
    for (auto it = PlayerList.begin(); it != PlayerList.end(); ++it) {
        if (it->ID != id) continue;
        // erase invalidates the iterator and the rewrite may rebuild the list, so the loop ends
        // here. An unknown id leaves the text as it was.
        PlayerList.erase(it);
        rewritePlayersData();
        return;
    }
}

// Player 3 of team "A" with score 2, 1 death and the name "Bo", and a team list of "A", give
// "3,|A,|2,|1,|Bo,|A,".
std::string PlayersManager::WriteText(const std::vector<PlayerData>& players, const std::vector<std::string>& teams) {
    std::string ids, teamItems, scores, deads, names, teamList;
    for (const PlayerData& p : players) {
        if (p.ID == -1) continue;
        ids += std::to_string(p.ID) + ",";
        // A missing team or name is written as "", so after a read it is an empty text and no
        // longer a missing one.
        teamItems += p.Team.value_or("") + ",";
        scores += std::to_string(p.Score) + ",";
        deads += std::to_string(p.Dead) + ",";
        names += p.Name.value_or("") + ",";
    }
    for (const std::string& t : teams) teamList += t + ",";
    return ids + "|" + teamItems + "|" + scores + "|" + deads + "|" + names + "|" + teamList;
}

void PlayersManager::rewritePlayersData() { PlayersData = WriteText(PlayerList, TeamsList); }

void PlayersManager::ReadData(std::string_view data) {
    ClearPlayers();
    // Split at "|" keeping empty sections, as the writer always emits all six.
    std::vector<std::string_view> parts;
    // Split would return no items for an empty text; this loop gives one empty part for "" and six
    // for "|||||", so the count below can tell the two apart.
    for (size_t start = 0;;) {
        const size_t at = data.find('|', start);
        parts.push_back(data.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    if (parts.size() < kSections) {
        Log::Error("Player registry text has " + std::to_string(parts.size()) + " of the " + std::to_string(kSections) +
                   " sections it needs; the registry is left empty");
        return;
    }
    const auto ids = Split(parts[0], ',');
    const auto teams = Split(parts[1], ',');
    const auto scores = Split(parts[2], ',');
    const auto deads = Split(parts[3], ',');
    const auto names = Split(parts[4], ',');
    const auto teamList = Split(parts[5], ',');

    bool badNumber = false;
    // Raises a flag instead of logging, so a text with many bad numbers gives a single warning.
    auto number = [&](std::string_view text) {
        int value = 0;
        if (!ParseInt(text, value)) {
            badNumber = true;
            return 0;
        }
        return value;
    };
    for (size_t k = 0; k < ids.size(); ++k) {
        // The comma after the last item leaves an empty one: "3,5," splits into "3", "5" and "",
        // and the last must not become a player.
        if (ids[k].empty()) continue;
        if (k >= teams.size() || k >= scores.size() || k >= deads.size() || k >= names.size()) break;
        PlayerList.push_back(PlayerData{number(ids[k]), number(scores[k]), std::string(teams[k]), number(deads[k]),
                                        std::string(names[k])});
    }
    // A list of "A" is written "A,", read as "A" and "", and next written "A,,". AddTeam drops the
    // repeated "", so the list grows no further.
    for (std::string_view team : teamList) AddTeam(std::string(team));
    if (badNumber) Log::Warning("Player registry text has numbers that do not parse; they read as 0");
}

void PlayersManager::OnDataChanged(const std::string& data) { ReadData(data); }

// "RemovePlayer" [int] comes by name from the player characters when they are removed.
KORVO_COMPONENT(PlayersManager, Base<NetworkBehaviour>(), Message("RemovePlayer", &PlayersManager::RemovePlayer))
