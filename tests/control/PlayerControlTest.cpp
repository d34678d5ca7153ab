// The shipped player on the real island, played alone through the shipped start and input
// templates and driven by scripted keys and mouse on the manual clock: walking relative to
// the view (also looking straight up), sprinting, cycling the body states, aiming, recoil
// and its decay, the third-person camera in front of a wall, a ladder, weapons from the
// shortcut keys and the wheel, and driving a car with the keys and the touch stick.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "characters/CharacterSystem.h"
#include "control/CharacterMotor.h"
#include "control/ControlsOverlay.h"
#include "control/FPSCamera.h"
#include "control/FPSController.h"
#include "control/Ladder.h"
#include "control/LocalPlayerStart.h"
#include "control/MouseLock.h"
#include "control/OrbitCamera.h"
#include "control/PlayerView.h"
#include "core/Korvo.h"
#include "core/Localization.h"
#include "items/CharacterInventory.h"
#include "items/FPSWeaponEquipment.h"
#include "items/ItemData.h"
#include "items/ItemManager.h"
#include "core/GameManager.h"
#include "match/MatchTestSupport.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/Camera.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiText.h"
#include "platform/store/Prefs.h"
#include "characters/CombatTestTypes.h"
#include "support/LogCapture.h"
#include "support/NetTestBed.h"
#include "vehicles/Car.h"
#include "vehicles/CarControl.h"
#include "platform/physics/WheelCollider.h"

namespace {

constexpr float kFrame = 0.02f;

void IslandPeer(World& world) {
    AddBootParts(world);
    Prefs::DeleteKey("controls_overlay_seen");  // a first start
    world.DontDestroyOnLoad(world.Instantiate("ui/PlayerControls"));
}

// The local address of the UDP socket on `port`, from the kernel's table ("" when none).
std::string UdpLocalAddress(std::uint16_t port) {
    std::ifstream table("/proc/net/udp");
    std::string line;
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local;
        fields >> slot >> local;
        if (local.size() > 5 && local.substr(local.size() - 5) == wanted) return local.substr(0, local.size() - 5);
    }
    return "";
}

// Playing alone opens the session itself, listening on the loopback interface only.
TEST(LocalPlayerStart, PlayingAloneListensOnLoopbackOnly) {
    if (!std::ifstream("/proc/net/udp")) GTEST_SKIP() << "no kernel socket table";
    World world;
    WorldScope scope(world);
    IslandPeer(world);
    world.LoadScene("island");
    GameObject* network = world.CreateObject("Network");
    world.DontDestroyOnLoad(network);
    auto* session = static_cast<NetworkManager*>(network->AddComponent("NetworkManager"));
    ASSERT_NE(session, nullptr);
    session->networkPort = 0;
    auto* local = world.Instantiate("characters/PlayAlone")->GetComponent<LocalPlayerStart>();
    ASSERT_NE(local, nullptr);
    for (int i = 0; i < 100 && !session->isServerActive(); ++i) world.Advance(kFrame);
    ASSERT_TRUE(session->isServerActive());
    ASSERT_NE(session->ServerPort(), 0);
    EXPECT_EQ(UdpLocalAddress(session->ServerPort()), "0100007F") << "127.0.0.1, not every interface";
    session->StopHost();
    Korvo::Reset();
}

class PlayerControl : public ::testing::Test {
protected:
    NetTestBed bed{"NetworkManager", IslandPeer};
    LogCapture log;
    CharacterSystem* player = nullptr;
    FPSController* controller = nullptr;
    PlayerView* view = nullptr;
    FPSCamera* rig = nullptr;
    CharacterInventory* inventory = nullptr;
    std::unique_ptr<ScriptedInput> input;

    World& host() { return *bed.server.world; }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) host().Advance(kFrame);
    }

    void SetUp() override {
        bed.StartServer(true, "island");
        ASSERT_TRUE(bed.Pump([&] { return bed.server.manager->IsReady(kLocalConnectionId); }));
        WorldScope scope(host());
        input = std::make_unique<ScriptedInput>(host());
        GameObject* start = host().Instantiate("characters/PlayAlone");
        ASSERT_NE(start, nullptr);
        auto* local = start->GetComponent<LocalPlayerStart>();
        Ref<GameObject> spawned;
        for (int i = 0; i < 50 && !spawned; ++i) {
            Frames(1);
            if (local && local->Spawned) spawned = local->Spawned;
        }
        ASSERT_TRUE(spawned);
        Frames(5);
        player = spawned->GetComponent<CharacterSystem>();
        controller = spawned->GetComponent<FPSController>();
        view = spawned->GetComponent<PlayerView>();
        inventory = spawned->GetComponent<CharacterInventory>();
        ASSERT_TRUE(player && controller && view && inventory);
        rig = view->FPSCamera.Get();
        ASSERT_NE(rig, nullptr);
        // The controls overlay of the first start: F1 dismisses it and the pointer locks.
        EXPECT_FALSE(MouseLock::MouseLocked());
        input->TapKey(KeyCode::F1);
        Frames(2);
        ASSERT_TRUE(MouseLock::MouseLocked());
        EXPECT_EQ(Prefs::GetInt("controls_overlay_seen"), 1) << "the dismissal is remembered";
        // Stand still on the ground first.
        Frames(50);
    }
    void TearDown() override {
        WorldScope scope(host());
        input.reset();
        Korvo::Reset();
    }
    Vector3 Feet() const { return player->transform().position(); }
    Vector3 BodyForward() const {
        Vector3 f = player->transform().forward();
        f.y = 0;
        return Math::Normalized(f);
    }
    // Holds `key` for `seconds`; the horizontal way walked.
    Vector3 Walk(KeyCode key, float seconds) {
        const Vector3 from = Feet();
        input->PressKey(key);
        Frames(static_cast<int>(seconds / kFrame));
        input->ReleaseKey(key);
        Vector3 d = Feet() - from;
        d.y = 0;
        Frames(20);
        return d;
    }
    FPSItemEquipment* Held() const { return inventory->FPSEquipment.Get(); }
};

TEST_F(PlayerControl, WalksWhereTheBodyFacesSprintsAndNeverStallsLookingStraightUp) {
    WorldScope scope(host());
    // A quarter turn to the right with the mouse: 450 counts at the default 0.2 degrees.
    input->MoveMouseBy(Vector2(450, 0));
    Frames(2);
    EXPECT_NEAR(controller->rotationX, 90.0f, 0.5f);
    const Vector3 facing = BodyForward();
    const Vector3 walked = Walk(KeyCode::W, 1.0f);
    ASSERT_GT(Math::Magnitude(walked), 1.5f) << "about 3 m/s walking";
    EXPECT_GT(Math::Dot(Math::Normalized(walked), facing), 0.95f) << "forward is where the body faces";
    const Vector3 sideways = Walk(KeyCode::D, 1.0f);
    EXPECT_GT(Math::Dot(Math::Normalized(sideways), Math::Cross(Math::Up, facing)), 0.95f);

    // Sprint: the body state's top speed.
    input->PressKey(KeyCode::LeftShift);
    const Vector3 sprinted = Walk(KeyCode::W, 1.0f);
    input->ReleaseKey(KeyCode::LeftShift);
    EXPECT_GT(Math::Magnitude(sprinted), Math::Magnitude(walked) * 1.3f);

    // Straight up (the default body state allows 90 degrees) and a little past: still walking.
    input->MoveMouseBy(Vector2(0, -500));  // upwards on the screen, 100 degrees
    Frames(2);
    EXPECT_NEAR(controller->rotationY, 90.0f, 1e-3f);
    const Vector3 up = Walk(KeyCode::W, 1.0f);
    EXPECT_TRUE(Math::IsFinite(Feet()));
    EXPECT_GT(Math::Magnitude(up), 1.5f) << "looking up does not stall walking";
    EXPECT_GT(Math::Dot(Math::Normalized(up), facing), 0.95f);

    // Many turns: the turn wraps without drifting past a whole turn.
    for (int i = 0; i < 30; ++i) {
        input->MoveMouseBy(Vector2(277, 0));
        Frames(1);
        EXPECT_LT(std::abs(controller->rotationX), 360.0f);
        EXPECT_LT(std::abs(controller->rotationXtemp), 360.0f + 277 * 0.2f);
    }
}

// The mouse's degrees per count come from the player's setting, read when the controls start;
// a setting outside the sane range is clamped with one logged error naming it.
TEST_F(PlayerControl, MouseSensitivityIsThePlayersSettingWithinASaneRange) {
    WorldScope scope(host());
    struct Case {
        float stored;
        float used;
        bool complained;
    };
    for (const Case& c : {Case{0.5f, 0.5f, false}, Case{100.0f, 2.0f, true}, Case{0.0f, 0.02f, true},
                          Case{-3.0f, 0.02f, true}}) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(Prefs::SetFloat("mouse_sensitivity", c.stored));
        log.Clear();
        host().Destroy(host().Find("PlayerControls"));
        Frames(1);
        host().DontDestroyOnLoad(host().Instantiate("ui/PlayerControls"));
        Frames(2);
        ASSERT_TRUE(MouseLock::MouseLocked());
        const float before = controller->rotationX;
        input->MoveMouseBy(Vector2(10, 0));
        Frames(2);
        float turned = controller->rotationX - before;
        if (turned < -180.0f) turned += 360.0f;
        EXPECT_NEAR(turned, 10 * c.used, 1e-3f);
        EXPECT_EQ(log.Count(LogKind::Error, "mouse_sensitivity"), c.complained ? 1 : 0);
    }
    Prefs::DeleteKey("mouse_sensitivity");
}

TEST_F(PlayerControl, CrouchCyclesAimNarrowsAndRecoilDecays) {
    WorldScope scope(host());
    auto* motor = player->Motor.Get();
    ASSERT_NE(motor, nullptr);
    const int states = static_cast<int>(player->MovementPreset.size());
    for (int i = 1; i <= states; ++i) {
        input->TapKey(KeyCode::C);
        Frames(10);
        const int expected = i % states;
        EXPECT_EQ(player->MovementIndex.Get(), expected);
        EXPECT_NEAR(rig->transform().localPosition().y, motor->MotorPreset[static_cast<size_t>(expected)].FPSCamOffset.y, 1e-4f)
            << "the eye follows the body state";
    }

    // The kit's rifle is in the hands; the right button aims.
    auto* gun = dynamic_cast<FPSWeaponEquipment*>(Held());
    ASSERT_NE(gun, nullptr);
    Camera* camera = rig->MainCamera.Get();
    const float normal = camera->FieldOfView;
    input->PressMouse(1);
    Frames(1);
    input->ReleaseMouse(1);
    Frames(20);
    EXPECT_TRUE(controller->zooming);
    EXPECT_NEAR(camera->FieldOfView, gun->FOVZoom, 0.1f);
    EXPECT_LT(camera->FieldOfView, normal);
    input->PressMouse(1);
    Frames(1);
    input->ReleaseMouse(1);
    Frames(20);
    EXPECT_FALSE(controller->zooming);
    EXPECT_NEAR(camera->FieldOfView, normal, 0.1f);

    // One shot kicks the view up; the kick dies away and the view returns.
    Frames(50);  // the draw time has passed
    const float pitch = controller->rotationY;
    input->PressMouse(0);
    Frames(1);
    input->ReleaseMouse(0);
    Frames(1);
    ASSERT_GT(controller->kickPower.y, 0.0f);
    const float kicked = controller->kickPower.y;
    EXPECT_NEAR(kicked, gun->KickPower.y * 19.0f / 20.0f, 0.05f);
    Frames(100);
    EXPECT_LT(controller->kickPower.y, kicked * 0.02f);
    EXPECT_NEAR(controller->rotationY, pitch, 1e-3f) << "recoil never enters the pitch itself";
}

TEST_F(PlayerControl, ThirdPersonCameraStaysInFrontOfAWall) {
    WorldScope scope(host());
    input->TapKey(KeyCode::V);
    Frames(30);
    ASSERT_EQ(view->View, PlayerViewType::ThirdView);
    Camera* camera = rig->MainCamera.Get();
    const float open = Math::Distance(camera->transform().position(), rig->transform().position());
    EXPECT_GT(open, 1.5f) << "behind the shoulder";
    Frames(40);  // the rifle's draw time
    auto* gun = dynamic_cast<FPSWeaponEquipment*>(Held());
    ASSERT_NE(gun, nullptr);
    const int ammo = gun->Ammo;
    input->PressMouse(0);
    Frames(1);
    input->ReleaseMouse(0);
    Frames(1);
    EXPECT_LT(gun->Ammo, ammo);
    EXPECT_FALSE(log.Contains("refused")) << "a third-person shot passes the server's origin check";
    EXPECT_EQ(rig->FPSItemView->transform().localScale(), Vector3(0));

    // A wall a metre behind the head.
    GameObject* wall = host().CreateObject("Wall");
    wall->transform().SetPositionAndRotation(rig->transform().position() - BodyForward() * 1.0f, player->transform().rotation());
    wall->AddComponent<BoxCollider>()->SetSize(Vector3(6, 6, 0.2f));
    Frames(3);
    const Vector3 toCamera = camera->transform().position() - rig->transform().position();
    EXPECT_LT(-Math::Dot(toCamera, BodyForward()), 0.9f) << "in front of the wall";
    EXPECT_NEAR(toCamera.y, rig->ThirdViewOffset.y, 0.05f) << "pulled in at the shoulder's height";
    host().Destroy(wall);
    Frames(30);
    EXPECT_GT(Math::Distance(camera->transform().position(), rig->transform().position()), 1.5f) << "back again";
    input->TapKey(KeyCode::V);
    Frames(5);
    EXPECT_EQ(camera->transform().localPosition(), Vector3(0));
}

// A thin wall beside the head, on the shoulder's side: the camera stays on the near side of
// it, and a shot fired in the frame the wall appears (the camera still beyond it) starts at
// the eye, so it lands on the near side, never on the far one.
TEST_F(PlayerControl, AWallBesideTheShoulderKeepsCameraAndShotOnItsNearSide) {
    WorldScope scope(host());
    input->TapKey(KeyCode::V);
    Frames(70);  // the view and the rifle's draw time
    ASSERT_EQ(view->View, PlayerViewType::ThirdView);
    Camera* camera = rig->MainCamera.Get();
    const Vector3 eye = rig->transform().position();
    const Vector3 fwd = BodyForward();
    const Vector3 right = Math::Cross(Math::Up, fwd);
    ASSERT_GT(Math::Dot(camera->transform().position() - eye, right), 0.5f) << "the shoulder's side";

    auto box = [&](const char* name, const Vector3& at, const Vector3& size) {
        GameObject* o = host().CreateObject(name);
        o->transform().SetPositionAndRotation(at, Math::LookRotation(fwd, Math::Up));
        o->AddComponent<BoxCollider>()->SetSize(size);
        return o;
    };
    auto* nearSide = box("Near", eye - right * 1.0f + fwd * 3.5f, Vector3(2.7f, 3, 0.5f))->AddComponent<HitRecorder>();
    auto* farSide = box("Far", eye + right * 1.5f + fwd * 3.5f, Vector3(2.0f, 3, 0.5f))->AddComponent<HitRecorder>();
    Frames(1);

    auto* gun = dynamic_cast<FPSWeaponEquipment*>(Held());
    ASSERT_NE(gun, nullptr);
    const int ammo = gun->Ammo;
    box("Wall", eye + right * 0.4f + fwd * 0.5f, Vector3(0.05f, 6, 4));
    input->PressMouse(0);
    Frames(1);
    input->ReleaseMouse(0);
    Frames(2);
    ASSERT_LT(gun->Ammo, ammo);
    EXPECT_TRUE(farSide->hits.empty()) << "no shot through the wall";
    EXPECT_FALSE(nearSide->hits.empty()) << "the shot went on from the eye";

    const Vector3 toCamera = camera->transform().position() - rig->transform().position();
    EXPECT_LT(Math::Dot(toCamera, right), 0.4f - 0.1f) << "the camera on the near side of the wall";
    EXPECT_LT(Math::Dot(toCamera, fwd), -1.5f) << "still behind the head";

    // A wall behind as well: the camera is pulled in and keeps the shoulder's height.
    box("Behind", eye - fwd * 1.0f, Vector3(6, 6, 0.2f));
    Frames(3);
    const Vector3 pulled = camera->transform().position() - rig->transform().position();
    EXPECT_GT(Math::Dot(pulled, fwd), -0.9f);
    EXPECT_LT(Math::Dot(pulled, right), 0.4f - 0.1f);
    EXPECT_NEAR(pulled.y, rig->ThirdViewOffset.y * 0.22f / 0.6f, 0.05f) << "the height along the shoulder leg";
}

TEST_F(PlayerControl, ClimbsALadderWithTheForwardKey) {
    WorldScope scope(host());
    GameObject* ladder = host().CreateObject("Ladder");
    ladder->transform().SetPosition(Feet() + Vector3(0, 1, 0));
    auto* volume = ladder->AddComponent<BoxCollider>();
    volume->SetSize(Vector3(3, 6, 3));
    volume->SetIsTrigger(true);
    ladder->AddComponent<Ladder>();
    Frames(2);
    const float before = Feet().y;
    input->PressKey(KeyCode::W);
    Frames(50);
    input->ReleaseKey(KeyCode::W);
    EXPECT_GT(Feet().y, before + 0.5f) << "up at the forward input's speed";
}

// The island's two-storey houses carry a ladder to the roof: walked into and climbed with the
// forward key alone, it ends on the roof, inside the parapet.
TEST_F(PlayerControl, ClimbsTheShippedRoofLadderOntoAHouse) {
    WorldScope scope(host());
    GameObject* house = host().Find("TwoStorey4");
    ASSERT_NE(house, nullptr);
    Transform* ladder = house->transform().Find("RoofLadder");
    ASSERT_NE(ladder, nullptr);
    ASSERT_NE(ladder->gameObject().GetComponent<Ladder>(), nullptr);
    // Two metres out from the ladder, then turned to face it with the mouse.
    player->transform().SetPosition(ladder->TransformPoint(Vector3(-2.0f, 0.5f, 0.0f)));
    Frames(30);
    Vector3 wanted = ladder->TransformDirection(Vector3(1, 0, 0));
    wanted.y = 0;
    wanted = Math::Normalized(wanted);
    const Vector3 facing = BodyForward();
    const float degrees =
        std::atan2(Math::Dot(Math::Up, Math::Cross(facing, wanted)), Math::Dot(facing, wanted)) * 180.0f / 3.14159265f;
    input->MoveMouseBy(Vector2(degrees / 0.2f, 0));
    Frames(3);
    ASSERT_GT(Math::Dot(BodyForward(), wanted), 0.99f);

    const float ground = Feet().y;
    input->PressKey(KeyCode::W);
    Frames(600);
    input->ReleaseKey(KeyCode::W);
    Frames(50);
    const Vector3 onHouse = house->transform().InverseTransformPoint(Feet());
    EXPECT_GT(Feet().y - ground, 6.0f) << "climbed";
    EXPECT_NEAR(onHouse.y, 6.75f, 0.3f) << "standing on the roof";
    EXPECT_LT(std::abs(onHouse.x), 3.9f);
    EXPECT_LT(std::abs(onHouse.z), 3.9f);
}

TEST_F(PlayerControl, ShortcutKeysAndTheWheelSwitchWeapons) {
    WorldScope scope(host());
    ASSERT_NE(Held(), nullptr);
    const int rifle = Held()->ItemIndex;
    // 1: the knife of the starter kit; 2 and 3: the rifle and the pistol in their slots.
    input->TapKey(KeyCode::Alpha1);
    Frames(3);
    ASSERT_NE(Held(), nullptr);
    EXPECT_EQ(Held()->ItemID, inventory->GetItemCollectorByShortCutIndex(0)->Item->ItemID);
    input->TapKey(KeyCode::Alpha2);
    Frames(3);
    EXPECT_EQ(Held()->ItemIndex, rifle);
    input->TapKey(KeyCode::Alpha3);
    Frames(3);
    const int pistol = Held()->ItemIndex;
    EXPECT_NE(pistol, rifle);
    input->Scroll(1.0f);  // back to the rifle
    Frames(3);
    EXPECT_EQ(Held()->ItemIndex, rifle);
    input->Scroll(-1.0f);
    Frames(3);
    EXPECT_EQ(Held()->ItemIndex, pistol);
}

TEST_F(PlayerControl, TouchControlsWalkFireCrouchAndKeepThePointerFree) {
    WorldScope scope(host());
    // A touch run as the program makes it: the touch front end instead of the desktop one.
    Korvo::IsMobile() = true;
    host().screen().width = 1280;
    host().screen().height = 720;
    GameObject* touch = host().Instantiate("ui/TouchControls");
    ASSERT_NE(touch, nullptr);
    Frames(2);
    EXPECT_TRUE(MouseLock::IsMobileControl());
    EXPECT_FALSE(MouseLock::MouseLocked()) << "the touch controls free the pointer";
    MouseLock::SetMouseLocked(true);
    EXPECT_FALSE(MouseLock::MouseLocked()) << "and it stays free";

    // The stick pushed up walks forward. Its centre: 50 + 135 units from the lower left.
    const Vector3 facing = BodyForward();
    const Vector3 from = Feet();
    const Vector2 stick(185, 720 - 185);
    input->TouchDown(0, stick);
    Frames(1);
    input->TouchMove(0, stick + Vector2(0, -130));
    Frames(50);
    input->TouchUp(0, stick + Vector2(0, -130));
    Frames(10);
    Vector3 walked = Feet() - from;
    walked.y = 0;
    EXPECT_GT(Math::Magnitude(walked), 1.5f);
    EXPECT_GT(Math::Dot(Math::Normalized(walked), facing), 0.95f);

    // Dragging on the right half turns the view.
    const float turn = controller->rotationX;
    input->TouchDown(1, Vector2(900, 300));
    Frames(1);
    input->TouchMove(1, Vector2(1000, 300));
    Frames(2);
    input->TouchUp(1, Vector2(1000, 300));
    Frames(2);
    EXPECT_GT(controller->rotationX, turn + 5.0f);

    // FIRE held shoots the rifle in the hands; CROUCH cycles the body state.
    auto* gun = dynamic_cast<FPSWeaponEquipment*>(Held());
    ASSERT_NE(gun, nullptr);
    const int ammo = gun->Ammo;
    const Vector2 fire(1280 - 50 - 90, 720 - 50 - 90);
    input->TouchDown(2, fire);
    Frames(15);
    input->TouchUp(2, fire);
    Frames(2);
    EXPECT_LT(gun->Ammo, ammo);
    const Vector2 crouch(1280 - 250 - 60, 720 - 230 - 60);
    input->TouchDown(3, crouch);
    Frames(1);
    input->TouchUp(3, crouch);
    Frames(5);
    EXPECT_EQ(player->MovementIndex.Get(), 1);

    // While the controls overlay is read the touch controls are hidden: neither the stick
    // nor FIRE acts; its OK button takes the tap and brings them back.
    host().SendMessage(*host().Find("PlayerControls"), "ShowControlsOverlay");
    Frames(1);
    const Vector3 still = Feet();
    const int loaded = gun->Ammo;
    input->TouchDown(0, stick);
    input->TouchDown(2, fire);
    Frames(1);
    input->TouchMove(0, stick + Vector2(0, -130));
    Frames(30);
    input->TouchUp(0, stick + Vector2(0, -130));
    input->TouchUp(2, fire);
    Frames(2);
    EXPECT_LT(Math::Distance(Feet(), still), 0.2f);
    EXPECT_EQ(gun->Ammo, loaded);
    const UiRect ok = RectTransform::ScreenRectOf(host().Find("PlayerControls")->transform().Find("Panel/OkButton")->gameObject());
    input->TouchDown(4, ok.center());
    Frames(1);
    input->TouchUp(4, ok.center());
    Frames(2);
    EXPECT_FALSE(host().FindObjectOfType<ControlsOverlay>()->IsShown());
    input->TouchDown(2, fire);
    Frames(15);
    input->TouchUp(2, fire);
    Frames(2);
    EXPECT_LT(gun->Ammo, loaded) << "the controls are back";
}

// The boot scene has nothing to control: the first start's overlay waits for a character.
TEST(ControlsOverlay, NotShownOverTheBootScene) {
    World world;
    WorldScope scope(world);
    IslandPeer(world);
    world.LoadScene("boot");
    for (int i = 0; i < 30; ++i) world.Advance(kFrame);
    const auto* overlay = world.FindObjectOfType<ControlsOverlay>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->IsShown());
    EXPECT_EQ(Prefs::GetInt("controls_overlay_seen"), 0) << "still waiting to be shown";
    Korvo::Reset();
}

TEST_F(PlayerControl, AScopeShowsTheFirstPersonAndTheMatchRuleDecidesTheView) {
    WorldScope scope(host());
    ItemManager* items = Korvo::itemManager().Get();
    ItemData* sniper = items ? items->GetItemDataByTemplate("items/SniperRifle") : nullptr;
    ASSERT_NE(sniper, nullptr);
    ASSERT_TRUE(inventory->AddItemByItemData(sniper, 1, -1, -1));
    Frames(2);
    // Knife, rifle, then the sniper rifle in the second primary slot: key 3.
    input->TapKey(KeyCode::Alpha3);
    Frames(30);
    auto* gun = dynamic_cast<FPSWeaponEquipment*>(Held());
    ASSERT_TRUE(gun && gun->ItemIndex == sniper->ItemIndex);
    ASSERT_TRUE(gun->HideWhenZoom);
    const float scopeFieldOfView = gun->FOVZoom;  // the view switch below makes the hands anew

    input->TapKey(KeyCode::V);
    Frames(30);
    ASSERT_EQ(view->View, PlayerViewType::ThirdView);
    Camera* camera = rig->MainCamera.Get();
    GameObject* body = view->PlayerObjects.front().Get();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->activeSelf());
    input->PressMouse(1);
    Frames(1);
    input->ReleaseMouse(1);
    Frames(10);
    EXPECT_TRUE(controller->zooming);
    EXPECT_TRUE(rig->hideWhenScoping) << "the scope says so";
    EXPECT_EQ(camera->transform().localPosition(), Vector3(0)) << "through the scope from the eye";
    EXPECT_EQ(rig->FPSItemView->transform().localScale(), Vector3(1));
    EXPECT_FALSE(body->activeSelf());
    EXPECT_NEAR(camera->FieldOfView, scopeFieldOfView, 0.5f);
    // Back into the knife: the aim ends with the weapon.
    input->TapKey(KeyCode::Alpha1);
    Frames(10);
    EXPECT_FALSE(controller->zooming);
    EXPECT_FALSE(rig->hideWhenScoping);

    // A match that allows the first person only takes the third person back at once.
    GameManager* game = Korvo::gameManager().Get();
    ASSERT_NE(game, nullptr);
    game->GameViewType = GameView::FPS;
    Frames(1);
    EXPECT_EQ(view->View, PlayerViewType::FirstVeiw);
    input->TapKey(KeyCode::V);
    Frames(1);
    EXPECT_EQ(view->View, PlayerViewType::FirstVeiw);
    game->GameViewType = GameView::TPS;
    Frames(1);
    EXPECT_EQ(view->View, PlayerViewType::ThirdView);
}

TEST(FPSControllerAngles, ClampAngleWrapsByWholeTurnsThenLimits) {
    struct Case {
        float angle, min, max, expected;
    };
    const Case cases[] = {{370, -360, 360, 10},   {-370, -360, 360, -10}, {1090, -360, 360, 10},
                          {-725, -360, 360, -5},  {100, -90, 90, 90},     {-100, -90, 90, -90},
                          {45, -60, 60, 45},      {360, -360, 360, 0},    {std::nanf(""), -90, 90, 0}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(FPSController::ClampAngle(c.angle, c.min, c.max), c.expected) << c.angle;
}

TEST_F(PlayerControl, ABoostSpeedsEveryDirectionAlikeAndEasesBack) {
    WorldScope scope(host());
    CharacterMotor* motor = player->Motor.Get();
    ASSERT_NE(motor, nullptr);
    const Vector3 directions[] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {0.6f, 0, 0.8f}};
    float plain[4];
    for (int i = 0; i < 4; ++i) plain[i] = motor->MaxSpeedInDirection(directions[i]);
    // What a template binding does: the named message to the character.
    host().SendMessage(player->gameObject(), "Boost", 2.0f);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(motor->MaxSpeedInDirection(directions[i]), 2 * plain[i], 1e-4f);
    Frames(1);
    EXPECT_NEAR(motor->boostMults, 2.0f - kFrame, 1e-4f) << "it eases back by the frame's share";
    Frames(400);
    EXPECT_NEAR(motor->boostMults, 1.0f, 1e-3f);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(motor->MaxSpeedInDirection(directions[i]), plain[i], 1e-3f);
    // No boost, a negative one or a non-finite one is no boost at all: ignored.
    for (float bad : {0.0f, -2.0f, std::nanf(""), INFINITY}) {
        host().SendMessage(player->gameObject(), "Boost", bad);
        EXPECT_NEAR(motor->boostMults, 1.0f, 1e-3f) << bad;
    }
}

// A template carrying absurd look settings: each is clamped once with an error naming it,
// and even an enormous mouse movement turns by at most a turn a frame, never to NaN.
TEST_F(PlayerControl, AbsurdLookSettingsAreClampedAndNeverYieldNaN) {
    WorldScope scope(host());
    log.Clear();
    controller->sensitivityX = 1e30f;
    controller->sensitivityY = INFINITY;
    controller->DampingSpeed = std::nanf("");
    for (int i = 0; i < 5; ++i) {
        input->MoveMouseBy(Vector2(1e7f, -1e7f));
        Frames(1);
        ASSERT_TRUE(std::isfinite(controller->rotationX) && std::isfinite(controller->rotationY));
        ASSERT_TRUE(std::isfinite(controller->rotationXtemp) && std::isfinite(controller->rotationYtemp));
        EXPECT_LT(std::abs(controller->rotationX), 360.0f);
        EXPECT_LT(std::abs(controller->rotationXtemp), 2 * 360.0f);
    }
    EXPECT_TRUE(Math::IsFinite(rig->transform().rotation() * Math::Forward));
    EXPECT_EQ(controller->sensitivityX, FPSController::kMaxSensitivity);
    EXPECT_EQ(controller->sensitivityY, 15.0f) << "a non-finite value falls back to the default";
    EXPECT_EQ(controller->DampingSpeed, 300.0f);
    for (const char* field : {"FPSController.sensitivityX", "FPSController.sensitivityY", "FPSController.DampingSpeed"})
        EXPECT_EQ(log.Count(LogKind::Error, field), 1) << field;
}

TEST_F(PlayerControl, JumpReloadPickUpAndThePointerFromTheKeys) {
    WorldScope scope(host());
    // Space jumps.
    const float ground = Feet().y;
    input->PressKey(KeyCode::Space);
    Frames(10);
    input->ReleaseKey(KeyCode::Space);
    EXPECT_GT(Feet().y, ground + 0.3f);
    Frames(60);

    // A few shots, then R reloads.
    auto* gun = dynamic_cast<FPSWeaponEquipment*>(Held());
    ASSERT_NE(gun, nullptr);
    input->PressMouse(0);
    Frames(20);
    input->ReleaseMouse(0);
    Frames(1);
    ASSERT_LT(gun->Ammo, gun->AmmoMax);
    input->TapKey(KeyCode::R);
    Frames(2);
    EXPECT_TRUE(gun->reloading);
    Frames(static_cast<int>((gun->ReloadTime + 0.5f) / kFrame));
    EXPECT_EQ(gun->Ammo, gun->AmmoMax);

    // E takes the pickup in front of the eyes, through the rig's ray.
    ItemManager* items = Korvo::itemManager().Get();
    ItemData* bandage = items ? items->GetItemDataByTemplate("items/Bandage") : nullptr;
    ASSERT_NE(bandage, nullptr);
    const Transform& eye = rig->RayPointer->transform();
    // The server casts along the look from the character's eye point, a little below the rig's
    // eye: the pickup sits between the two lines, well inside its box for both rays.
    const Vector3 aim = 0.5f * (eye.position() + player->EyePoint()) + eye.forward() * 1.5f;
    GameObject* pickup = host().Instantiate(items->ItemsList[static_cast<size_t>(bandage->ItemIndex)].name, aim);
    ASSERT_NE(pickup, nullptr);
    auto* data = pickup->GetComponent<ItemData>();
    data->ItemID = bandage->ItemID;
    data->ItemIndex = bandage->ItemIndex;
    data->SetupDrop(-1, 2);
    bed.server.manager->Spawn(pickup);
    Frames(1);
    pickup->transform().SetPosition(aim);
    const int before = inventory->GetItemNum(bandage);
    input->TapKey(KeyCode::E);
    Frames(10);
    EXPECT_EQ(inventory->GetItemNum(bandage), before + 2);

    // Esc frees the pointer: no look, no fire; walking still works; a click takes it back.
    input->TapKey(KeyCode::Escape);
    Frames(1);
    ASSERT_FALSE(MouseLock::MouseLocked());
    const float turn = controller->rotationX;
    const int ammo = gun->Ammo;
    input->MoveMouseBy(Vector2(40, 0));
    Frames(2);
    EXPECT_EQ(controller->rotationX, turn);
    EXPECT_GT(Math::Magnitude(Walk(KeyCode::W, 0.5f)), 0.5f);
    input->PressMouse(0);
    Frames(1);
    input->ReleaseMouse(0);
    Frames(1);
    EXPECT_TRUE(MouseLock::MouseLocked());
    EXPECT_EQ(gun->Ammo, ammo) << "the click that takes the pointer back does not shoot";

    // The game menu's entry shows the overlay again (and frees the pointer); F1 hides it.
    host().SendMessage(*host().Find("PlayerControls"), "ShowControlsOverlay");
    EXPECT_FALSE(MouseLock::MouseLocked());
    // Its texts come from the localization table, and OK sits right below the text.
    host().screen().width = 1280;
    host().screen().height = 720;
    Transform* controls = &host().Find("PlayerControls")->transform();
    const GameObject& text = controls->Find("Panel/DesktopText")->gameObject();
    const GameObject& ok = controls->Find("Panel/OkButton")->gameObject();
    EXPECT_TRUE(text.activeInHierarchy());
    EXPECT_EQ(text.GetComponent<UiText>()->text, Localization::Get("ControlsDesktop"));
    EXPECT_EQ(text.GetComponent<UiText>()->text.rfind("<b>Controls</b>", 0), 0u);
    EXPECT_EQ(controls->Find("Panel/OkButton/Label")->gameObject().GetComponent<UiText>()->text, "OK");
    const UiRect textRect = RectTransform::ScreenRectOf(text);
    const UiRect okRect = RectTransform::ScreenRectOf(ok);
    EXPECT_GE(okRect.y, textRect.yMax());
    EXPECT_LT(okRect.y - textRect.yMax(), 720 * 0.03f) << "no empty band above OK";
    const int lines = static_cast<int>(std::count(text.GetComponent<UiText>()->text.begin(),
                                                  text.GetComponent<UiText>()->text.end(), '\n')) + 1;
    EXPECT_GE(textRect.height, lines * text.GetComponent<UiText>()->fontSize * 1.2f) << "the text fits";
    input->TapKey(KeyCode::F1);
    Frames(1);
    EXPECT_TRUE(MouseLock::MouseLocked());
}

TEST_F(PlayerControl, InTheFreeViewLookTurnsTheOrbitAndWalkingFollowsItsHeading) {
    WorldScope scope(host());
    OrbitCamera* orbit = view->freeCamera.Get();
    ASSERT_NE(orbit, nullptr) << "made when the player was authorised";
    view->View = PlayerViewType::FreeView;  // as a spectator or drop view would set it
    Frames(2);
    EXPECT_TRUE(orbit->gameObject().activeSelf());
    EXPECT_FALSE(rig->gameObject().activeSelf());
    const float turn = controller->rotationX;
    input->MoveMouseBy(Vector2(30, 0));
    Frames(2);
    EXPECT_EQ(controller->rotationX, turn) << "the body does not turn";
    Vector3 heading = orbit->transform().forward();
    heading.y = 0;
    heading = Math::Normalized(heading);
    const Vector3 walked = Walk(KeyCode::W, 1.0f);
    EXPECT_GT(Math::Dot(Math::Normalized(walked), heading), 0.95f) << "walks where the orbit camera looks";
    EXPECT_GT(Math::Dot(BodyForward(), heading), 0.99f) << "and the body turned to it";
}

}  // namespace

namespace {

TEST_F(PlayerControl, DrivesACarWithTheKeysAndTheTouchStick) {
    WorldScope scope(host());
    Car* car = nullptr;
    for (Car* candidate : host().FindObjectsOfType<Car>())
        if (candidate->gameObject().name() == "Car1") car = candidate;  // parked in the village square
    ASSERT_NE(car, nullptr);
    auto* control = car->GetComponent<CarControl>();
    const Transform& body = car->transform();
    player->transform().SetPosition(body.position() - body.right() * 2.5f);
    Frames(20);

    // F gets in, into the driver's seat.
    input->TapKey(KeyCode::F);
    Frames(5);
    ASSERT_TRUE(car->hasDriver);
    EXPECT_EQ(player->transform().parent()->root().gameObject().name(), "Car1");

    // W drives off ahead; D steers right; Space brakes to a stop.
    const Vector3 start = body.position();
    const Vector3 ahead = body.forward();
    input->PressKey(KeyCode::W);
    Frames(100);
    EXPECT_GT(Math::Dot(body.position() - start, ahead), 5.0f);
    input->PressKey(KeyCode::D);
    Frames(40);
    input->ReleaseKey(KeyCode::D);
    input->ReleaseKey(KeyCode::W);
    EXPECT_GT(Math::Dot(body.forward(), Math::Cross(Math::Up, ahead)), 0.1f) << "turned to the right";
    input->PressKey(KeyCode::Space);
    Frames(100);
    input->ReleaseKey(KeyCode::Space);
    EXPECT_LT(control->Speed, 1.0f);

    // The touch stick pulled down backs the car away (the street ends at a house ahead).
    Korvo::IsMobile() = true;
    host().screen().width = 1280;
    host().screen().height = 720;
    ASSERT_NE(host().Instantiate("ui/TouchControls"), nullptr);
    Frames(2);
    const Vector3 stopped = body.position();
    const Vector2 stick(185, 720 - 185);
    input->TouchDown(0, stick);
    Frames(1);
    input->TouchMove(0, stick + Vector2(0, 130));
    Frames(80);
    input->TouchUp(0, stick + Vector2(0, 130));
    EXPECT_LT(Math::Dot(body.position() - stopped, body.forward()), -3.0f);
    EXPECT_TRUE(car->hasDriver);

    // Back at the keyboard, F gets out on the ground beside the car.
    Korvo::IsMobile() = false;
    Frames(60);
    input->TapKey(KeyCode::F);
    Frames(10);
    EXPECT_EQ(player->transform().parent(), nullptr);
    EXPECT_FALSE(car->hasDriver);
    const Vector3 local = body.InverseTransformPoint(player->transform().position());
    EXPECT_LT(local.x, -1.4f) << "out of the driver's door, clear of the body";
    EXPECT_LT(std::fabs(local.z), 3.5f);
    EXPECT_TRUE(player->GetComponent<CharacterMotor>()->grounded) << "standing on the ground";
}

}  // namespace

