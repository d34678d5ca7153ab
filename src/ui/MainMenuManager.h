#pragma once
// The main menu's panel switcher (pages "Home", "Play", "FindGame", "Levels", "Settings",
// "Connect"...) and its ways into a game. StartType says how the game is entered
// (KorvoGameType); SceneStart is the chosen level, kept under the preference key
// "StartScene" and always an index of the level table (clamped when read and when chosen).
//
// Playing alone (StartSinglePlayer, the first button of the menu): the session hosts on
// the loopback address with the rules of the level playing PlayAloneScene (the island's
// battle royale, whatever level the map list chose) and PlayAloneBots opponents, and starts
// the match at once, so the plane takes off without a wait in the lobby. When the session
// cannot be hosted (the port is taken) the menu comes back on Home with a pop-up.
//
// OpenWebsite takes the name of one of the menu's Websites (privacy, rating, more games) and
// opens its https address; any other name or address is refused with a logged warning.

#include <string>
#include <vector>

#include "net/KorvoGameType.h"
#include "platform/scene/FieldCodec.h"
#include "ui/PanelsManager.h"

class UiInputField;
class UiText;

struct MenuWebsite {
    std::string Name;
    std::string Url;
};
KORVO_DECLARE_RECORD(MenuWebsite);

class MainMenuManager : public PanelsManager {
public:
    static constexpr const char* kStartSceneKey = "StartScene";

    int SceneStart = 0;
    Ref<UiText> CharacterName;
    Ref<UiInputField> NameField;  // the settings' name field, showing the name while not edited
    Ref<GameObject> Preloader;
    KorvoGameType StartType = KorvoGameType::Single;
    Ref<GameObject> characterCreator;
    std::vector<MenuWebsite> Websites;
    int PlayAloneBots = 20;  // opponents of a game played alone (within GameManager.BotMax)
    std::string PlayAloneScene = "island";  // the scene of the level a game played alone hosts

    // The live main menu of the current world, or null.
    static MainMenuManager* menu();

    void LevelSelected(int index);
    // A stored or chosen level index within the level table (0 without a table).
    static int ClampLevel(int index);
    // The index of the level whose scene is PlayAloneScene (the first level without one).
    int PlayAloneLevel() const;

    void EnterGame(int type);
    void ConnectIP();
    void StartSinglePlayer();
    void HostGameOnline();
    void HostGame();
    void FindInternetGame();
    void StopFindGame();
    void ConnectingDeny();
    void ExitGame();
    // Opens the address of the website called `name`; false when refused.
    bool OpenWebsite(const std::string& name);
    void OpenWebsiteMessage(const std::string& name) { OpenWebsite(name); }
    // The player's name from the settings field, kept under "user_name".
    void SetUserName(const std::string& name);

protected:
    void Start() override;
    void Update() override;
    void LateUpdate() override;

private:
    // Back to Home with a pop-up saying `what` could not be hosted.
    void HostingFailed(const std::string& what);
};
