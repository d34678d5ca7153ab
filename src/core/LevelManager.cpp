/*
 * Remembers the name of the last loaded scene and switches the preloader object on and off. The
 * scene-loaded signal writes currentLevel, which GetCurrentLevel then looks for in the preset
 * table. The OnGameIsBegin message shows the preloader; OnGameplay, a finished scene load or a
 * running match hides it.
 */
#include "core/LevelManager.h"

#include "core/GameManager.h"
#include "core/Korvo.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

const LevelPreset* LevelManager::GetLevel(int index) const {
    // The cast keeps the comparison signed. With three presets, 0 to 2 pass, while -1 and 3 give
    // nullptr.
    if (index < 0 || index >= static_cast<int>(LevelPresets.size())) return nullptr;
    return &LevelPresets[static_cast<size_t>(index)];
}

const LevelPreset* LevelManager::GetCurrentLevel() const {
    for (auto& preset : LevelPresets)
        if (preset.SceneName == currentLevel) return &preset;
    return nullptr;
}

bool LevelManager::isSceneCurrentlyLoaded(const std::string& sceneName) const { return world().IsSceneLoaded(sceneName); }

void LevelManager::OnGameIsBegin() {
    if (GameObject* p = Preloader.Get()) p->SetActive(true);
}

void LevelManager::OnGameplay() {
    if (GameObject* p = Preloader.Get()) p->SetActive(false);
}

void LevelManager::OnEnable() {
    subscription_ = world().SceneLoaded().Subscribe([this](const SceneInfo& s) { OnSceneLoaded(s); });
}

void LevelManager::OnDisable() {
    // The subscribed lambda holds this component's pointer, so the signal must not keep it once
    // the component is disabled.
    world().SceneLoaded().Unsubscribe(subscription_);
    subscription_ = 0;
}

void LevelManager::OnSceneLoaded(const SceneInfo& scene) {
    currentLevel = scene.name;
    if (GameObject* p = Preloader.Get()) p->SetActive(false);
}

void LevelManager::Update() {
    GameManager* gm = Korvo::gameManager().Get();
    if (gm && gm->IsPlaying)
        if (GameObject* p = Preloader.Get()) p->SetActive(false);
}

KORVO_COMPONENT(LevelManager, Field("LevelPresets", &LevelManager::LevelPresets),
                Field("Preloader", &LevelManager::Preloader), Message("OnGameIsBegin", &LevelManager::OnGameIsBegin),
                Message("OnGameplay", &LevelManager::OnGameplay))
