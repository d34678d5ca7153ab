// The player registry's text: exact strings written, and the parsing rules for short,
// shifted and malformed texts.

#include <gtest/gtest.h>

#include "net/PlayersManager.h"
#include "platform/scene/World.h"
#include "support/LogCapture.h"

namespace {

// Each Make() call adds another "Rules" object with its own manager to the same world, so a case
// starts with empty lists whatever an earlier manager holds.
class PlayerRegistry : public ::testing::Test {
protected:
    void SetUp() override { world.MakeCurrent(); }
    PlayersManager& Make() { return *world.CreateObject("Rules")->AddComponent<PlayersManager>(); }
    World world;
};

// Writes one "id:name/team " item per entry, with a trailing space. An absent name or team shows
// as "?", so it can be told from an empty one: "2:b/ " is an entry whose team is present but
// empty.
std::string Ids(const PlayersManager& r) {
    std::string out;
    for (const auto& p : r.PlayerList) out += std::to_string(p.ID) + ":" + p.Name.value_or("?") + "/" + p.Team.value_or("?") + " ";
    return out;
}

// The sections are ids, teams, scores, deaths, names and the team list, split by five bars. A
// comma follows each item, the last one too. An entry with id -1 is left out of all five player
// sections, which keeps the remaining columns aligned. WriteText puts separators in names through
// unchanged, so "x,y" looks like two names to a reader.
TEST_F(PlayerRegistry, WritesTheSixSectionsExactly) {
    struct Case {
        const char* what;
        std::vector<PlayerData> players;
        std::vector<std::string> teams;
        const char* text;
    };
    const Case cases[] = {
        {"no players", {}, {}, "|||||"},
        {"two players", {{3, 2, "A", 1, "Ann"}, {7, 0, "B", 0, "Bo"}}, {"A", "B"}, "3,7,|A,B,|2,0,|1,0,|Ann,Bo,|A,B,"},
        {"id -1 is not written", {{-1, 5, "A", 5, "Bot"}, {4, 1, "", 2, ""}}, {"A", ""}, "4,|,|1,|2,|,|A,,"},
        {"names with separators", {{1, 0, "A", 0, "x,y"}, {2, 0, "A", 0, "p|q"}}, {"A"}, "1,2,|A,A,|0,0,|0,0,|x,y,p|q,|A,"},
    };
    for (const auto& c : cases) EXPECT_EQ(PlayersManager::WriteText(c.players, c.teams), c.text) << c.what;
}

// Players are built column by column until a list runs out, and the comma after the last item
// yields one more, empty item. So "A," gives the second player an empty team and has nothing for a
// third, and "A,B," reads back as three teams. With "p|q" the name section is just "p", which ends
// the loop after one player, and "q," is taken for the team list. A skipped empty id still uses up
// its position: in ",5," the 5 takes the second team and name.
TEST_F(PlayerRegistry, ParsesByTheTextRules) {
    struct Case {
        const char* what;
        const char* text;
        const char* players;  // "id:name/team " per entry
        std::vector<std::string> teams;
    };
    const Case cases[] = {
        {"empty registry", "|||||", "", {}},
        {"round trip", "3,7,|A,B,|2,0,|1,0,|Ann,Bo,|A,B,", "3:Ann/A 7:Bo/B ", {"A", "B", ""}},
        {"a comma in a name shifts the names", "1,2,|A,A,|0,0,|0,0,|x,y,Bo,|A,", "1:x/A 2:y/A ", {"A", ""}},
        {"a bar in a name shifts the sections", "1,2,|A,A,|0,0,|0,0,|p|q,|A,", "1:p/A ", {"q", ""}},
        {"short lists end the loop", "1,2,3,|A,|0,0,0,|0,0,0,|a,b,c,|", "1:a/A 2:b/ ", {}},
        {"fewer than six sections", "1,|A,|0,|0,|a,", "", {}},
        {"empty text", "", "", {}},
        {"empty id items are skipped", ",5,|X,Y,|1,2,|3,4,|m,n,|", "5:n/Y ", {}},
    };
    for (const auto& c : cases) {
        PlayersManager& r = Make();
        r.ReadData(c.text);
        EXPECT_EQ(Ids(r), c.players) << c.what;
        EXPECT_EQ(r.TeamsList, c.teams) << c.what;
    }
}

TEST_F(PlayerRegistry, UnparsableNumbersReadAsZeroAndAreReported) {
    PlayersManager& r = Make();
    LogCapture log;
    // Three values are bad here: the id "x", the score "zz" and a death count too large for a
    // 32-bit int. Together they give a single warning, and both players are kept.
    r.ReadData("9,x,|A,B,|zz,4,|1,99999999999,|a,b,|A,B,");
    ASSERT_EQ(r.PlayerList.size(), 2u);
    EXPECT_EQ(r.PlayerList[0].Score, 0);
    EXPECT_EQ(r.PlayerList[1].ID, 0);
    EXPECT_EQ(r.PlayerList[1].Score, 4);
    EXPECT_EQ(r.PlayerList[1].Dead, 0) << "out of range reads as 0";
    EXPECT_EQ(log.Count(LogKind::Warning, "do not parse"), 1);
    log.Clear();
    // Two sections are too few to read, yet the two players from the previous text are gone
    // afterwards.
    r.ReadData("1,|A,");
    EXPECT_TRUE(r.PlayerList.empty());
    EXPECT_EQ(log.Count(LogKind::Error, "sections"), 1);
}

TEST_F(PlayerRegistry, EditsActOnTheFirstEntryOfAnId) {
    PlayersManager& r = Make();
    // Filling the list directly leaves TeamsList empty, which is why the text expected below ends
    // with a bare bar.
    r.PlayerList = {{5, 1, "A", 0, "first"}, {5, 9, "B", 0, "second"}};
    EXPECT_EQ(r.GetPlayerData(5).Name, "first");
    r.AddScore(5, 2, 1);
    EXPECT_EQ(r.PlayerList[0].Score, 3);
    EXPECT_EQ(r.PlayerList[1].Score, 9);
    EXPECT_EQ(r.PlayersData.Get(), "5,5,|A,B,|3,9,|1,0,|first,second,|");
    LogCapture log;
    r.RemovePlayer(5);
    ASSERT_EQ(r.PlayerList.size(), 1u);
    EXPECT_EQ(r.PlayerList[0].Name, "second");
    r.RemovePlayer(42);
    EXPECT_EQ(log.Count("5 Removed"), 1);
    EXPECT_EQ(log.Count("42 Removed"), 1) << "logged even for an unknown id";
    // An unknown id yields a default entry whose ID is 0, which is also a usable player id. The
    // absent name is what tells the two apart.
    const PlayerData none = r.GetPlayerData(42);
    EXPECT_EQ(none.ID, 0);
    EXPECT_FALSE(none.Name.has_value());
    EXPECT_FALSE(none.Team.has_value());
}

TEST_F(PlayerRegistry, UpdatePlayerInfoRegistersOrOverwrites) {
    PlayersManager& r = Make();
    r.UpdatePlayerInfo(3, 7, 0, "Ann", "A", "key", true);
    // A score changed after registration shows whether the second call for id 3 really resets it.
    // The team list, by contrast, only gains "B" and keeps "A", though no player is left in that
    // team.
    r.PlayerList[0].Score = 4;
    r.UpdatePlayerInfo(3, 0, 2, "Anna", "B", "key", true);
    ASSERT_EQ(r.PlayerList.size(), 1u);
    EXPECT_EQ(r.PlayerList[0], (PlayerData{3, 0, "B", 2, "Anna"})) << "score reset, the rest overwritten";
    EXPECT_EQ(r.TeamsList, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(r.PlayersData.Get(), "3,|B,|0,|2,|Anna,|A,B,");
}

// Since -1 means "not found" and is skipped when the text is written, opponents count down from
// -2. That lets them travel in the same text as the players.
TEST_F(PlayerRegistry, OpponentsAreListedOnceEachUnderIdsBelowMinusOne) {
    PlayersManager& r = Make();
    r.UpdatePlayerInfo(0, 0, 0, "Ann", "", "", true);
    const int dune = r.AddOpponent("Dune");
    const int ember = r.AddOpponent("Ember");
    EXPECT_EQ(dune, -2);
    EXPECT_EQ(ember, -3);
    EXPECT_EQ(r.AddOpponent("Dune"), dune) << "listed once";
    EXPECT_EQ(r.FindOpponent("Ember"), ember);
    EXPECT_EQ(r.FindOpponent("Ann"), -1) << "a player is no opponent";
    EXPECT_EQ(r.FindOpponent("Nobody"), -1);
    EXPECT_EQ(r.AddOpponent(""), -1) << "an unnamed opponent is not listed";
    // A name with the text's separators is cleaned as a player's is, and found by its own name.
    const int odd = r.AddOpponent("Gale,|Wren");
    EXPECT_EQ(r.FindOpponent("Gale,|Wren"), odd);
    // The last section is "," because Ann's empty team was listed as a team. The cleaned name is
    // taken from the manager itself, so the test does not fix which characters replace the
    // separators.
    EXPECT_EQ(r.PlayersData.Get(), "0,-2,-3,-4,|,,,,|0,0,0,0,|0,0,0,0,|Ann,Dune,Ember," + r.GetPlayerData(odd).Name.value() + ",|,");
    EXPECT_EQ(r.GetPlayerData(odd).Name.value().find_first_of(",|"), std::string::npos);
    // A client reads them back with their ids.
    PlayersManager& copy = Make();
    copy.ReadData(r.PlayersData.Get());
    EXPECT_EQ(copy.FindOpponent("Dune"), dune);
    EXPECT_EQ(copy.GetPlayerData(ember).Name, "Ember");
}

}  // namespace
