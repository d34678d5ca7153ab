#pragma once
// Mirrors the engine's log on screen: every message while enabled, newest last, as many
// as fit the screen height (25 pixels per entry).

#include <deque>
#include <string>

#include "platform/log/Log.h"
#include "platform/scene/Component.h"

class DebugRenderer : public Component {
public:
    std::string myLog;
    std::deque<std::string> myLogQueue;

    void HandleLog(const std::string& logString, const std::string& stackTrace, LogKind kind);

protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnGUI() override;

private:
    Log::SubscriptionId subscription_ = 0;
};
