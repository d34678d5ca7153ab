/*
 * Checks how scene and template JSON becomes live objects. Text goes through LoadSceneFromText, or
 * through the template library and Instantiate, and the tests then read the resulting components,
 * references and transforms back from the world. Broken input is judged by the log: a LogCapture
 * counts the errors raised while it is alive, and the message has to name the file, the JSON path
 * and the reason. One bad object costs only itself, whereas text that is not valid JSON fails the
 * whole load.
 */
#include <gtest/gtest.h>

#include "SceneTestComponents.h"
#include "platform/scene/TemplateLibrary.h"
#include "support/LogCapture.h"

namespace {

// Reads one value of each kind back after a load: text, numbers, a vector, a list, records, enums
// and references to objects. The capture is made before the load, so a field that is refused shows
// up as an error as well as a wrong value.
TEST(DataFiles, FieldsRecordsEnumsAndReferencesAreSetBeforeAwake) {
    World world;
    LogCapture log;
    ASSERT_TRUE(world.LoadSceneFromText("s", R"({"objects": [
      {"name": "Root", "tag": "Player", "layer": 8, "position": [1, 2, 3], "rotation": [0, 90, 0],
       "components": [
         {"type": "Recorder", "Label": "root", "Count": 7, "Speed": 2.5, "Offset": [0, 1, 0],
          "Numbers": [3, 1, 4], "Target": "Child/Grand"},
         {"type": "PresetTable", "Presets": [{"Name": "Easy", "Level": 1, "Taste": "Sour"},
                                             {"Name": "Hard", "Level": 9, "Taste": 2}]}],
       "children": [{"name": "Child", "children": [{"name": "Grand"}]}]},
      {"name": "Other", "components": [{"type": "Recorder", "Target": "/Root/Child"}]}]})"));
    EXPECT_EQ(log.Count(LogKind::Error), 0);

    GameObject* root = world.Find("Root");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->CompareTag("Player"));
    EXPECT_EQ(root->layer(), 8);
    EXPECT_NEAR(root->transform().position().y, 2.0f, 1e-6);
    EXPECT_NEAR(root->transform().forward().x, 1.0f, 1e-5) << "yaw 90 looks along +x";
    auto* r = root->GetComponent<Recorder>();
    EXPECT_EQ(r->Label, "root");
    EXPECT_EQ(r->Count, 7);
    EXPECT_FLOAT_EQ(r->Speed, 2.5f);
    EXPECT_EQ(r->Numbers, (std::vector<int>{3, 1, 4}));
    // A path without a leading slash is followed from the object that holds the component, so
    // "Child/Grand" on Root is Root/Child/Grand. The leading slash in Other's "/Root/Child" starts
    // from the top of the scene instead.
    EXPECT_EQ(r->Target.Get(), world.Find("Root/Child/Grand"));
    auto* table = root->GetComponent<PresetTable>();
    ASSERT_EQ(table->Presets.size(), 2u);
    EXPECT_EQ(table->Presets[0].Taste, Flavour::Sour);
    // An enum may be given by name or by number: "Sour" in the first record and 2 in the second,
    // which is Bitter.
    EXPECT_EQ(table->Presets[1].Taste, Flavour::Bitter);
    EXPECT_EQ(table->Presets[1].Level, 9);
    EXPECT_EQ(world.Find("Other")->GetComponent<Recorder>()->Target.Get(), world.Find("Root/Child"));
}

TEST(DataFiles, DerivedTypeInheritsFieldsAndHandlers) {
    World world;
    world.LoadSceneFromText("s", R"({"objects": [
      {"name": "D", "components": [{"type": "DerivedRecorder", "Label": "d", "Extra": 5}]}]})");
    auto* d = world.FindObjectOfType<DerivedRecorder>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Label, "d");
    EXPECT_EQ(d->Extra, 5);
    // Asking for Recorder also returns components of types derived from it, so the one
    // DerivedRecorder is counted here.
    EXPECT_EQ(world.FindObjectsOfType<Recorder>().size(), 1u) << "found through its base type";
    // SendMessage returns true when something on the object handled the message.
    EXPECT_TRUE(world.SendMessage(d->gameObject(), "Ping"));
}

// One way to break a scene. Each scene text holds an object "Good" that must survive and an object
// "Bad" that must not.
struct BrokenCase {
    // This ends up both in the reported file name and in the name of the test, so it has to differ
    // from case to case.
    const char* what;
    const char* scene;
    const char* expectedPath;    // the JSON path named in the error
    const char* expectedReason;  // a fragment of the reason
};

class BrokenScene : public ::testing::TestWithParam<BrokenCase> {};

// Loads the same broken scene twice under one file name. The first load must give exactly one
// error and keep the good object, and the second must stay silent because that error has been
// reported before.
TEST_P(BrokenScene, ReportsFilePathAndReasonOnceAndLoadsTheRest) {
    const BrokenCase& c = GetParam();
    World world;
    const std::string file = std::string("broken-") + c.what + ".json";
    {
        // The block ends this capture before the next one starts, so the errors of the two loads
        // are counted apart.
        LogCapture log;
        world.LoadSceneFromText("broken", c.scene, LoadSceneMode::Single, file);
        ASSERT_EQ(log.Count(LogKind::Error), 1) << c.what;
        // Taking the first entry relies on the ASSERT above, which leaves the test when no error
        // was logged.
        const std::string& message = log.Entries().front().text;
        EXPECT_NE(message.find(file), std::string::npos) << message;
        EXPECT_NE(message.find(c.expectedPath), std::string::npos) << message;
        EXPECT_NE(message.find(c.expectedReason), std::string::npos) << message;
        EXPECT_NE(world.Find("Good"), nullptr) << "the rest of the scene loads";
        EXPECT_EQ(world.Find("Bad"), nullptr) << "the broken object is skipped";
    }
    LogCapture again;
    world.LoadSceneFromText("broken", c.scene, LoadSceneMode::Single, file);
    EXPECT_EQ(again.Count(LogKind::Error), 0) << "reported once";
}

// In the first case the bad object comes before the good one, so loading has to carry on past it.
// In "bad-child" the bad object is a child of the good one: the parent stays, and the reported
// path runs through /children/0.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenScene,
    ::testing::Values(
        BrokenCase{"unknown-component", R"({"objects": [{"name": "Bad", "components": [{"type": "NoSuchThing"}]},
                                                        {"name": "Good"}]})",
                   "/objects/0/components/0/type", "unknown component type"},
        BrokenCase{"unknown-field", R"({"objects": [{"name": "Good"},
                     {"name": "Bad", "components": [{"type": "Recorder", "Colour": 3}]}]})",
                   "/objects/1/components/0/Colour", "unknown field"},
        BrokenCase{"wrong-type", R"({"objects": [{"name": "Good"},
                     {"name": "Bad", "components": [{"type": "Recorder", "Count": "seven"}]}]})",
                   "/objects/1/components/0/Count", "expected an integer"},
        BrokenCase{"bad-enum", R"({"objects": [{"name": "Good"},
                     {"name": "Bad", "components": [{"type": "PresetTable", "Presets": [{"Taste": "Salty"}]}]}]})",
                   "/objects/1/components/0/Presets/0/Taste", "unknown value"},
        BrokenCase{"missing-template", R"({"objects": [{"name": "Good"}, {"name": "Bad", "template": "no/such"}]})",
                   "/objects/1/template", "missing template"},
        BrokenCase{"missing-template-field", R"({"objects": [{"name": "Good"},
                     {"name": "Bad", "components": [{"type": "Recorder", "Spawn": "no/such"}]}]})",
                   "/objects/1/components/0/Spawn", "missing template"},
        BrokenCase{"bad-child", R"({"objects": [{"name": "Good", "children": [
                     {"name": "Bad", "components": [{"type": "Recorder", "Speed": [1]}]}]}]})",
                   "/objects/0/children/0/components/0/Speed", "expected a number"}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "bad-enum" becomes
        // "bad_enum".
        std::string name = info.param.what;
        for (auto& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

// The text breaks off after its first object. That object is complete, yet the load as a whole
// returns false, with one error that carries the file name passed in.
TEST(DataFiles, InvalidJsonLoadsNothingAndSaysWhere) {
    World world;
    LogCapture log;
    EXPECT_FALSE(world.LoadSceneFromText("bad", R"({"objects": [ {"name": "A"}, )", LoadSceneMode::Single, "bad.json"));
    ASSERT_EQ(log.Count(LogKind::Error), 1);
    EXPECT_NE(log.Entries()[0].text.find("bad.json"), std::string::npos);
    EXPECT_NE(log.Entries()[0].text.find("invalid JSON"), std::string::npos);
}

// Stack uses Crate twice under new names. Bottom takes the template as it is, while Top also moves
// it and overrides one field.
TEST(DataFiles, TemplatesInstantiateWithOverridesAndNestedTemplates) {
    World world;
    ASSERT_TRUE(world.Templates().Add("test/Crate", R"({"name": "Crate", "tag": "Loot",
        "components": [{"type": "Recorder", "Label": "crate", "Count": 1}],
        "children": [{"name": "Lid", "components": [{"type": "Recorder", "Label": "lid", "Target": "/Crate"}]}]})"));
    ASSERT_TRUE(world.Templates().Add("test/Stack", R"({"name": "Stack",
        "children": [{"template": "test/Crate", "name": "Bottom"}, {"template": "test/Crate", "name": "Top",
                      "position": [0, 1, 0], "components": [{"type": "Recorder", "Count": 2}]}]})"));
    // The position given here goes to the root of the stack. Top sits at (0, 1, 0) below it, so
    // its world position comes out as (10, 1, 0).
    GameObject* stack = world.Instantiate("test/Stack", Vector3(10, 0, 0));
    ASSERT_NE(stack, nullptr);
    GameObject* top = world.Find("Stack/Top");
    ASSERT_NE(top, nullptr);
    // Top's override names a component type the template already has, so its Count changes from 1
    // to 2 on that component and no second Recorder is added.
    EXPECT_EQ(top->GetComponents<Recorder>().size(), 1u) << "the override sets the template's component";
    EXPECT_EQ(top->GetComponent<Recorder>()->Count, 2);
    EXPECT_EQ(world.Find("Stack/Bottom")->GetComponent<Recorder>()->Count, 1);
    EXPECT_NEAR(top->transform().position().x, 10.0f, 1e-5);
    EXPECT_NEAR(top->transform().position().y, 1.0f, 1e-5);
    // Neither use sets a tag, so both crates carry "Loot" from the template.
    EXPECT_EQ(world.FindGameObjectsWithTag("Loot").size(), 2u);
}

TEST(DataFiles, TemplateNamesCannotLeaveTheTemplatesFolder) {
    // The refused names climb out at the start or in the middle, begin at the root, use a
    // backslash, are empty, or have an empty part between or after slashes.
    for (const char* name : {"../secret", "/etc/passwd", "a/../../b", "a\\b", "", "a//b", "x/"})
        EXPECT_FALSE(TemplateLibrary::IsValidName(name)) << name;
    EXPECT_TRUE(TemplateLibrary::IsValidName("characters/Player_1"));
}

TEST(DataFiles, SelfContainingTemplateIsRefusedWithoutHanging) {
    World world;
    // Each Loop holds just one further Loop, so the nesting is a single chain. It is cut in one
    // place, which is why one error is expected.
    world.Templates().Add("loop", R"({"name": "Loop", "children": [{"template": "loop"}]})");
    LogCapture log;
    GameObject* loop = world.Instantiate("loop");
    // The nesting that goes too deep is cut off and reported; what is above it loads.
    EXPECT_EQ(log.Count(LogKind::Error, "nested too deeply"), 1);
    ASSERT_NE(loop, nullptr);
    // The bound leaves the exact depth limit open and still fails if the nesting runs on much
    // further.
    EXPECT_LE(world.ObjectCount(), 40u);
}

}  // namespace
