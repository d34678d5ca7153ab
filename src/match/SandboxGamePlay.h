#pragma once
// The match rules of the sandbox survival mode: the base rules with the fighting phase open
// from the first frame on every peer (GameManager.IsBattleStart), no countdown, zone or
// winner. The synchronized IsBattleStart stays false, so a dedicated server never sees the
// match end by itself.

#include "match/NetworkGameplayManager.h"

class SandboxGamePlay : public NetworkGameplayManager {
protected:
    void Start() override;
};
