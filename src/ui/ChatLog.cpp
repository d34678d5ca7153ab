/*
 * Keeps a bounded list of chat lines, already escaped for display, and runs the line the player
 * types into. Update opens the line on Return, closes it on Escape and hides the log after a
 * while; OnGUI sends on Return and draws both parts. Since both functions look at the same key
 * press, the frame numbers of opening, closing and the last handled Return keep one press from
 * acting twice. Opening, sending and drawing all need a playing character.
 */
#include "ui/ChatLog.h"

#include <algorithm>
#include <cstdio>

#include "characters/CharacterSystem.h"
#include "control/PlayingCharacter.h"
#include "platform/gui/Gui.h"
#include "platform/input/Input.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

namespace {

// DisplayLine recognises a sender's name by these exact texts; a line that differs by even a space
// is escaped as a whole.
constexpr const char* kNamePrefix = "<color=yellow>";
constexpr const char* kNameSuffix = " : </color>";
// Shown instead of "<": looks the same, opens no tag.
constexpr const char* kEscapedLess = "\u2039";

std::string EscapeTags(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '<') out += kEscapedLess;
        else if (c == '\n' || c == '\r') out += ' ';
        else out += c;
    }
    return out;
}

std::string ColorTag(const Color& c) {
    // Clamping keeps each channel to two hex digits, and adding 0.5 rounds: 0.5 gives 128, written
    // as 80.
    auto byte = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    char tag[32];
    std::snprintf(tag, sizeof tag, "<color=#%02x%02x%02x%02x>", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
    return tag;
}

bool ReturnPressed() { return Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::KeypadEnter); }

}  // namespace

// Only the leading name tag and its first closing text stay live; the name and the message between
// and after them are escaped. A line that starts with the tag but never closes it is escaped
// entirely.
std::string ChatLog::DisplayLine(const std::string& line) {
    const std::string prefix = kNamePrefix, suffix = kNameSuffix;
    if (line.rfind(prefix, 0) == 0) {
        const size_t end = line.find(suffix, prefix.size());
        if (end != std::string::npos)
            return prefix + EscapeTags(std::string_view(line).substr(prefix.size(), end - prefix.size())) + suffix +
                   EscapeTags(std::string_view(line).substr(end + suffix.size()));
    }
    return EscapeTags(line);
}

void ChatLog::AddLog(const std::string& text) {
    lines_.push_back(DisplayLine(text));
    while (lines_.size() > kMaxLines) lines_.pop_front();
    Log.clear();
    // Rebuilt from the list each time, because the oldest line may just have been dropped; every
    // line, including the first, is preceded by a line break.
    for (const std::string& line : lines_) Log += "\n" + line;
    showLog = true;
    timeTemp = static_cast<float>(world().time());
}

void ChatLog::Clear() {
    lines_.clear();
    Log.clear();
}

bool ChatLog::IsTyping(World& world) {
    for (ChatLog* chat : world.FindObjectsOfType<ChatLog>())
        if (chat->ActiveChat || chat->closedFrame_ == world.frameCount()) return true;
    return false;
}

void ChatLog::Open() {
    // Without a playing character nothing draws the line nor could send it, and an open line
    // would swallow the gameplay keys.
    if (!PlayingCharacter::Find(world())) return;
    ActiveChat = true;
    openedFrame_ = world().frameCount();
    timeTemp = static_cast<float>(world().time());
    showLog = true;
}

void ChatLog::Close() {
    ActiveChat = false;
    // Unsent text is discarded here, so SendLine has to run before Close.
    chattext.clear();
    closedFrame_ = world().frameCount();
}

void ChatLog::ToggleChat() {
    if (ActiveChat) Close();
    else Open();
}

void ChatLog::Update() {
    // Losing the playing character closes an open line, which would otherwise keep IsTyping true
    // with nothing drawn.
    if (ActiveChat && !PlayingCharacter::Find(world())) Close();
    if (!ActiveChat && ReturnPressed()) Open();
    else if (ActiveChat && Input::GetKeyDown(KeyCode::Escape)) Close();
    // An open line holds the log visible, and OnGUI keeps renewing `timeTemp` meanwhile, so the
    // countdown starts when the line closes.
    if (showLog && !ActiveChat && world().time() >= timeTemp + ShowTextDuration) showLog = false;
}

void ChatLog::SendLine() {
    CharacterSystem* character = PlayingCharacter::Find(world());
    // An empty line sends nothing, yet the caller closes it all the same, so pressing Return twice
    // just opens and closes the line.
    if (character && !chattext.empty()) character->Send(&CharacterSystem::CmdSendMessage, chattext);
}

void ChatLog::OnGUI() {
    // Return while the line is open, once per frame and never in the frame that opened it.
    const std::uint64_t frame = world().frameCount();
    if (ActiveChat && frame != openedFrame_ && frame != returnHandledFrame_ && ReturnPressed()) {
        returnHandledFrame_ = frame;
        SendLine();
        Close();
    }
    if (!PlayingCharacter::Find(world())) return;

    // Laid out for 720 pixels of height, larger on taller screens.
    const float k = std::max(1.0f, static_cast<float>(world().screen().height) / 720.0f);
    const float lineHeight = 22.0f * k;
    const std::string open = "<size=" + std::to_string(static_cast<int>(17 * k)) + ">" + ColorTag(TextColor);
    if (showLog && !lines_.empty()) {
        // The newest lines at the bottom of a 200-pixel band.
        const size_t fit = static_cast<size_t>(std::max(1.0f, 200.0f * k / lineHeight));
        const size_t first = lines_.size() > fit ? lines_.size() - fit : 0;
        std::string text;
        for (size_t i = first; i < lines_.size(); ++i) text += (i == first ? "" : "\n") + lines_[i];
        const float height = lineHeight * static_cast<float>(lines_.size() - first);
        const float width = static_cast<float>(world().screen().width) - 20.0f * k;
        // The label grows upwards from a fixed bottom edge: at scale 1, three lines are 66 high
        // and start at y 144, ending at 210 where the text field begins.
        Gui::Label(GuiRect{10 * k, 10 * k + 200 * k - height, width, height}, open + text + "</color></size>");
    }
    if (!ActiveChat) return;
    timeTemp = static_cast<float>(world().time());
    const GuiRect field{10 * k, 210 * k, 200 * k * 2, 20 * k * 1.4f};
    // Has to come directly before the field, since it gives the focus to the next control drawn.
    Gui::FocusNextControl();
    chattext = Gui::TextField(field, chattext, kMaxTypedBytes);
}

KORVO_COMPONENT(ChatLog, Field("TextColor", &ChatLog::TextColor), Field("ShowTextDuration", &ChatLog::ShowTextDuration),
                Message("AddLog", &ChatLog::AddLog), Message("ClearChatLog", &ChatLog::Clear),
                Message("ToggleChat", &ChatLog::ToggleChat))
