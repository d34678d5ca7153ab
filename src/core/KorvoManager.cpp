/*
 * Finds the first live object of eleven manager types and puts each in the world's registry, then
 * stores the version string and the mobile flag beside them. This happens once, in Awake, so a
 * manager created later is not picked up here. The frame rate is asked for separately, when the
 * component is enabled.
 */
#include "core/KorvoManager.h"

#include "core/Korvo.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

void KorvoManager::Awake() {
    // In exactly this order; a type with no live object leaves its slot empty.
    Korvo::FillByType(Korvo::gameNetwork(), "GameNetwork");
    Korvo::FillByType(Korvo::gameManager(), "GameManager");
    Korvo::FillByType(Korvo::characterManager(), "CharacterManager");
    Korvo::FillByType(Korvo::itemManager(), "ItemManager");
    Korvo::FillByType(Korvo::itemCraftManager(), "ItemCrafterManager");
    Korvo::FillByType(Korvo::playerManager(), "PlayerManager");
    Korvo::FillByType(Korvo::playerSave(), "PlayerSave");
    Korvo::FillByType(Korvo::levelManager(), "LevelManager");
    Korvo::FillByType(Korvo::aiManager(), "AIManager");
    Korvo::FillByType(Korvo::Hud(), "PlayerHUDCanvas");
    Korvo::FillByType(Korvo::dedicatedManager(), "DedicatedManager");
    Korvo::GameKeyVersion() = Korvo::Version();
    Korvo::IsMobile() = IsMobile;
}

void KorvoManager::OnEnable() {
    // A component can be disabled and enabled again; the flag keeps a second enabling from
    // overwriting a frame rate set in between.
    if (frameRateSet_) return;
    frameRateSet_ = true;
    world().SetTargetFrameRate(TargetFrameRate);
}

KORVO_COMPONENT(KorvoManager, Field("TargetFrameRate", &KorvoManager::TargetFrameRate),
                Field("IsMobile", &KorvoManager::IsMobile))
