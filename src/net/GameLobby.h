#pragma once
// The lobby screen: the list of lobby players, this machine's own lobby player, the start
// (host) and ready (client) buttons, and on the host the number of artificial opponents,
// read from its field each frame and kept within 0..GameManager.BotMax.

#include <vector>

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class PlayerLobby;
class UiInputField;

class GameLobby : public Component {
public:
    static GameLobby* instance();

    Ref<GameObject> warningDirectPlayServer;
    std::vector<Ref<PlayerLobby>> players;
    Ref<PlayerLobby> currentPlayerLobby;
    Ref<UiInputField> BotNumber;
    Ref<GameObject> StartButton, ReadyButton, ReadyIcon;

    // The host assigns the listed players to spawn points and starts the match.
    void StartMatch();
    void GetReady();
    void DisconnectMatch();
    void AddPlayer(PlayerLobby* player);
    void RemovePlayer(PlayerLobby* player);
    void DisplayDirectServerWarning(bool enabled);
    // The bot count a field's text stands for: a decimal number within 0..botMax, else 0.
    static int BotCountOf(const std::string& text, int botMax);

protected:
    void OnEnable() override;
    void Start() override;
    void Update() override;
};
