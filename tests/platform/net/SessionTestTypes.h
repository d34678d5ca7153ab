#pragma once
// A networked component with one of everything, for the session tests.

#include <string>
#include <vector>

#include "platform/net/NetworkBehaviour.h"

class Crate : public NetworkBehaviour {
public:
    SyncVar<int> Health{this, 0x01, 100, &Crate::OnHealthChanged};
    SyncVar<std::string> Label{this, 0x02, std::string("crate")};

    int hookCalls = 0;
    int lastHookValue = 0;
    std::vector<std::string> calls;

    void CmdSetHealth(int value) {
        calls.push_back("CmdSetHealth");
        Health = value;
    }
    void CmdServerOnly(int value) {
        calls.push_back("CmdServerOnly");
        Health = value;
    }
    void RpcShout(std::string text, Vector3 where) {
        calls.push_back("RpcShout " + text + " " + std::to_string(static_cast<int>(where.x)));
    }
    void TargetWhisper(std::string text) { calls.push_back("TargetWhisper " + text); }
    void CmdReportPosition(Vector3 where) { calls.push_back("CmdReportPosition " + std::to_string(static_cast<int>(where.y))); }
    // Records how a client copy went: "out of range" or "destroyed", in a list that outlives it.
    std::vector<std::string>* removals = nullptr;
    void OnNetworkDestroy() override;

private:
    void OnHealthChanged(int value) {
        ++hookCalls;
        lastHookValue = value;
    }
};

// A second behaviour whose fields continue the bit sequence of its base.
class ArmouredCrate : public Crate {
public:
    SyncVar<std::uint8_t> Armour{this, 0x04, 5};
};

// Movement fields beside an exact one, for the compact-encoding tests.
class Mover : public NetworkBehaviour {
public:
    SyncVar<QuantizedVector3<-1000, 1000, std::centi>> Position{this, 0x01};
    SyncVar<QuantizedAngle<std::ratio<1, 2>>> Heading{this, 0x02};
    SyncVar<float> Exact{this, 0x04, 0.0f};
};
