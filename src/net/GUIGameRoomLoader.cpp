#include "net/GUIGameRoomLoader.h"

#include "net/GUIGameRoom.h"
#include "net/GameNetwork.h"
#include "core/Localization.h"
#include "platform/ui/UiText.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/scene/World.h"
#include "platform/ui/RectTransform.h"

void GUIGameRoomLoader::Refresh() {
    if (GameNetwork* network = GameNetwork::Instance()) network->FindInternetMatch();
    IsRefreshing = true;
    ClearCanvas();
    timeTemp = static_cast<float>(world().time());
    loading_ = true;
}

void GUIGameRoomLoader::ShowStatus() {
    UiText* status = StatusText.Get();
    if (!status) return;
    status->gameObject().SetActive(loading_ || rows_ == 0);
    status->SetText(Localization::Get(loading_ ? "MatchListSearching" : "MatchListEmpty"));
}

void GUIGameRoomLoader::Update() {
    ShowStatus();
    GameNetwork* network = GameNetwork::Instance();
    if (IsRefreshing && network && network->MatchListResponse && !network->MatchListResponse->empty())
        IsRefreshing = false;
    if (!loading_) return;
    if (IsRefreshing && world().time() - timeTemp < TimeOut) return;
    loading_ = false;
    timeTemp = static_cast<float>(world().time());
    DrawGameLobby();
}

void GUIGameRoomLoader::ClearCanvas() {
    rows_ = 0;
    RectTransform* canvas = Canvas.Get();
    if (!canvas) return;
    const std::vector<Transform*> rows = canvas->transform().children();  // a copy: destroying detaches
    for (Transform* child : rows) world().Destroy(&child->gameObject());
}

void GUIGameRoomLoader::DrawGameLobby() {
    GameNetwork* network = GameNetwork::Instance();
    RectTransform* canvas = Canvas.Get();
    if (!canvas || GameRoomPrefab.empty() || !network || !network->MatchListResponse) return;
    ClearCanvas();
    const std::vector<MatchDescription>& matches = *network->MatchListResponse;
    float rowHeight = 0.0f;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        GameObject* row = world().Instantiate(GameRoomPrefab, Vector3(0), Quaternion(1, 0, 0, 0), &canvas->transform());
        if (!row) return;
        if (auto* rect = row->GetComponent<RectTransform>()) {
            rowHeight = rect->rectSize().y;
            rect->anchoredPosition = {5.0f, -static_cast<float>(i) * rowHeight};
            rect->SetWidth(canvas->rectSize().x);
            rect->SetHeight(rowHeight);
        }
        if (auto* room = row->GetComponent<GUIGameRoom>()) room->SetMatch(matches[i]);
        ++rows_;
    }
    canvas->SetHeight(rowHeight * static_cast<float>(matches.size()));
}

KORVO_COMPONENT(GUIGameRoomLoader, Field("GameRoomPrefab", &GUIGameRoomLoader::GameRoomPrefab),
                Field("Canvas", &GUIGameRoomLoader::Canvas),
                Field("StatusText", &GUIGameRoomLoader::StatusText), Field("TimeOut", &GUIGameRoomLoader::TimeOut),
                Message("Refresh", &GUIGameRoomLoader::Refresh))
