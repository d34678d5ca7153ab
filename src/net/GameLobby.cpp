#include "net/GameLobby.h"

#include <algorithm>
#include <charconv>

#include "core/GameManager.h"
#include "core/Korvo.h"
#include "net/GameNetwork.h"
#include "net/PlayerLobby.h"
#include "platform/log/Log.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/ui/UiInputField.h"

namespace {

struct LobbyScreenState {
    Ref<GameLobby> instance;
};

}  // namespace

GameLobby* GameLobby::instance() {
    World* world = World::CurrentOrNull();
    return world ? world->Statics<LobbyScreenState>().instance.Get() : nullptr;
}

void GameLobby::OnEnable() { world().Statics<LobbyScreenState>().instance.Reset(this); }

void GameLobby::Start() {
    world().Statics<LobbyScreenState>().instance.Reset(this);
    // The field starts from the game's count; an empty field would read as no bots.
    if (UiInputField* field = BotNumber.Get(); field && field->text.empty())
        if (const GameManager* game = Korvo::gameManager().Get()) field->SetTextWithoutNotify(std::to_string(game->BotNumber));
    StartMatch();
}

void GameLobby::StartMatch() {
    Log::Info("============= StartMatch");
    PlayerLobby* own = currentPlayerLobby.Get();
    GameNetwork* network = GameNetwork::Instance();
    if (own && network && own->isServer()) {
        std::vector<PlayerLobby*> listed;
        for (auto& p : players)
            if (p) listed.push_back(p.Get());
        network->AssignPlayersToSpawn(listed);
        network->StartServerGame();
    }
}

void GameLobby::GetReady() {
    if (PlayerLobby* own = currentPlayerLobby.Get()) own->SendReadyToBeginMessage();
}

void GameLobby::DisconnectMatch() {
    PlayerLobby* own = currentPlayerLobby.Get();
    GameNetwork* network = GameNetwork::Instance();
    if (!own || !network) return;
    if (!own->isServer()) {
        Log::Info("leave lobby");
        network->LeaveMatch();
    } else {
        Log::Info("stop lobby");
        network->DestroyMatch();
    }
}

void GameLobby::AddPlayer(PlayerLobby* player) {
    if (!player) return;
    for (auto& p : players)
        if (p.Get() == player) return;
    players.emplace_back(player);
}

void GameLobby::RemovePlayer(PlayerLobby* player) {
    std::erase_if(players, [&](const Ref<PlayerLobby>& p) { return !p || p.Get() == player; });
}

void GameLobby::DisplayDirectServerWarning(bool enabled) {
    if (GameObject* warning = warningDirectPlayServer.Get()) warning->SetActive(enabled);
}

int GameLobby::BotCountOf(const std::string& text, int botMax) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) value = 0;
    return std::clamp(value, 0, std::max(0, botMax));
}

void GameLobby::Update() {
    PlayerLobby* own = currentPlayerLobby.Get();
    if (!own) return;
    const bool server = own->isServer();
    if (UiInputField* field = BotNumber.Get()) {
        field->gameObject().SetActive(server);
        if (GameManager* game = Korvo::gameManager().Get()) {
            game->BotNumber = BotCountOf(field->text, game->BotMax);
            if (field->text != std::to_string(game->BotNumber)) field->SetTextWithoutNotify(std::to_string(game->BotNumber));
        }
    }
    if (GameObject* ready = ReadyButton.Get()) ready->SetActive(!server);
    if (GameObject* start = StartButton.Get()) start->SetActive(server);
    if (GameObject* icon = ReadyIcon.Get()) icon->SetActive(own->IsReady);
}

KORVO_COMPONENT(GameLobby, Field("warningDirectPlayServer", &GameLobby::warningDirectPlayServer),
                Field("BotNumber", &GameLobby::BotNumber), Field("StartButton", &GameLobby::StartButton),
                Field("ReadyButton", &GameLobby::ReadyButton), Field("ReadyIcon", &GameLobby::ReadyIcon),
                Message("StartMatch", &GameLobby::StartMatch), Message("GetReady", &GameLobby::GetReady),
                Message("DisconnectMatch", &GameLobby::DisconnectMatch))
