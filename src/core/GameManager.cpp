/*
 * Holds the player's name and match settings, and passes session commands on to other managers.
 * The name is read from the preferences at Start and written back only by UpdateProfile.
 * RestartGame and QuitGame look up each manager at the time of the call and depend on message
 * names, not on the managers' classes.
 */
#include "core/GameManager.h"

#include "core/Korvo.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/SceneLoadOperation.h"
#include "platform/scene/World.h"
#include "platform/store/Prefs.h"

// Without this, loading another scene would destroy the object together with its settings and the
// handle in loadingScene.
void GameManager::Awake() { world().DontDestroyOnLoad(&gameObject()); }

void GameManager::Start() { UserName = Prefs::GetString("user_name", ""); }

void GameManager::UpdateProfile() { Prefs::SetString("user_name", UserName); }

// The managers named below are reached by named messages, so this works with whichever
// of them the build and the scene contain; an absent manager makes its step do nothing.
void GameManager::RestartGame() {
    if (GameObject* pm = Korvo::playerManager().Object()) world().SendMessage(*pm, "Reset");
}

void GameManager::QuitGame() {
    // The chat log and the player manager get their messages before the network is told to
    // disconnect.
    if (GameObject* rules = Korvo::NetworkGameplay().Object()) world().SendMessage(*rules, "ClearChatLog");
    if (GameObject* pm = Korvo::playerManager().Object()) world().SendMessage(*pm, "Reset");
    if (GameObject* network = Korvo::gameNetwork().Object()) world().SendMessage(*network, "Disconnect");
    if (GameObject* ai = Korvo::aiManager().Object()) world().SendMessage(*ai, "Clear");
}

// The handle is kept so that the load can be followed; a second call replaces it.
void GameManager::StartLoadLevel(const std::string& level) { loadingScene = world().LoadSceneAsync(level); }

KORVO_ENUM(GameView, {"FPS", 0}, {"TPS", 1}, {"Both", 2})
KORVO_COMPONENT(GameManager, Field("UserName", &GameManager::UserName), Field("Team", &GameManager::Team),
                Field("BotNumber", &GameManager::BotNumber), Field("BotMax", &GameManager::BotMax),
                Field("GameViewType", &GameManager::GameViewType), Message("UpdateProfile", &GameManager::UpdateProfile),
                Message("RestartGame", &GameManager::RestartGame), Message("QuitGame", &GameManager::QuitGame),
                Message("StartLoadLevel", &GameManager::StartLoadLevel))
