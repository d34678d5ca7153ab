#include "core/DebugRenderer.h"

#include "platform/gui/Gui.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

void DebugRenderer::Start() { Log::Info("Debug Renderer enabled."); }

void DebugRenderer::OnEnable() {
    // The log stream is process-wide; keep only a handle to this component in the callback.
    Ref<DebugRenderer> self(this);
    subscription_ = Log::Subscribe([self](const LogMessage& m) {
        if (DebugRenderer* r = self.Get()) r->HandleLog(std::string(m.text), std::string(m.stackTrace), m.kind);
    });
}

void DebugRenderer::OnDisable() {
    Log::Unsubscribe(subscription_);
    subscription_ = 0;
}

void DebugRenderer::HandleLog(const std::string& logString, const std::string& stackTrace, LogKind kind) {
    myLogQueue.push_back("\n [" + std::string(LogKindName(kind)) + "] : " + logString);
    if (kind == LogKind::Exception) myLogQueue.push_back("\n" + stackTrace);
    myLog.clear();
    for (auto& entry : myLogQueue) myLog += entry;
    // Drop until the queue fits again: an exception adds two entries, so dropping only
    // one per message would let the queue grow without bound.
    const size_t limit = static_cast<size_t>(std::max(0, world().screen().height / 25));
    while (myLogQueue.size() > limit) myLogQueue.pop_front();
}

void DebugRenderer::OnGUI() { Gui::Label(myLog); }

KORVO_COMPONENT(DebugRenderer)
