#pragma once
// Measures the outgoing network traffic once a second and keeps it as a text line.

#include <cstdint>
#include <string>

#include "platform/scene/Component.h"

class NetworkTracer : public Component {
public:
    static NetworkTracer* instance();

    // 64-bit: a long-running server never wraps or shows negative rates.
    std::uint64_t userbyteTmp = 0;
    std::uint64_t totalbyteTmp = 0;
    double timeTmp = 0.0;
    std::uint64_t userbytePerSec = 0;
    std::uint64_t totalbytePerSec = 0;
    std::string Detail;
    bool ShowGUI = false;

protected:
    void Start() override;
    void Update() override;
    void OnGUI() override;
};
