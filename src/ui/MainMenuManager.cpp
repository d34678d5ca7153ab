/*
 * Runs the main menu and turns its buttons into network sessions. The buttons that start or join a
 * game go through EnterGame, which records StartType, drives GameNetwork and, for the hosting
 * kinds, checks afterwards whether the server is really running. When it is not, HostingFailed
 * leaves a MenuNotice in the world's statics and loads the active scene again; the LateUpdate of
 * the menu created by that load shows the notice. The chosen level travels from LevelSelected
 * through ClampLevel into the preferences, and Start reads it back the same way. Page switching
 * and the delayed hiding of pages come from PanelsManager, whose Start and Update are called from
 * the overrides here.
 */
#include "ui/MainMenuManager.h"

#include <algorithm>

#include "control/MouseLock.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "core/LevelManager.h"
#include "core/Localization.h"
#include "net/GameNetwork.h"
#include "platform/device/AdvertisingService.h"
#include "platform/device/Device.h"
#include "platform/log/Log.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "platform/store/Prefs.h"
#include "platform/ui/UiInputField.h"
#include "platform/ui/UiText.h"
#include "platform/ui/Utf8.h"
#include "ui/Popup.h"

namespace {

// A message for the next main menu to show in its pop-up (hosting failed after the
// lobby scene was already on its way).
struct MenuNotice {
    // Empty while no message is waiting; LateUpdate empties it again after handling one.
    std::string text;
    Ref<MainMenuManager> from;  // the menu that left it, gone once the next menu is loaded
};

}  // namespace

KORVO_RECORD(MenuWebsite, Field("Name", &MenuWebsite::Name), Field("Url", &MenuWebsite::Url))

MainMenuManager* MainMenuManager::menu() { return World::Current().FindObjectOfType<MainMenuManager>(); }

// With 3 levels an index of 7 becomes 2 and -1 becomes 0. An empty table is answered before the
// clamp, since std::clamp with an upper bound of -1 below its lower bound of 0 is undefined.
int MainMenuManager::ClampLevel(int index) {
    const LevelManager* levels = Korvo::levelManager().Get();
    const int count = levels ? static_cast<int>(levels->LevelPresets.size()) : 0;
    return count == 0 ? 0 : std::clamp(index, 0, count - 1);
}

void MainMenuManager::Start() {
    PanelsManager::Start();
    AdvertisingService::Current().ShowBanner();
    if (GameManager* game = Korvo::gameManager().Get()) game->IsPlaying = false;
    if (GameObject* hud = Korvo::Hud().Object()) world().SendMessage(*hud, "ResetAllHud");
    MouseLock::SetMouseLocked(false);
    const int stored = Prefs::GetInt(kStartSceneKey, 0);
    SceneStart = ClampLevel(stored);
    // The corrected index is not written back, so the warning returns at each start of the menu
    // until LevelSelected stores a new one or the table grows to cover it.
    if (SceneStart != stored) Log::Warning("Main menu: stored level " + std::to_string(stored) + " is not in the level table");
}

void MainMenuManager::Update() {
    // Pages waiting for their closing animation are hidden by the base Update; without this call
    // they would stay on screen.
    PanelsManager::Update();
    UiText* label = CharacterName.Get();
    const GameManager* game = Korvo::gameManager().Get();
    if (label && game) label->SetText(game->UserName.empty() ? Localization::Get("MainMenuGuest") : game->UserName);
    // A focused field is left alone, since the player may be typing a name that SetUserName has
    // not received yet. The comparison avoids setting the same text again on each frame.
    if (UiInputField* field = NameField.Get(); field && game && !field->isFocused() && field->text != game->UserName)
        field->SetTextWithoutNotify(game->UserName);
}

// The first matching level wins when several play the same scene. The fallback of 0 is also
// returned when there is no level table at all, so the result is not proof that such a level
// exists.
int MainMenuManager::PlayAloneLevel() const {
    if (const LevelManager* levels = Korvo::levelManager().Get())
        for (std::size_t i = 0; i < levels->LevelPresets.size(); ++i)
            if (levels->LevelPresets[i].SceneName == PlayAloneScene) return static_cast<int>(i);
    Log::Warning("Main menu: no level plays the scene \"" + PlayAloneScene + "\"; playing the first level");
    return 0;
}

// After every Start of the frame, so that the pop-up manager's own Start has hidden its
// pop-up before the notice shows it.
void MainMenuManager::LateUpdate() {
    MenuNotice& notice = world().Statics<MenuNotice>();
    // While `from` still points to a menu, the scene that failed to host has not been replaced
    // yet; a pop-up shown now would vanish with it.
    if (notice.text.empty() || notice.from) return;
    if (Popup* pop = Popup::Pop()) pop->ShowPopup(notice.text);
    // Cleared even when no pop-up was found, so the message is dropped rather than turning up
    // later at an unrelated moment.
    notice.text.clear();
}

// Stores the clamped index, not the one passed in, so the preference fits the level table as it is
// at this moment.
void MainMenuManager::LevelSelected(int index) {
    SceneStart = ClampLevel(index);
    Prefs::SetInt(kStartSceneKey, SceneStart);
}

namespace {

// A host started from the menu gathers its players in the lobby scene.
void ToLobby(GameNetwork& network) {
    // Does nothing without a running server or a configured lobby scene, and skips the change when
    // the network already reports being in the lobby, so the scene is not loaded a second time.
    if (network.isServerActive() && !network.lobbyScene.empty() && !network.IsOnLobby(""))
        network.ServerChangeScene(network.lobbyScene);
}

}  // namespace

void MainMenuManager::EnterGame(int type) {
    GameNetwork* network = Korvo::gameNetwork().Get();
    // Set before the network check, so StartType changes even when there is no network to start
    // anything with. A number that matches none of the cases below has no further effect.
    StartType = static_cast<KorvoGameType>(type);
    if (!network) return;
    switch (StartType) {
        case KorvoGameType::Connect:
            Log::Info("Menu select > Connect Game");
            // Remembered by hand because OpenPanelByNameNoPreviousSave does not record where it
            // came from. OpenPreviousPanel looks at this page first, which brings the player back
            // here from "Connecting".
            SetPreviousPanel(currentPanel.Get());
            network->JoinGame();
            // By address the attempt shows its progress; a listed match has its own prompts.
            if (!network->MatchSelected) OpenPanelByNameNoPreviousSave("Connecting");
            break;
        case KorvoGameType::HostOnline:
            Log::Info("Menu select > Host Game Online");
            network->HostGame(SceneStart, true);
            // The outcome of HostGame is read from the server's state. Leaving the case here keeps
            // a failed host from being sent on to the lobby.
            if (!network->isServerActive()) {
                HostingFailed("the online game");
                break;
            }
            ToLobby(*network);
            break;
        case KorvoGameType::HostLan:
            Log::Info("Menu select > Host Game");
            network->HostGame(SceneStart, false);
            if (!network->isServerActive()) {
                HostingFailed("the game on the local network");
                break;
            }
            ToLobby(*network);
            break;
        case KorvoGameType::Single:
            Log::Info("Menu select > Single Game");
            // Nobody else joins a game played alone: the session stays on this machine.
            network->networkAddress = "127.0.0.1";
            // Drops a match picked earlier from the list, so that it does not carry over into the
            // game played alone.
            network->MatchSelected.reset();
            // With PlayAloneBots at 20 and a BotMax of 10 this gives 10 bots. The inner max turns
            // a negative BotMax into 0, which keeps the bounds of the clamp in order.
            if (GameManager* game = Korvo::gameManager().Get())
                game->BotNumber = std::clamp(PlayAloneBots, 0, std::max(0, game->BotMax));
            network->HostAlone(PlayAloneLevel());
            // Checked before StartServerGame, which must not be asked to begin a match on a server
            // that never came up.
            if (!network->isServerActive()) {
                HostingFailed("the game played alone");
                break;
            }
            ToLobby(*network);
            network->StartServerGame();
            break;
        default:
            break;
    }
}

void MainMenuManager::HostingFailed(const std::string& what) {
    // The lobby scene may already be on its way: the menu comes back after it and tells why,
    // rather than leaving the player on a lobby that never starts.
    Log::Warning("Main menu: " + what + " could not be hosted");
    // The notice is kept in the world's statics because this menu goes away with the reload. The
    // reference to this menu holds the message back: LateUpdate ignores it for as long as this
    // menu exists.
    world().Statics<MenuNotice>() = {Localization::Get("PopupHostFailed"), Ref<MainMenuManager>(this)};
    world().LoadScene(world().ActiveSceneName());
}

// Needs no check of its own, as EnterGame returns early without a network.
void MainMenuManager::ConnectIP() { EnterGame(static_cast<int>(KorvoGameType::Connect)); }

void MainMenuManager::StartSinglePlayer() {
    // Requires a game manager because it carries the number of bots; EnterGame itself would go on
    // and host without setting that number.
    if (Korvo::gameManager()) EnterGame(static_cast<int>(KorvoGameType::Single));
}

void MainMenuManager::HostGameOnline() {
    // Checked here as well as in EnterGame, so that StartType keeps its value when there is no
    // network.
    if (Korvo::gameNetwork()) EnterGame(static_cast<int>(KorvoGameType::HostOnline));
}

void MainMenuManager::HostGame() {
    if (Korvo::gameNetwork()) EnterGame(static_cast<int>(KorvoGameType::HostLan));
}

void MainMenuManager::FindInternetGame() {
    if (GameNetwork* network = Korvo::gameNetwork().Get()) network->FindInternetMatch();
    // The page opens even without a network, in which case no search has been started.
    // OpenPanelByName also records the page left behind, so Back returns to it.
    OpenPanelByName("FindGame");
}

void MainMenuManager::StopFindGame() {}

void MainMenuManager::ConnectingDeny() {
    if (GameNetwork* network = Korvo::gameNetwork().Get()) network->Disconnect();
}

void MainMenuManager::ExitGame() {
    // Leaves the session first, so the connection is closed by a normal disconnect and not merely
    // by the program ending.
    ConnectingDeny();
    Device::Quit();
}

void MainMenuManager::SetUserName(const std::string& name) {
    GameManager* game = Korvo::gameManager().Get();
    if (!game) return;
    // Cleaned before it is cut, so the limit of 24 applies to the text that is really kept. An
    // empty result is stored as it is, and Update then shows the guest name on the label.
    game->UserName = std::string(Utf8::Prefix(Utf8::Sanitize(name), 24));
    game->UpdateProfile();
}

bool MainMenuManager::OpenWebsite(const std::string& name) {
    for (const MenuWebsite& site : Websites) {
        // Names are compared exactly, and the first entry with the name decides: if its address is
        // refused, later entries of the same name are not tried.
        if (site.Name != name) continue;
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test. It is case-sensitive, so an address with its scheme in capitals is refused.
        if (site.Url.rfind("https://", 0) != 0) {
            Log::Warning("Main menu: the website \"" + name + "\" is not an https address; not opened");
            return false;
        }
        return Device::OpenUrl(site.Url);
    }
    Log::Warning("Main menu: no website called \"" + name + "\"");
    return false;
}

KORVO_ENUM(KorvoGameType, {"Connect", 0}, {"HostOnline", 1}, {"HostLan", 2}, {"Single", 3})
KORVO_COMPONENT(MainMenuManager, Base<PanelsManager>(), Field("CharacterName", &MainMenuManager::CharacterName),
                Field("NameField", &MainMenuManager::NameField),
                Field("Preloader", &MainMenuManager::Preloader), Field("StartType", &MainMenuManager::StartType),
                Field("characterCreator", &MainMenuManager::characterCreator), Field("Websites", &MainMenuManager::Websites),
                Field("PlayAloneBots", &MainMenuManager::PlayAloneBots),
                Field("PlayAloneScene", &MainMenuManager::PlayAloneScene), Message("LevelSelected", &MainMenuManager::LevelSelected),
                Message("EnterGame", &MainMenuManager::EnterGame), Message("ConnectIP", &MainMenuManager::ConnectIP),
                Message("StartSinglePlayer", &MainMenuManager::StartSinglePlayer),
                Message("HostGameOnline", &MainMenuManager::HostGameOnline), Message("HostGame", &MainMenuManager::HostGame),
                Message("FindInternetGame", &MainMenuManager::FindInternetGame),
                Message("StopFindGame", &MainMenuManager::StopFindGame),
                Message("ConnectingDeny", &MainMenuManager::ConnectingDeny), Message("ExitGame", &MainMenuManager::ExitGame),
                Message("OpenWebsite", &MainMenuManager::OpenWebsiteMessage),
                Message("SetUserName", &MainMenuManager::SetUserName))
