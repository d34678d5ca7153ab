// The server's book of who each connection is, and the cleaning of incoming names.

#include <gtest/gtest.h>

#include "net/PlayerIdentity.h"

namespace {

// One book carries through the whole test, so the order matters: the refused rows need connection
// 1 to still hold U-1, and the last part needs it released.
TEST(PlayerIdentity, BindsAUserIdToOneConnectionWithItsFirstSecret) {
    PlayerIdentity book;
    std::string why;
    ASSERT_TRUE(book.Bind(1, "U-1", "s1", why));
    EXPECT_TRUE(book.Bind(1, "U-1", "s1", why)) << "the same pair again";
    struct Case {
        const char* what;
        std::int64_t connection;
        const char* user;
        const char* secret;
        const char* why;
    };
    // The fourth row brings the right secret and is still refused, because a live connection holds
    // the id.
    const Case refused[] = {
        {"empty user id", 2, "", "s", "no valid user id"},
        {"separator in the id", 2, "U|2", "s", "no valid user id"},
        {"no secret", 2, "U-2", "", "no device secret"},
        {"id held by a live connection", 2, "U-1", "s1", "connected as connection 1"},
        {"a connection changing its id", 1, "U-2", "s2", "already U-1"},
    };
    for (const Case& c : refused) {
        // Emptied for each row, so a reason left by the row before cannot satisfy the search
        // below.
        why.clear();
        EXPECT_FALSE(book.Bind(c.connection, c.user, c.secret, why)) << c.what;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
    }
    EXPECT_EQ(book.UserOf(1), "U-1");
    EXPECT_EQ(book.UserOf(2), "");

    // After the first connection leaves, the id is free again, but only with its own secret.
    book.Release(1);
    // The secret stays tied to the id after the release, and this refusal leaves connection 2 free
    // to bind two lines down.
    EXPECT_FALSE(book.Bind(2, "U-1", "other", why));
    EXPECT_NE(why.find("another device secret"), std::string::npos);
    EXPECT_TRUE(book.Bind(2, "U-1", "s1", why));
    EXPECT_EQ(book.ConnectionOf("U-1"), 2);
    EXPECT_NE(PlayerIdentity::HashSecret("s1"), "s1");
    EXPECT_EQ(PlayerIdentity::HashSecret("s1").size(), 64u);
}

// The 7 passed in becomes the number in the fallback name, Guest7, when nothing but blanks is
// left.
TEST(PlayerIdentity, NamesLoseSeparatorsAndControlsAndAreCapped) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Ann", "Ann"},
        {"A,n|n^", "Ann"},
        {"<color=red>Bo</color>", "color=redBo/color"},
        {"tab\there\x7f", "tabhere"},
        {"  ", "Guest7"},
        {"", "Guest7"},
        {"\xff\xfeZoe", "Zoe"},
        {"Łucja", "Łucja"},
        {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwx"},
    };
    // Only the angle brackets go from a tag, not its words; the 30-character name is cut to 24.
    for (const auto& c : cases) EXPECT_EQ(PlayerIdentity::SanitizeName(c.in, 7), c.out) << c.in;
    EXPECT_EQ(PlayerIdentity::SanitizeTeam("Red|Team,"), "RedTeam");
    // Unlike a player name, an empty team gets no fallback.
    EXPECT_EQ(PlayerIdentity::SanitizeTeam(""), "");
}

}  // namespace
