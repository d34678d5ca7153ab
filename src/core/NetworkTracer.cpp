/*
 * Turns the transport's running byte counters into rates and builds the text line that ServerLog
 * shows as its header. Update reads a sample each frame, takes the difference with the stored one
 * at most once a second, and rewrites the line. The static instance is the tracer that started
 * last in the current world.
 */
#include "core/NetworkTracer.h"

#include "platform/net/NetworkTrafficSource.h"
#include "platform/gui/Gui.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

namespace {
struct TracerState {
    Ref<NetworkTracer> instance;
};
}  // namespace

NetworkTracer* NetworkTracer::instance() {
    World* w = World::CurrentOrNull();
    return w ? w->Statics<TracerState>().instance.Get() : nullptr;
}

void NetworkTracer::Start() { world().Statics<TracerState>().instance.Reset(this); }

void NetworkTracer::Update() {
    const NetworkTrafficSample sample = NetworkTrafficSource::Read();
    if (!sample.running) {
        // Counters restart with the transport: forget the last sample so the next run's
        // first sample counts from zero instead of going negative.
        Detail.clear();
        userbyteTmp = totalbyteTmp = 0;
        userbytePerSec = totalbytePerSec = 0;
        return;
    }
    const double now = world().time();
    // Between two measurements the old rates stay in the line while the totals move on. Totals of
    // 5000 and then 6200 give a rate of 1200.
    if (now - timeTmp >= 1.0) {
        // The counters are unsigned: a total lower than the stored one would wrap to a huge rate,
        // so it counts as 0.
        userbytePerSec = sample.payloadBytes >= userbyteTmp ? sample.payloadBytes - userbyteTmp : 0;
        totalbytePerSec = sample.totalBytes >= totalbyteTmp ? sample.totalBytes - totalbyteTmp : 0;
        userbyteTmp = sample.payloadBytes;
        totalbyteTmp = sample.totalBytes;
        timeTmp = now;
    }
    Detail = "Server Total byte (" + std::to_string(sample.totalBytes) + "):" + std::to_string(totalbytePerSec) +
             "byte/sec | User total byte (" + std::to_string(sample.payloadBytes) + "):" +
             std::to_string(userbytePerSec) + "byte/sec";
}

void NetworkTracer::OnGUI() {
    if (ShowGUI) Gui::Label(Detail);
}

KORVO_COMPONENT(NetworkTracer, Field("ShowGUI", &NetworkTracer::ShowGUI))
