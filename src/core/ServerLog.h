#pragma once
// The on-screen log of the session and dedicated-server messages, under the traffic line.

#include <deque>
#include <string>

#include "platform/scene/Component.h"

class ServerLog : public Component {
public:
    // The most recently started ServerLog of the current world, or nullptr.
    static ServerLog* instance();

    std::string log;
    std::string headerLog;
    std::deque<std::string> myLogQueue;
    float linesize = 20.0f;  // pixels per line

    void Log(const std::string& text);

protected:
    void Start() override;
    void OnGUI() override;
};
