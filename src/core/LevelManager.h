#pragma once
// The table of playable levels, and the preloader shown while a level loads.

#include <string>
#include <vector>

#include "core/LevelPreset.h"
#include "platform/scene/Component.h"
#include "platform/scene/Signal.h"

struct SceneInfo;

class LevelManager : public Component {
public:
    std::vector<LevelPreset> LevelPresets;
    Ref<GameObject> Preloader;
    std::string currentLevel;

    // The preset at `index`, or nullptr outside the table.
    const LevelPreset* GetLevel(int index) const;
    // The first preset whose SceneName is the most recently loaded scene, or nullptr.
    const LevelPreset* GetCurrentLevel() const;
    bool isSceneCurrentlyLoaded(const std::string& sceneName) const;
    void OnGameIsBegin();  // shows the preloader
    void OnGameplay();     // hides the preloader

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void OnSceneLoaded(const SceneInfo& scene);
    Signal<const SceneInfo&>::Id subscription_ = 0;
};
