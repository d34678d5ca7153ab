/*
 * Decides which of a character's body parts, camera rig and orbit camera are active. The switching
 * methods only change stored values; LateUpdate calls ViewUpdate, which first corrects View to the
 * match's rule and then applies it through the Show helpers. Those helpers call SetActive only
 * when the state differs, so running them every frame causes no repeated activation. LateUpdate
 * then passes the final view and the body state's offset to the rig.
 */
#include "control/PlayerView.h"

#include "characters/CharacterSystem.h"
#include "control/CharacterMotor.h"
#include "control/FPSCamera.h"
#include "control/OrbitCamera.h"
#include "core/GameManager.h"
#include "core/Korvo.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

void PlayerView::Awake() {
    character.Reset(GetComponent<CharacterSystem>());
    // A rig already assigned through the field is kept; the children are searched only when there
    // is none.
    if (!FPSCamera) FPSCamera.Reset(GetComponentInChildren<::FPSCamera>(true));
}

void PlayerView::OnDestroy() {
    // The orbit camera is a scene object of its own: it goes with its character.
    if (OrbitCamera* orbit = freeCamera.Get()) world().Destroy(&orbit->gameObject());
}

bool PlayerView::IsLocal() const {
    const CharacterSystem* c = character.Get();
    return c && (c->IsMine || c->IsLocalControl());
}

void PlayerView::OnPlayerAuthorized() {
    // Testing freeCamera keeps a repeated message from creating a second orbit camera.
    if (!freeCamera && !FreeCamera.empty()) {
        if (GameObject* o = world().Instantiate(FreeCamera, transform().position())) {
            freeCamera.Reset(o->GetComponent<OrbitCamera>());
            // The target is the topmost object of the hierarchy at this moment, not this
            // component's own object.
            if (OrbitCamera* orbit = freeCamera.Get()) orbit->Target.Reset(&transform().root().gameObject());
        }
    }
    ViewUpdate();
}

void PlayerView::SwithView() {
    // FreeView and None are left alone, so this switch cannot leave them.
    if (View == PlayerViewType::FirstVeiw) View = PlayerViewType::ThirdView;
    else if (View == PlayerViewType::ThirdView) View = PlayerViewType::FirstVeiw;
}

void PlayerView::SwithViewSide() {
    // Flipping the sign swaps the side; a second call restores it.
    if (::FPSCamera* rig = FPSCamera.Get()) rig->ThirdViewInvert = -rig->ThirdViewInvert;
}

void PlayerView::Hide(Transform& parent, bool hide) {
    for (Transform* child : parent.children()) child->gameObject().SetActive(hide);
}

void PlayerView::ShowPlayerObjects(bool show) {
    for (const Ref<GameObject>& part : PlayerObjects)
        if (GameObject* o = part.Get(); o && o->activeSelf() != show) o->SetActive(show);
}

void PlayerView::ShowRig(bool show) {
    if (::FPSCamera* rig = FPSCamera.Get(); rig && rig->gameObject().activeSelf() != show) rig->gameObject().SetActive(show);
}

void PlayerView::ShowOrbit(bool show) {
    if (OrbitCamera* orbit = freeCamera.Get(); orbit && orbit->gameObject().activeSelf() != show)
        orbit->gameObject().SetActive(show);
}

void PlayerView::ViewUpdate() {
    // A character that is not local needs its body visible and must not show its own cameras on
    // this machine. View itself is left unchanged.
    if (!IsLocal()) {
        ShowRig(false);
        ShowOrbit(false);
        ShowPlayerObjects(true);
        return;
    }
    // The match's rule first, so a refused view is never shown for a frame.
    if (GameManager* game = Korvo::gameManager().Get()) {
        // Under GameView::FPS a switch to ThirdView is turned back here. FreeView and None pass
        // under every rule, and Both changes nothing.
        if (game->GameViewType == GameView::FPS && View == PlayerViewType::ThirdView) View = PlayerViewType::FirstVeiw;
        if (game->GameViewType == GameView::TPS && View == PlayerViewType::FirstVeiw) View = PlayerViewType::ThirdView;
    }
    ::FPSCamera* rig = FPSCamera.Get();
    switch (View) {
        case PlayerViewType::FirstVeiw:
            ShowPlayerObjects(false);
            ShowRig(true);
            ShowOrbit(false);
            break;
        case PlayerViewType::FreeView:
            ShowPlayerObjects(true);
            ShowRig(false);
            ShowOrbit(true);
            if (OrbitCamera* orbit = freeCamera.Get()) orbit->distance = OrbitDistance;
            break;
        case PlayerViewType::ThirdView:
            // The body disappears only when the rig is zooming and also asks to be hidden while
            // scoping; without a rig it stays visible.
            ShowPlayerObjects(!(rig && rig->zooming && rig->hideWhenScoping));
            ShowRig(true);
            ShowOrbit(false);
            break;
        // None touches nothing, so whatever was active before stays active.
        case PlayerViewType::None: break;
    }
}

void PlayerView::LateUpdate() {
    ShowOrbit(View == PlayerViewType::FreeView && IsLocal());
    ViewUpdate();
    ::FPSCamera* rig = FPSCamera.Get();
    if (!rig) return;
    // Read after ViewUpdate, which may have changed View to fit the match.
    rig->IsThirdView = View == PlayerViewType::ThirdView;
    const CharacterSystem* c = character.Get();
    const CharacterMotor* motor = c ? c->Motor.Get() : nullptr;
    if (c && motor) {
        const size_t state = c->MovementIndex.Get();
        // The body state is an index into the presets. With three presets, states 0 to 2 place the
        // rig, while state 3 leaves it at its last offset.
        if (state < motor->MotorPreset.size()) rig->transform().SetLocalPosition(motor->MotorPreset[state].FPSCamOffset);
    }
}

KORVO_ENUM(PlayerViewType, {"FirstVeiw", 0}, {"ThirdView", 1}, {"FreeView", 2}, {"None", 3})
KORVO_COMPONENT(PlayerView, Field("FPSCamera", &PlayerView::FPSCamera), Field("FreeCamera", &PlayerView::FreeCamera),
                Field("PlayerObjects", &PlayerView::PlayerObjects), Field("OrbitDistance", &PlayerView::OrbitDistance),
                Field("View", &PlayerView::View), Message("OnPlayerAuthorized", &PlayerView::OnPlayerAuthorized))
