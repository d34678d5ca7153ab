/*
 * Registers the session tests' components and Crate's remote calls, and notes in a list supplied
 * by the test how a networked crate went away.
 */
#include "SessionTestTypes.h"

void Crate::OnNetworkDestroy() {
    // With no list set, the removal goes unrecorded.
    if (removals) removals->push_back(RemovedOutOfRange() ? "out of range" : "destroyed");
}

KORVO_COMPONENT(Crate, Base<NetworkBehaviour>())
KORVO_NETWORK(Crate, NetCommand(&Crate::CmdSetHealth, "CmdSetHealth", Accept::FromOwner).Ranges({{"value", 0, 200}}),
              NetCommand(&Crate::CmdServerOnly, "CmdServerOnly", Accept::ServerOnly),
              NetBroadcast(&Crate::RpcShout, "RpcShout"), NetTarget(&Crate::TargetWhisper, "TargetWhisper"),
              NetCommand(&Crate::CmdReportPosition, "CmdReportPosition", Accept::FromOwner, NetChannel::Unreliable))
KORVO_COMPONENT(ArmouredCrate, Base<Crate>())
KORVO_COMPONENT(Mover, Base<NetworkBehaviour>())
