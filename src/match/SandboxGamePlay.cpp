/*
 * Opens the local fighting phase before the base start step, so the flag is already set when that
 * runs.
 */
#include "match/SandboxGamePlay.h"

#include "core/GameManager.h"
#include "core/Korvo.h"
#include "platform/scene/ComponentType.h"

void SandboxGamePlay::Start() {
    if (GameManager* game = Korvo::gameManager().Get()) game->IsBattleStart = true;
    NetworkGameplayManager::Start();
}

KORVO_COMPONENT(SandboxGamePlay, Base<NetworkGameplayManager>())
