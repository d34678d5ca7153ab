#pragma once
// Process-wide game state; its object survives every scene load.

#include <memory>
#include <string>

#include "core/GameView.h"
#include "platform/scene/Component.h"

class SceneLoadOperation;

class GameManager : public Component {
public:
    std::string UserName;
    std::string Team;
    std::string UserID;
    std::string CharacterKey;
    int PlayerNetID = -1;
    int BotNumber = 1;
    int BotMax = 20;
    GameView GameViewType = GameView::FPS;
    std::shared_ptr<SceneLoadOperation> loadingScene;
    bool IsPlaying = false;
    bool IsBattleStart = false;

    // Writes UserName to the preference key "user_name".
    void UpdateProfile();
    void RestartGame();
    // Leaves the match: clears the chat log, resets the player manager, disconnects the
    // session and clears the opponents' target lists (each step only if its manager exists).
    void QuitGame();
    void StartLoadLevel(const std::string& level);

protected:
    void Awake() override;
    void Start() override;
};
