/*
 * Collects message lines in a queue, joins them into one text and draws that text below the
 * network tracer's line. Log adds a line, rebuilds the text and then removes the oldest line once
 * the queue is longer than the screen allows.
 */
#include "core/ServerLog.h"

#include "core/NetworkTracer.h"
#include "platform/gui/Gui.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

namespace {
struct ServerLogState {
    Ref<ServerLog> instance;
};
constexpr float kDefaultLineSize = 20.0f;
}  // namespace

ServerLog* ServerLog::instance() {
    World* w = World::CurrentOrNull();
    return w ? w->Statics<ServerLogState>().instance.Get() : nullptr;
}

void ServerLog::Start() { world().Statics<ServerLogState>().instance.Reset(this); }

void ServerLog::Log(const std::string& text) {
    myLogQueue.push_back(text);
    log.clear();
    for (auto& line : myLogQueue) {
        log += line;
        log += "\n";
    }
    // A line size of zero (or less) from the scene would mean no limit at all.
    const float lineSize = linesize > 0.0f ? linesize : kDefaultLineSize;
    // A height of 720 with 20 pixels per line gives 36 - 2 = 34 lines; the 35th message pushes out
    // the oldest.
    const float limit = static_cast<float>(world().screen().height) / lineSize - 2.0f;
    if (static_cast<float>(myLogQueue.size()) > limit) myLogQueue.pop_front();
}

void ServerLog::OnGUI() {
    // Without a live tracer the last header stays.
    if (NetworkTracer* tracer = NetworkTracer::instance()) headerLog = tracer->Detail;
    Gui::Label(headerLog + "\n" + log);
}

KORVO_COMPONENT(ServerLog, Field("linesize", &ServerLog::linesize), Message("Log", &ServerLog::Log))
