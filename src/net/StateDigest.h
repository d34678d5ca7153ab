#pragma once
// A periodic digest of the replicated state this peer sees, written to the log so that a test
// can compare a client's view with the server's (tests/e2e/lib/state_digest.py). Every
// Interval seconds, and at once whenever the registry text changes (a state shorter than the
// interval is still on record), one line:
//   "state digest: WALL_MS SCENE me ID chars ID:HP:X:Y:Z;... registry TEXT"
// WALL_MS is the system clock in milliseconds (peers on one machine share it); ID is the
// character's network id, the same on every peer ("me": this device's own character, "-"
// for none); X Y Z are metres to a centimetre; TEXT is
// the player registry's synchronized text as it stands here ("-" with no match rules). The
// server writes what it decides, a client what has reached it.

#include <string>

#include "platform/scene/Component.h"

class StateDigest : public Component {
public:
    float Interval = 1.0f;  // seconds of game time between lines

protected:
    void Update() override;

private:
    double nextAt_ = 0.0;
    std::string lastRegistry_;
};
