// Pointer and keyboard events of the interface: clicks land on the top-most element, drags
// deliver their drop where they end, fields take typed text, drop-downs choose, lists
// scroll, and controls bound in data send their messages.
#include <gtest/gtest.h>

#include "platform/input/ScriptedInput.h"
#include "platform/scene/World.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiDropdown.h"
#include "platform/ui/UiEventSystem.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiInputField.h"
#include "platform/ui/UiScrollList.h"
#include "platform/ui/UiText.h"
#include "support/LogCapture.h"

// An inventory-like slot: records the drag and drop messages it receives.
class TestSlot : public Component {
public:
    std::vector<std::string> events;
    GameObject* droppedFrom = nullptr;
    void OnBeginDrag(const PointerEventData&) { events.push_back("begin"); }
    void OnDrag(const PointerEventData&) {
        // Collapses a row of drag messages into one entry, so the expected lists do not depend on
        // how many moves a drag is split into.
        if (events.empty() || events.back() != "drag") events.push_back("drag");
    }
    void OnEndDrag(const PointerEventData&) { events.push_back("end"); }
    void OnDrop(const PointerEventData& e) {
        events.push_back("drop");
        // Keeps the object the drag started from, which lets a test check that the receiver is
        // told the source and not itself.
        droppedFrom = e.pointerDrag;
    }
    void OnPointerClick(const PointerEventData& e) {
        events.push_back(e.button == PointerButton::Right ? "right-click" : "click");
    }
};
// Ties each message name to its handler. The names are plain strings, so renaming a method does
// not rename its message.
KORVO_COMPONENT(TestSlot, Base<Component>(), Message("OnBeginDrag", &TestSlot::OnBeginDrag),
                Message("OnDrag", &TestSlot::OnDrag), Message("OnEndDrag", &TestSlot::OnEndDrag),
                Message("OnDrop", &TestSlot::OnDrop), Message("OnPointerClick", &TestSlot::OnPointerClick))

// The receiver of messages bound to controls in data.
class TestMenu : public Component {
public:
    // Each entry holds the message and its argument, so one comparison checks which messages came,
    // in what order and with what values.
    std::vector<std::string> calls;
    void StartGame(int mode) { calls.push_back("StartGame " + std::to_string(mode)); }
    void SetServerName(const std::string& text) { calls.push_back("SetServerName " + text); }
    void OnViewSelected(int index) { calls.push_back("OnViewSelected " + std::to_string(index)); }
    void Quit() { calls.push_back("Quit"); }
};
// The scene text below refers to this component and its handlers by these names, so both places
// must change together.
KORVO_COMPONENT(TestMenu, Base<Component>(), Message("StartGame", &TestMenu::StartGame),
                Message("SetServerName", &TestMenu::SetServerName),
                Message("OnViewSelected", &TestMenu::OnViewSelected), Message("Quit", &TestMenu::Quit))

namespace {

// Gives each test a current world with an 800x600 screen and one canvas in constant pixel mode, so
// that element positions and pointer positions are both plain screen pixels.
class UiEventsTest : public ::testing::Test {
protected:
    UiEventsTest() : events(UiEventSystem::Of(world)) {
        world.MakeCurrent();
        world.screen().width = 800;
        world.screen().height = 600;
        canvas = MakeCanvas("Canvas", 0);
    }

    Canvas* MakeCanvas(const char* name, int order) {
        auto* c = world.CreateObject(name)->AddComponent<Canvas>();
        c->scaleMode = CanvasScaleMode::ConstantPixelSize;
        // Canvases with a higher order lie above those with a lower one, whatever order they were
        // created in.
        c->sortingOrder = order;
        return c;
    }

    // An element whose top-left corner is at screen (x, y).
    GameObject* Element(const char* name, Transform* parent, float x, float y, float w, float h) {
        GameObject* o = world.CreateObject(name, parent ? parent : &canvas->transform());
        auto* rt = o->AddComponent<RectTransform>();
        // Anchoring and pivoting at the parent's top-left corner makes x and y offsets from that
        // corner. For a parent that is not the canvas they are therefore relative to the parent,
        // not the screen.
        rt->anchorMin = rt->anchorMax = rt->pivot = {0, 1};
        // Layout y points up while the tests count y downwards from the top, hence the change of
        // sign.
        rt->anchoredPosition = {x, -y};
        rt->sizeDelta = {w, h};
        return o;
    }

    UiButton* Button(const char* name, float x, float y, float w, float h, std::vector<std::string>* clicks,
                     Transform* parent = nullptr) {
        GameObject* o = Element(name, parent, x, y, w, h);
        // The image is what catches the pointer; the button on the same object then handles the
        // click.
        o->AddComponent<UiImage>();
        auto* b = o->AddComponent<UiButton>();
        // The callback holds bare pointers, so the list and the name must stay alive for as long
        // as the button can be clicked. The tests pass string literals and a list that is local to
        // the test.
        b->onClick.Subscribe([clicks, name] { clicks->push_back(name); });
        return b;
    }

    static Vector2 Centre(GameObject* o) { return RectTransform::ScreenRectOf(*o).center(); }

    // Must stay declared before the events reference: members are initialised in declaration
    // order, and the constructor obtains the event system from this world.
    World world;
    UiEventSystem& events;
    Canvas* canvas = nullptr;
};

}  // namespace

TEST_F(UiEventsTest, ClickLandsOnTheTopMostElement) {
    std::vector<std::string> clicks;
    // Under covers x 100-300 and y 100-200, Over covers x 200-400 and y 150-250, so they share x
    // 200-300 and y 150-200.
    Button("Under", 100, 100, 200, 100, &clicks);
    Button("Over", 200, 150, 200, 100, &clicks);  // later sibling: drawn on top
    events.Click({250, 175});                    // inside both
    events.Click({120, 120});                    // only the first
    events.Click({390, 240});                    // only the second
    events.Click({600, 500});                    // neither
    EXPECT_EQ(clicks, (std::vector<std::string>{"Over", "Under", "Over"}));
}

TEST_F(UiEventsTest, HigherCanvasWinsAndNonTargetsLetClicksThrough) {
    std::vector<std::string> clicks;
    Button("Base", 100, 100, 200, 100, &clicks);
    Canvas* popup = MakeCanvas("Popup", 10);
    // Same rectangle as Base, so only the canvas order can decide which of the two gets the click.
    Button("PopupButton", 100, 100, 200, 100, &clicks, &popup->transform());
    events.Click({150, 150});
    EXPECT_EQ(clicks.back(), "PopupButton") << "a higher sorting order lies on top";

    popup->gameObject().SetActive(false);
    events.Click({150, 150});
    EXPECT_EQ(clicks.back(), "Base") << "an inactive canvas catches nothing";

    // A label over the button does not catch the pointer; the click reaches the button.
    GameObject* label = Element("Label", nullptr, 100, 100, 200, 100);
    label->AddComponent<UiText>()->text = "Start";
    events.Click({150, 150});
    // PopupButton, Base and Base again make three. The count shows that the last click arrived,
    // since the last entry was already Base.
    EXPECT_EQ(clicks.size(), 3u);
    EXPECT_EQ(clicks.back(), "Base");

    // An image that catches the pointer, above the button, blocks it.
    Element("Blocker", nullptr, 100, 100, 200, 100)->AddComponent<UiImage>();
    events.Click({150, 150});
    // The blocker is a sibling of the button and not its child, so the click it catches cannot
    // travel up to the button.
    EXPECT_EQ(clicks.size(), 3u);
}

TEST_F(UiEventsTest, ClickNeedsPressAndReleaseOnTheSameButton) {
    std::vector<std::string> clicks;
    UiButton* a = Button("A", 0, 0, 100, 100, &clicks);
    Button("B", 200, 0, 100, 100, &clicks);
    events.PointerDown(UiEventSystem::kMousePointer, {50, 50});
    // The release is over B, which never saw the press, so neither A nor B may report a click.
    events.PointerUp(UiEventSystem::kMousePointer, {250, 50});
    EXPECT_TRUE(clicks.empty());

    a->interactable = false;
    events.Click({50, 50});
    EXPECT_TRUE(clicks.empty()) << "a button that is not interactable does not click";
    EXPECT_EQ(a->state(), UiSelectionState::Disabled);
}

TEST_F(UiEventsTest, ClicksBubbleUpToTheHandler) {
    std::vector<std::string> clicks;
    UiButton* button = Button("Button", 100, 100, 200, 60, &clicks);
    GameObject* icon = Element("Icon", &button->transform(), 0, 0, 40, 40);  // inside the button
    icon->AddComponent<UiImage>();
    // The icon starts at the button's corner and covers x 100-140 and y 100-140, so it is hit
    // first. It has no click handler, and its parent, the button, takes the click.
    events.Click({110, 110});
    EXPECT_EQ(clicks, (std::vector<std::string>{"Button"}));
}

TEST_F(UiEventsTest, DragFromOneSlotToAnotherDeliversTheDropThere) {
    GameObject* from = Element("SlotA", nullptr, 100, 100, 80, 80);
    from->AddComponent<UiImage>();
    auto* a = from->AddComponent<TestSlot>();
    GameObject* to = Element("SlotB", nullptr, 400, 100, 80, 80);
    to->AddComponent<UiImage>();
    auto* b = to->AddComponent<TestSlot>();
    // The drag image follows the pointer on top of everything but lets it through.
    GameObject* dragImage = Element("DragImage", nullptr, 400, 100, 80, 80);
    // The image lies exactly over SlotB and was created later, so it would take the drop itself if
    // it caught the pointer.
    dragImage->AddComponent<UiImage>()->raycastTarget = false;

    events.Drag(Centre(from), Centre(to));
    // The source hears the whole drag and no click, although it also handles clicks. The target
    // hears only the drop.
    EXPECT_EQ(a->events, (std::vector<std::string>{"begin", "drag", "end"}));
    EXPECT_EQ(b->events, (std::vector<std::string>{"drop"}));
    EXPECT_EQ(b->droppedFrom, from);

    // Dropped on nothing: the drag still ends, nobody gets a drop.
    a->events.clear();
    b->events.clear();
    events.Drag(Centre(from), {700, 500});
    // The end message must come without a drop target as well, because the source relies on it to
    // know that the drag is over.
    EXPECT_EQ(a->events, (std::vector<std::string>{"begin", "drag", "end"}));
    EXPECT_TRUE(b->events.empty());
}

TEST_F(UiEventsTest, SmallMovementStaysAClick) {
    GameObject* slot = Element("Slot", nullptr, 100, 100, 80, 80);
    slot->AddComponent<UiImage>();
    auto* s = slot->AddComponent<TestSlot>();
    // The pointer moves 5 across and 3 down, about 5.8 pixels, so the gesture counts as a click
    // and sends no begin, drag or end.
    events.Drag({120, 120}, {125, 123});  // under the 10-pixel threshold
    EXPECT_EQ(s->events, (std::vector<std::string>{"click"}));
    s->events.clear();
    events.Click({120, 120}, PointerButton::Right);
    EXPECT_EQ(s->events, (std::vector<std::string>{"right-click"}));
}

TEST_F(UiEventsTest, DragThroughTheInputPath) {
    // Repeats the slot drag with scripted touches that are handled as the world advances, instead
    // of calling the event system directly.
    ScriptedInput script(world);
    GameObject* from = Element("SlotA", nullptr, 100, 100, 80, 80);
    from->AddComponent<UiImage>();
    auto* a = from->AddComponent<TestSlot>();
    GameObject* to = Element("SlotB", nullptr, 400, 100, 80, 80);
    to->AddComponent<UiImage>();
    auto* b = to->AddComponent<TestSlot>();
    script.TouchDown(0, Centre(from));
    world.Advance(0.02f);
    // The touch starts at (140, 140), so the first move of 60 pixels is already past the drag
    // threshold. The last one ends at the centre of SlotB. Advancing after each move spreads the
    // drag over several frames.
    for (float x : {200.0f, 300.0f, 440.0f}) {
        script.TouchMove(0, {x, 140});
        world.Advance(0.02f);
    }
    script.TouchUp(0, {440, 140});
    world.Advance(0.02f);
    EXPECT_EQ(a->events, (std::vector<std::string>{"begin", "drag", "end"}));
    EXPECT_EQ(b->events, (std::vector<std::string>{"drop"}));
}

TEST_F(UiEventsTest, InputFieldTakesTypedText) {
    GameObject* o = Element("Name", nullptr, 100, 100, 200, 30);
    auto* field = o->AddComponent<UiInputField>();
    std::vector<std::string> ended;
    field->onEndEdit.Subscribe([&](const std::string& t) { ended.push_back(t); });
    events.TypeText("ignored");  // nothing selected
    events.Click(Centre(o));
    EXPECT_TRUE(field->isFocused());
    // The edit runs "Kim", "Ki" after Backspace, "Kim!" after typing "m!", then Home moves the
    // caret to the front and ">" gives ">Kim!".
    events.TypeText("Kim");
    events.PressKey(KeyCode::Backspace);
    events.TypeText("m!");
    events.PressKey(KeyCode::Home);
    events.TypeText(">");
    events.PressKey(KeyCode::Return);
    EXPECT_EQ(field->text, ">Kim!");
    EXPECT_FALSE(field->isFocused());
    // Exactly one entry: Return reports the finished text once, and the keystrokes before it
    // report nothing.
    EXPECT_EQ(ended, (std::vector<std::string>{">Kim!"}));

    // Clicking elsewhere ends the edit too; Escape puts the old text back.
    events.Click(Centre(o));
    events.TypeText("??");
    events.Click({700, 500});
    // The new characters follow the old text, so focusing the field again kept its content and put
    // the caret at the end.
    EXPECT_EQ(ended.back(), ">Kim!??");
    events.Click(Centre(o));
    events.TypeText("zz");
    events.PressKey(KeyCode::Escape);
    EXPECT_EQ(field->text, ">Kim!??");
}

TEST_F(UiEventsTest, InputFieldThroughTheInputPath) {
    ScriptedInput script(world);
    GameObject* o = Element("Chat", nullptr, 100, 100, 200, 30);
    auto* field = o->AddComponent<UiInputField>();
    // Move, press and release are all queued before a single Advance, so a click that fits within
    // one frame must still focus the field.
    script.MoveMouse(Centre(o));
    script.PressMouse(0);
    script.ReleaseMouse(0);
    world.Advance(0.02f);
    script.Type("你好");
    // Typing and Backspace fall in the same frame and must be handled in that order. Backspace
    // removes a whole character, here three UTF-8 bytes, and leaves the first one intact.
    script.TapEditKey(KeyCode::Backspace);
    world.Advance(0.02f);
    script.TapEditKey(KeyCode::Return);
    world.Advance(0.02f);
    EXPECT_EQ(field->text, "你");
    EXPECT_FALSE(field->isFocused());
}

TEST_F(UiEventsTest, InputFieldFiltersAndLimits) {
    struct Case {
        UiContentType type;
        int limit;
        const char* typed;
        const char* text;
        const char* shown;
    };
    // A limit of 0 means no limit. Limits and password stars count characters and not bytes:
    // "sécret" is seven bytes but shows six stars, and a limit of 2 keeps two Chinese characters.
    // Tabs, control characters and invalid UTF-8 bytes are dropped. An integer accepts a minus
    // only at the front, so "-12a-3.5" becomes "-1235", and a decimal keeps only its first point.
    // Rejected characters do not use up the limit: the pin "12a345" still yields four digits.
    const Case cases[] = {
        {UiContentType::Standard, 0, "a b\tc\x01", "a bc", "a bc"},
        {UiContentType::Standard, 3, "abcdef", "abc", "abc"},
        {UiContentType::Standard, 2, "你好世界", "你好", "你好"},
        {UiContentType::IntegerNumber, 0, "-12a-3.5", "-1235", "-1235"},
        {UiContentType::DecimalNumber, 0, "1.2.3", "1.23", "1.23"},
        {UiContentType::Alphanumeric, 0, "ab_12!é", "ab12", "ab12"},
        {UiContentType::Password, 0, "sécret", "sécret", "******"},
        {UiContentType::Pin, 4, "12a345", "1234", "****"},
        {UiContentType::Standard, 0, "bad\xff\xfe utf8", "bad utf8", "bad utf8"},
    };
    for (const Case& c : cases) {
        GameObject* o = Element("Field", nullptr, 0, 0, 100, 30);
        auto* field = o->AddComponent<UiInputField>();
        field->contentType = c.type;
        field->characterLimit = c.limit;
        events.Click(Centre(o));
        events.TypeText(c.typed);
        EXPECT_EQ(field->text, c.text) << c.typed;
        EXPECT_EQ(field->DisplayText(), c.shown) << c.typed;
        // All the fields use the same rectangle, so each must be gone before the next is clicked,
        // or the old one could still be in the way.
        world.DestroyImmediate(o);
    }
}

TEST_F(UiEventsTest, DropdownOpensChoosesAndCloses) {
    GameObject* o = Element("View", nullptr, 100, 100, 150, 30);
    o->AddComponent<UiImage>();
    auto* dropdown = o->AddComponent<UiDropdown>();
    dropdown->options = {"Both", "FPS", "TPS"};
    std::vector<int> chosen;
    dropdown->onValueChanged.Subscribe([&](int v) { chosen.push_back(v); });
    std::vector<std::string> clicks;
    // Covers y 130-220, exactly the three rows of 30 that the open list takes up below the
    // control.
    Button("UnderTheList", 100, 130, 150, 90, &clicks);  // covered by the open list

    events.Click(Centre(o));
    ASSERT_TRUE(dropdown->IsExpanded());
    // Rows are as tall as the control and start at its lower edge, y 130, so the row with index 2
    // begins at 130 + 2 * 30 = 190.
    EXPECT_EQ(dropdown->OptionScreenRect(2), (UiRect{100, 190, 150, 30}));
    events.Click({150, 200});  // the third option, over the button
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_EQ(dropdown->value, 2);
    EXPECT_EQ(dropdown->captionText(), "TPS");
    EXPECT_TRUE(clicks.empty()) << "the open list lies over everything";

    events.Click(Centre(o));
    events.Click({700, 500});  // elsewhere: closes, changes nothing
    EXPECT_FALSE(dropdown->IsExpanded());
    events.Click(Centre(o));
    events.Click({150, 200});  // the same option again: no change
    // One entry for three openings: closing without a choice and choosing the current value again
    // must both stay silent.
    EXPECT_EQ(chosen, (std::vector<int>{2}));
}

TEST_F(UiEventsTest, ScrollListScrollsWithinItsContentAndClips) {
    GameObject* list = Element("List", nullptr, 100, 100, 200, 100);
    auto* scroll = list->AddComponent<UiScrollList>();
    // The content is 400 tall in a viewport of 100, which leaves 300 pixels to scroll.
    GameObject* content = Element("Content", &list->transform(), 0, 0, 200, 400);
    scroll->content = content->GetComponent<RectTransform>();
    std::vector<std::string> clicks;
    Button("Row0", 0, 0, 200, 50, &clicks, &content->transform());
    Button("Row5", 0, 320, 200, 50, &clicks, &content->transform());  // below the viewport at first

    EXPECT_EQ(scroll->scrollPosition().y, 1.0f) << "starts at the top";
    // Row5 lies at y 420-470, since the content starts at 100 and the row 320 below that. The
    // viewport ends at y 200.
    events.Click({150, 440});  // where Row5 lies, outside the viewport
    EXPECT_TRUE(clicks.empty()) << "clipped away";

    events.Scroll({150, 150}, {0, -5});  // wheel down 5 steps of 20 units
    // Five steps of 20 move the content up by 100, from y 100 to 0.
    EXPECT_EQ(content->GetComponent<RectTransform>()->ScreenRect().y, 0.0f);
    events.Scroll({150, 150}, {0, -50});
    // Fifty steps would move it by 1000, but the total stops at 300, so the content rests at 100 -
    // 300 = -200.
    EXPECT_EQ(content->GetComponent<RectTransform>()->ScreenRect().y, -200.0f) << "stops at the bottom";
    // The vertical position runs from 1 at the top to 0 at the bottom, against the direction of
    // screen y.
    EXPECT_EQ(scroll->scrollPosition().y, 0.0f);
    events.Click({150, 140});  // Row5 now at y 120-170
    EXPECT_EQ(clicks, (std::vector<std::string>{"Row5"}));

    scroll->SetScrollPosition({0, 1});
    EXPECT_EQ(content->GetComponent<RectTransform>()->ScreenRect().y, 100.0f);
}

TEST_F(UiEventsTest, ControlsBoundInDataSendTheirMessages) {
    // Created before the scene is loaded, so that errors logged during loading are counted.
    LogCapture log;
    ASSERT_TRUE(world.LoadSceneFromText("menu", R"({"objects": [
      {"name": "Menu", "components": [{"type": "TestMenu"}]},
      {"name": "UI", "components": [{"type": "Canvas", "scaleMode": "ConstantPixelSize"}],
       "children": [
         {"name": "Play", "components": [
            {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
             "anchoredPosition": [10, -10], "sizeDelta": [100, 40]},
            {"type": "UiImage", "color": "#336699"},
            {"type": "UiButton", "onClick": [{"target": "/Menu", "message": "StartGame", "argument": 3},
                                             {"target": "/Menu", "message": "Quit"}]}]},
         {"name": "ServerName", "components": [
            {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
             "anchoredPosition": [10, -60], "sizeDelta": [100, 40]},
            {"type": "UiInputField", "characterLimit": 8,
             "onEndEdit": [{"target": "/Menu", "message": "SetServerName"}]}]},
         {"name": "View", "components": [
            {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
             "anchoredPosition": [10, -110], "sizeDelta": [100, 40]},
            {"type": "UiDropdown", "options": ["Both", "FPS", "TPS"],
             "onValueChanged": [{"target": "/Menu", "message": "OnViewSelected"}]}]}]}]})"));
    EXPECT_EQ(log.Count(LogKind::Error), 0);
    auto* menu = world.FindObjectOfType<TestMenu>();
    ASSERT_NE(menu, nullptr);

    // From top to bottom the controls cover y 10-50, 60-100 and 110-150, all at x 10-110, so x 50
    // hits each of them.
    events.Click({50, 30});
    events.Click({50, 80});
    events.TypeText("Island match");
    // Return ends the edit and so sends the text. The limit of 8 has cut "Island match" to "Island
    // m" by then.
    events.PressKey(KeyCode::Return);
    events.Click({50, 130});
    events.Click({50, 200});  // the second option (rows as tall as the control: 150-190, 190-230)
    // Both bindings of the Play button fire, in the order they are listed. StartGame gets the
    // argument from the data, while the field and the drop-down pass their own new value.
    EXPECT_EQ(menu->calls, (std::vector<std::string>{"StartGame 3", "Quit", "SetServerName Island m",
                                                     "OnViewSelected 1"}));
}

TEST_F(UiEventsTest, BrokenBindingsAreReported) {
    LogCapture log;
    // Two bindings are malformed in different ways: one has a list as its argument, the other has
    // no message. Each must be reported once, and the objects after them must still load.
    world.LoadSceneFromText("broken", R"({"objects": [
      {"name": "BadArg", "components": [{"type": "UiButton", "onClick": [{"target": "X", "message": "M", "argument": [1]}]}]},
      {"name": "NoMessage", "components": [{"type": "UiButton", "onClick": [{"target": "X"}]}]},
      {"name": "Fine"}]})");
    EXPECT_EQ(log.Count(LogKind::Error, "\"argument\" must be a boolean, a number or a text"), 1);
    EXPECT_EQ(log.Count(LogKind::Error, "\"message\" must be a non-empty text"), 1);
    EXPECT_NE(world.Find("Fine"), nullptr);

    // A target without the handler: reported once when clicked.
    auto* button = world.CreateObject("Lonely")->AddComponent<UiButton>();
    // The binding is well formed, but its target was created without components, so nothing there
    // can handle the message. That shows only when the button is pressed.
    button->onClickMessages.push_back({MakeRef(world.Find("Fine")), "Nothing", {}});
    button->Press();
    // The second press must not log again, so a broken binding cannot flood the log.
    button->Press();
    EXPECT_EQ(log.Count(LogKind::Error, "has no handler for it"), 1);
}
