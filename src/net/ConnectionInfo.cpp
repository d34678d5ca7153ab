/*
 * Moves connection settings between the screen's controls and the shared GameNetwork object.
 * Enabling the screen copies the current values into the fields, and each edit operation writes
 * its one value straight back, so the screen holds no settings itself. References are looked up at
 * each use and may be empty, in which case that step is skipped.
 */
#include "net/ConnectionInfo.h"

#include <charconv>

#include "core/GameManager.h"
#include "core/Korvo.h"
#include "core/LevelManager.h"
#include "net/GameNetwork.h"
#include "platform/scene/ComponentType.h"
#include "platform/store/Prefs.h"
#include "platform/ui/UiDropdown.h"
#include "platform/ui/UiInputField.h"
#include "platform/ui/UiText.h"

void ConnectionInfo::OnEnable() {
    GameNetwork* network = Korvo::gameNetwork().Get();
    if (!network) return;
    // The map label changes only if the label, the level manager and a preset for the stored index
    // all exist; with no stored "StartScene", index 0 is used.
    if (UiText* map = MapSelect.Get())
        if (LevelManager* levels = Korvo::levelManager().Get())
            if (const LevelPreset* preset = levels->GetLevel(Prefs::GetInt("StartScene", 0))) map->SetText(preset->SceneName);
    // Fields are filled without notification, so showing the current values does not count as the
    // player editing them.
    if (UiInputField* f = PortText.Get()) f->SetTextWithoutNotify(std::to_string(network->networkPort));
    if (UiInputField* f = ServerIPText.Get()) f->SetTextWithoutNotify(network->networkAddress);
    if (UiInputField* f = ServerNameText.Get()) f->SetTextWithoutNotify(network->matchName);
    if (UiInputField* f = ServerNameFillterText.Get()) f->SetTextWithoutNotify(network->HostNameFillter);
    if (UiInputField* f = PaasswordText.Get()) {
        // Masking is switched on before the password goes in, so it does not depend on how the
        // field was set up.
        f->contentType = UiContentType::Password;
        f->SetTextWithoutNotify(network->HostPassword);
    }
}

void ConnectionInfo::SetServerIP(const std::string& text) {
    if (GameNetwork* network = Korvo::gameNetwork().Get()) network->networkAddress = text;
}

void ConnectionInfo::SetPort(const std::string& text) {
    GameNetwork* network = Korvo::gameNetwork().Get();
    if (!network) return;
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The whole text must be one number: "80a" stops early, "" and " 80" do not parse, and a value
    // too large for int reports an error. All of these leave the port as it was. Range is not
    // checked here: 70000 parses and is passed to GameNetwork::SetPort.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return;
    network->SetPort(port);
}

void ConnectionInfo::SetServerName(const std::string& text) {
    if (GameNetwork* network = Korvo::gameNetwork().Get()) network->matchName = text;
}

void ConnectionInfo::SetServerNameFillter(const std::string& text) {
    if (GameNetwork* network = Korvo::gameNetwork().Get()) network->HostNameFillter = text;
}

void ConnectionInfo::SetPassword(const std::string& text) {
    if (GameNetwork* network = Korvo::gameNetwork().Get()) network->HostPassword = text;
}

void ConnectionInfo::OnViewSelected(int type) {
    GameManager* game = Korvo::gameManager().Get();
    // The choice is stored on the game manager, yet it is also ignored when there is no network
    // object, like the other operations.
    if (!game || !Korvo::gameNetwork()) return;
    // The numbers are positions in the drop-down, so reordering its entries means changing this
    // mapping too.
    if (type == 0) game->GameViewType = GameView::Both;
    else if (type == 1) game->GameViewType = GameView::FPS;
    else if (type == 2) game->GameViewType = GameView::TPS;
}

KORVO_COMPONENT(ConnectionInfo, Field("PortText", &ConnectionInfo::PortText),
                Field("PaasswordText", &ConnectionInfo::PaasswordText), Field("ServerIPText", &ConnectionInfo::ServerIPText),
                Field("ServerNameText", &ConnectionInfo::ServerNameText),
                Field("ServerNameFillterText", &ConnectionInfo::ServerNameFillterText),
                Field("MapSelect", &ConnectionInfo::MapSelect), Field("ViewSelect", &ConnectionInfo::ViewSelect),
                Message("SetServerIP", &ConnectionInfo::SetServerIP), Message("SetPort", &ConnectionInfo::SetPort),
                Message("SetServerName", &ConnectionInfo::SetServerName),
                Message("SetServerNameFillter", &ConnectionInfo::SetServerNameFillter),
                Message("SetPassword", &ConnectionInfo::SetPassword),
                Message("OnViewSelected", &ConnectionInfo::OnViewSelected))
