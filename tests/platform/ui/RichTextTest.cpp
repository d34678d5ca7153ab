// Style tags of labels and chat lines: what becomes a run of which colour and style, and
// what is shown as written.
#include <gtest/gtest.h>

#include "platform/ui/RichText.h"
#include "platform/ui/UiText.h"

namespace {

const Color kWhite{1, 1, 1, 1};
const Color kRed{1, 0, 0, 1};
const Color kYellow{1, 1, 0, 1};

// What one run must look like. The defaults describe text outside style tags, where a size of 0
// means that no size tag applies.
struct Expected {
    std::string text;
    Color color;
    bool bold = false;
    bool italic = false;
    float size = 0;
};

struct TagCase {
    const char* input;
    std::vector<Expected> runs;
};

// Each case is parsed with white as the base colour, so a white run is one that no colour tag
// reached.
class ColourTags : public ::testing::TestWithParam<TagCase> {};

}  // namespace

TEST_P(ColourTags, ParseIntoRuns) {
    const TagCase& c = GetParam();
    const auto runs = RichText::Parse(c.input, kWhite);
    // This has to be an ASSERT: the loop indexes both lists by the same i, and a shorter expected
    // list would be read past its end.
    ASSERT_EQ(runs.size(), c.runs.size()) << c.input;
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].text, c.runs[i].text) << c.input << " run " << i;
        EXPECT_NEAR(runs[i].color.r, c.runs[i].color.r, 1e-3f) << c.input << " run " << i;
        EXPECT_NEAR(runs[i].color.g, c.runs[i].color.g, 1e-3f) << c.input << " run " << i;
        EXPECT_NEAR(runs[i].color.b, c.runs[i].color.b, 1e-3f) << c.input << " run " << i;
        EXPECT_NEAR(runs[i].color.a, c.runs[i].color.a, 1e-3f) << c.input << " run " << i;
        EXPECT_EQ(runs[i].bold, c.runs[i].bold) << c.input << " run " << i;
        EXPECT_EQ(runs[i].italic, c.runs[i].italic) << c.input << " run " << i;
        EXPECT_EQ(runs[i].size, c.runs[i].size) << c.input << " run " << i;
    }
}

// Names and tags match in any letter case, colour values may be quoted, and #f00 is short for
// #ff0000. Eight digits add alpha: 80 is 128, so 128 / 255. A closing tag counts only if it
// matches the innermost open tag. In the crossed case </b> meets an open colour and stays as text,
// then </color> closes the colour, leaving one run "x</b>" that is red and bold. A tag left open
// styles the text up to the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColourTags,
    ::testing::Values(
        TagCase{"plain", {{"plain", kWhite}}},
        TagCase{"", {}},
        TagCase{"<color=#ff0000>red</color> text", {{"red", kRed}, {" text", kWhite}}},
        TagCase{"<color=red>red</color>", {{"red", kRed}}},
        TagCase{"<COLOR=Red>red</color>", {{"red", kRed}}},
        TagCase{"<color=\"#f00\">red</color>", {{"red", kRed}}},
        TagCase{"<color=#ff000080>half</color>", {{"half", {1, 0, 0, 128 / 255.0f}}}},
        // A chat line: the sender's name in yellow, then the message.
        TagCase{"\n<color=yellow>Ann : </color>hello", {{"\n", kWhite}, {"Ann : ", kYellow}, {"hello", kWhite}}},
        TagCase{"<color=red>a<color=yellow>b</color>c</color>d",
                {{"a", kRed}, {"b", kYellow}, {"c", kRed}, {"d", kWhite}}},
        TagCase{"<b>bold <i>both</i></b>", {{"bold ", kWhite, true}, {"both", kWhite, true, true}}},
        TagCase{"<size=20>big</size>", {{"big", kWhite, false, false, 20}}},
        TagCase{"<color=red>left open", {{"left open", kRed}}},
        // Shown as written: unknown colours and tags, stray or crossed closings, broken tags.
        TagCase{"<color=nope>x</color>", {{"<color=nope>x</color>", kWhite}}},
        TagCase{"<color=#12345>x", {{"<color=#12345>x", kWhite}}},
        TagCase{"a < b and c > d", {{"a < b and c > d", kWhite}}},
        TagCase{"</color>x", {{"</color>x", kWhite}}},
        TagCase{"<u>x</u>", {{"<u>x</u>", kWhite}}},
        TagCase{"<b><color=red>x</b></color>", {{"x</b>", kRed, true}}},
        TagCase{"<size=-3>x", {{"<size=-3>x", kWhite}}},
        TagCase{"<color=>x", {{"<color=>x", kWhite}}},
        TagCase{"<color=red", {{"<color=red", kWhite}}},
        TagCase{"你好<color=red>世界</color>", {{"你好", kWhite}, {"世界", kRed}}}));

// Opens five more tags than the parser will nest. The extra ones must come out as text instead of
// being dropped or nested further.
TEST(RichTextTest, DeepNestingStopsAtTheLimit) {
    std::string text;
    for (int i = 0; i < RichText::kMaxDepth + 5; ++i) text += "<b>";
    text += "x";
    const auto runs = RichText::Parse(text, kWhite);
    ASSERT_EQ(runs.size(), 1u);
    // Five tags of three characters fill the 15 places, so the expected text is five literal <b>
    // followed by x.
    EXPECT_EQ(runs[0].text, std::string(5 * 3, ' ').replace(0, 15, "<b><b><b><b><b>") + "x");
}

TEST(RichTextTest, StripAndUiTextFollowChanges) {
    EXPECT_EQ(RichText::Strip("<color=red>Ann</color>: <b>hi</b>"), "Ann: hi");
    UiText label;
    label.text = "<color=red>a</color>b";
    // Reading the runs before each change matters: a label that kept its first result would fail
    // the checks that follow.
    ASSERT_EQ(label.runs().size(), 2u);
    label.color = kYellow;
    ASSERT_EQ(label.runs().size(), 2u);
    // Run 1 is the "b" outside the tag, so it takes the label's own colour, while run 0 has its
    // colour from the tag.
    EXPECT_EQ(label.runs()[1].color, kYellow) << "runs follow the colour";
    label.richText = false;
    ASSERT_EQ(label.runs().size(), 1u);
    EXPECT_EQ(label.runs()[0].text, "<color=red>a</color>b");
    // With rich text off the tags are ordinary characters, so the plain text keeps them too.
    EXPECT_EQ(label.PlainText(), "<color=red>a</color>b");
}
