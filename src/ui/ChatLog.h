#pragma once
// The in-match chat, on the match-rules object: the lines received in this match (the last
// kMaxLines), shown in the lower left for ShowTextDuration seconds after the last activity,
// and the input line.
//
// Keys: the frame step only opens the input line (Return, or the "ToggleChat" message of a
// touch button); while it is open the GUI pass alone handles Return, once per frame: a
// non-empty line is sent through the playing character and the line closes, an empty line
// just closes it; Escape closes it without sending. While the line is open (and in the frame
// it closes) IsTyping is true, and the input front end ignores gameplay keys.
//
// What is sent is only the typed text: the server builds the line every client shows from
// the sender's registry name and the cleaned text (CharacterSystem::CmdSendMessage). What a
// client shows keeps the name's colour tag and escapes every other "<", so a line can never
// restyle the chat.

#include <cstdint>
#include <deque>
#include <string>

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

class World;

class ChatLog : public Component {
public:
    static constexpr std::size_t kMaxLines = 50;
    static constexpr int kMaxTypedBytes = 480;  // the server keeps at most 120 code points

    std::string Log;  // the kept lines, each preceded by "\n"
    Color TextColor{1, 1, 1, 1};
    bool ActiveChat = false;
    float ShowTextDuration = 5.0f;
    float timeTemp = 0.0f;
    bool showLog = false;
    std::string chattext;

    // A line as the server broadcast it.
    void AddLog(const std::string& text);
    void Clear();
    void ToggleChat();
    // The lines as shown, oldest first.
    const std::deque<std::string>& Lines() const { return lines_; }
    // A received line made safe to show: the server's name tag kept, every other "<" escaped.
    static std::string DisplayLine(const std::string& line);
    // Some chat of `world` has its input line open (or closed it this frame).
    static bool IsTyping(World& world);

protected:
    void Update() override;
    void OnGUI() override;

private:
    void Open();
    void Close();
    void SendLine();
    std::deque<std::string> lines_;
    std::uint64_t openedFrame_ = 0;
    std::uint64_t closedFrame_ = 0;
    std::uint64_t returnHandledFrame_ = 0;
};
