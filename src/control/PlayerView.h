#pragma once
// The view controller of a player character: first person, over the shoulder, or a free
// orbiting view, within what the match allows (GameManager.GameViewType). For the locally
// controlled character it shows and hides the body parts, the first-person rig and the
// orbit camera every frame after movement, and places the rig at the eye height of the
// current body state; any other character shows its body and hides its cameras.
//
// "OnPlayerAuthorized" (the local player is known to the server) creates this character's
// orbit camera from FreeCamera.

#include <vector>

#include "control/PlayerViewType.h"
#include "platform/scene/Component.h"
#include "platform/scene/FieldCodec.h"

class CharacterSystem;
class FPSCamera;
class OrbitCamera;
class Transform;

class PlayerView : public Component {
public:
    Ref<::FPSCamera> FPSCamera;  // the rig, found among the children
    TemplateRef FreeCamera;       // the orbit camera's template
    std::vector<Ref<GameObject>> PlayerObjects;  // body parts shown outside the first person
    Ref<OrbitCamera> freeCamera;  // this character's orbit camera, once authorised
    float OrbitDistance = 10.0f;
    PlayerViewType View = PlayerViewType::FirstVeiw;
    Ref<CharacterSystem> character;

    void OnPlayerAuthorized();
    void SwithView();
    void SwithViewSide();
    // Sets every direct child of `parent` active exactly when `hide` is true.
    static void Hide(Transform& parent, bool hide);
    // Applies the view (and the match's rule) now.
    void ViewUpdate();

protected:
    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    bool IsLocal() const;
    void ShowPlayerObjects(bool show);
    void ShowRig(bool show);
    void ShowOrbit(bool show);
};
