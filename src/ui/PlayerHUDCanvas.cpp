/*
 * Drives the match screen by polling: Update looks up the played character, shows or hides the
 * instruments, copies the character's values into bars and labels, and works out whether the
 * controls are live. That one flag then decides the pointer lock, the minimap and, in LateUpdate,
 * the touch controls. Pages are plain objects whose active state is the only record of what is
 * open, so opening one means hiding the others. Messages from the match either go straight to
 * their widget or leave a text, a time or a frame number for the next Update.
 */
#include "ui/PlayerHUDCanvas.h"

#include <algorithm>
#include <cmath>

#include "characters/ArmorSlot.h"
#include "characters/CharacterLiving.h"
#include "characters/CharacterSystem.h"
#include "characters/PlayerCharacter.h"
#include "control/ControlsOverlay.h"
#include "control/FPSController.h"
#include "control/MobileController.h"
#include "control/MouseLock.h"
#include "control/PlayingCharacter.h"
#include "core/Korvo.h"
#include "core/Localization.h"
#include "items/CharacterInventory.h"
#include "items/FPSItemEquipment.h"
#include "items/FPSWeaponEquipment.h"
#include "items/ItemData.h"
#include "items/ItemManager.h"
#include "items/ItemSticker.h"
#include "match/BattleRoyaleGamePlay.h"
#include "match/CharacterSkyDriving.h"
#include "platform/input/Input.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"
#include "platform/ui/UiEventSystem.h"
#include "platform/ui/UiText.h"
#include "ui/Crosshair.h"
#include "ui/KillFeedPopup.h"
#include "ui/Minimap.h"
#include "ui/TimerText.h"
#include "ui/ValueBar.h"
#include "vehicles/CarControl.h"
#include "vehicles/CharacterDriver.h"
#include "vehicles/Vehicle.h"

namespace {

// SetActive is called only on a real change, so callers may repeat the same state every frame
// without switching the object again. A null object is ignored, which lets a scene leave an
// instrument out.
void Show(GameObject* object, bool shown) {
    if (object && object->activeSelf() != shown) object->SetActive(shown);
}

void SetBar(ValueBar* bar, float value, float max) {
    if (!bar) return;
    bar->Value = value;
    bar->ValueMax = max;
}

}  // namespace

void PlayerHUDCanvas::Awake() {
    Korvo::Hud().Set(this, this);
    // Pages left active in the scene are hidden here, before Start opens OpenAtStart; closing them
    // any later would hide that page too.
    CloseAllPanels();
}

void PlayerHUDCanvas::OnDestroy() {
    // Another HUD may have registered since; its entry must outlive this one, so only an own
    // registration is cleared.
    if (Korvo::Hud().Get() == this) Korvo::Hud().Clear();
}

void PlayerHUDCanvas::Start() {
    if (!OpenAtStart.empty()) OpenPanelByName(OpenAtStart);
}

// ---- Pages ----

GameObject* PlayerHUDCanvas::FindPage(const std::string& name) const {
    // The first page with the name wins and empty references are skipped. The operations by name
    // go through here, so a null result is how an unknown name becomes a no-op.
    for (const auto& page : Pages)
        if (GameObject* p = page.Get(); p && p->name() == name) return p;
    return nullptr;
}

GameObject* PlayerHUDCanvas::OpenPage() const {
    for (const auto& page : Pages)
        if (GameObject* p = page.Get(); p && p->activeSelf()) return p;
    return nullptr;
}

void PlayerHUDCanvas::CloseAllPanels() {
    for (const auto& page : Pages) Show(page.Get(), false);
}

namespace {

// An open page is read in place of the controls overlay, which would cover it.
void DismissControlsOverlay(World& world) {
    if (ControlsOverlay* overlay = world.FindObjectOfType<ControlsOverlay>(); overlay && overlay->IsShown()) overlay->Dismiss();
}

}  // namespace

void PlayerHUDCanvas::OpenPanelByName(const std::string& name) {
    // An unknown name returns before anything changes, so the page already open stays open.
    // Otherwise the other pages are hidden first, which keeps at most one page showing.
    GameObject* page = FindPage(name);
    if (!page) return;
    DismissControlsOverlay(world());
    for (const auto& other : Pages)
        if (other.Get() != page) Show(other.Get(), false);
    // Opened again: shown afresh, so a page that fills itself when shown (the scoreboard) does.
    Show(page, false);
    Show(page, true);
}

void PlayerHUDCanvas::ClosePanelByName(const std::string& name) { Show(FindPage(name), false); }

// The result tells whether the page is open now, not whether it was found: false means either
// closed by this call or no such page. Opening goes through OpenPanelByName so that the other
// pages close and the controls overlay is dismissed.
bool PlayerHUDCanvas::TogglePanelByName(const std::string& name) {
    GameObject* page = FindPage(name);
    if (!page) return false;
    if (page->activeSelf()) {
        Show(page, false);
        return false;
    }
    OpenPanelByName(name);
    return true;
}

bool PlayerHUDCanvas::IsPanelOpened(const std::string& name) const {
    const GameObject* page = FindPage(name);
    return page && page->activeSelf();
}

// ---- Messages of the match ----

void PlayerHUDCanvas::BroadcastingText(const std::string& text, float time) {
    broadcastText = text;
    broadcastDuration = time;
    broadcastingTime = world().time();
}

void PlayerHUDCanvas::SetCountdownText(const std::string& text) {
    if (UiText* label = CountdownText.Get()) label->SetText(text);
}

void PlayerHUDCanvas::SetAliveText(const std::string& text) {
    if (UiText* label = AliveText.Get()) label->SetText(text);
}

void PlayerHUDCanvas::ShowBanner(const HudLink::Banner& banner) { BroadcastingText(banner.Text, banner.Seconds); }

void PlayerHUDCanvas::HideMap() {
    // Hiding lasts only while the request is repeated. A call in frame 100 still holds in 101,
    // since 101 is not above 100 + 1, and Update drops it in 102; the one frame of slack makes the
    // order of this call and Update within a frame irrelevant. A caller that wants the minimap
    // gone must therefore keep sending the message.
    mapHidden_ = true;
    mapHiddenFrame_ = world().frameCount();
    Show(MiniMap.Get(), false);
    ClosePanelByName("Map");
}

void PlayerHUDCanvas::ShowKillFeed(const HudLink::Kill& kill) {
    if (KillFeedPopup* popup = KillFeed.Get())
        popup->Kill(kill.Victim.value_or(""), kill.Killer.value_or(""), kill.KillerScore, kill.KillType);
}

void PlayerHUDCanvas::HitConfirm() {
    if (Crosshair* marks = CrosshairMarks.Get()) marks->Hit();
}

// ---- Every frame ----

void PlayerHUDCanvas::FeedInstruments(CharacterSystem& character) {
    SetBar(HPbar.Get(), character.HP.Get(), character.HPmax);
    auto* inventory = dynamic_cast<CharacterInventory*>(character.inventory.Get());

    // Armour: the mean protection of the armour slots, in percent.
    float armour = 0.0f;
    // Bare slots count in the mean as 0: a Head piece of 0.5 and an empty Armor slot give 0.5 *
    // 100 / 2 = 25. With no such slot the bar gets 0, which avoids a division by zero, and is
    // hidden.
    int slots = 0;
    if (inventory) {
        for (const auto& slot : inventory->itemStickers) {
            const ItemSticker* sticker = slot.Get();
            if (!sticker || (sticker->equipType != EquipType::Head && sticker->equipType != EquipType::Armor)) continue;
            ++slots;
            float a = 0.0f;
            if (sticker->EquippedArmor(a)) armour += std::clamp(a, 0.0f, 1.0f);
        }
    }
    SetBar(ArmorBar.Get(), slots > 0 ? armour * 100.0f / static_cast<float>(slots) : 0.0f, 100.0f);
    if (ValueBar* bar = ArmorBar.Get()) Show(&bar->gameObject(), slots > 0);

    const auto* player = dynamic_cast<const PlayerCharacter*>(&character);
    if (ValueBar* bar = BoostBar.Get()) {
        SetBar(bar, player ? player->Pill.Get() : 0.0f, player ? player->PillMax : 0.0f);
        Show(&bar->gameObject(), player && player->Pill.Get() > 0);
    }
    const auto* living = character.GetComponent<CharacterLiving>();
    Show(SurvivalBars.Get(), living != nullptr);
    if (living) {
        SetBar(FoodBar.Get(), static_cast<float>(living->Hungry.Get()), living->HungryMax);
        SetBar(WaterBar.Get(), static_cast<float>(living->Water.Get()), living->WaterMax);
    }

    const FPSItemEquipment* held = inventory ? inventory->FPSEquipment.Get() : nullptr;
    // A blade or an axe has no rounds to count: only its name shows.
    const auto* weapon = dynamic_cast<const FPSWeaponEquipment*>(held);
    // An item that is not a weapon shows its Info too, as the cast is null; a weapon with
    // InfinityAmmo, or empty hands, gives an empty text. The label is set either way, so the count
    // of the last item does not linger.
    const std::string ammo = held && !(weapon && weapon->InfinityAmmo) ? held->Info : std::string();
    if (UiText* label = AmmoText.Get()) label->SetText(ammo);
    if (UiText* label = WeaponText.Get()) {
        ItemManager* catalogue = Korvo::itemManager().Get();
        const ItemData* item = held && catalogue ? catalogue->GetItem(held->ItemIndex) : nullptr;
        label->SetText(item ? Localization::Get(item->ItemName) : std::string());
    }
    Show(ZonePanel.Get(), static_cast<bool>(Korvo::NetworkGameplay()));
    // Outside the closing circle (the one that hurts), measured on the ground.
    bool outside = false;
    if (const auto* royale = dynamic_cast<const BattleRoyaleGamePlay*>(Korvo::NetworkGameplay().Get())) {
        const GameObject* ring = royale->lastDeadArea.Get();
        if (ring && ring->activeInHierarchy()) {
            // Height is left out, so a character in the air above the circle counts as inside. The
            // ring's x scale is its diameter: at 200 the radius is 100, and offsets of 60 and 90
            // give 3600 + 8100 = 11700, above 10000, so outside. Comparing squares spares the
            // root.
            const Vector3 d = character.transform().position() - ring->transform().position();
            const float radius = ring->transform().localScale().x * 0.5f;
            outside = radius > 0.0f && d.x * d.x + d.z * d.z > radius * radius;
        }
    }
    Show(ZoneWarning.Get(), outside);
    if (UiText* label = ZoneTimeText.Get()) {
        const auto* royale = dynamic_cast<const BattleRoyaleGamePlay*>(Korvo::NetworkGameplay().Get());
        label->SetText(royale ? TimerText::ZoneTimer(royale->ZoneTimerSeconds()) : std::string());
    }
    Show(AmmoPanel.Get(), held != nullptr);

    const auto* driver = character.GetComponent<CharacterDriver>();
    // A vehicle is found only through the driver, so a non-null vehicle implies a non-null driver;
    // the prompt test below relies on that.
    const Vehicle* vehicle = driver ? driver->CurrentVehicle.Get() : nullptr;
    // The fuel gauge, in whole litres rounded up: a tank with a drop left is not shown empty.
    const auto* car = vehicle ? vehicle->GetComponent<CarControl>() : nullptr;
    Show(FuelPanel.Get(), car != nullptr);
    if (car) SetBar(FuelBar.Get(), std::ceil(std::max(0.0f, car->Fuel.Get())), car->FuelMax);

    // The drop prompts: in the plane, then falling with the parachute closed.
    std::string prompt;
    const bool keys = !Korvo::IsMobile();
    const auto* sky = character.GetComponent<CharacterSkyDriving>();
    if (vehicle && driver->DrivingSeat && vehicle->NeedParachute)
        prompt = Localization::Get("HudJumpOut") + (keys ? "  [F]" : "");
    else if (sky && sky->isJumpped && !sky->Released.Get() && !sky->IsGrounded)
        prompt = Localization::Get("HudOpenParachute") + (keys ? "  [F]" : "");
    if (UiText* label = PromptText.Get()) {
        label->SetText(prompt);
        Show(&label->gameObject(), !prompt.empty());
    }
    Show(PromptPanel.Get(), !prompt.empty());
}

void PlayerHUDCanvas::ApplyLive(bool live) {
    // The first call goes through whatever its value: live_ starts false, so a first false would
    // otherwise look unchanged and the pointer would not be set.
    if (liveKnown_ && live == live_) return;
    liveKnown_ = true;
    live_ = live;
    // The pointer follows the change only, so a menu of another switcher that frees it
    // (the game menu) is not overruled every frame.
    MouseLock::SetMouseLocked(live);
}

void PlayerHUDCanvas::Update() {
    if (mapHidden_ && world().frameCount() > mapHiddenFrame_ + 1) mapHidden_ = false;
    GameObject* root = Canvas.Get();
    if (!root) return;
    CharacterSystem* character = PlayingCharacter::Find(world());
    const bool up = character && character->IsAlive && character->HP.Get() > 0;
    up_ = up;
    Show(root, up);
    if (up) {
        FeedInstruments(*character);
    } else if (Crosshair* marks = CrosshairMarks.Get()) {
        marks->HideAll();
    }

    bool pageFreesPointer = false;
    for (const auto& page : Pages)
        if (GameObject* p = page.Get(); p && p->activeSelf())
            if (std::find(LockMousePages.begin(), LockMousePages.end(), p->name()) == LockMousePages.end())
                pageFreesPointer = true;
    const ControlsOverlay* overlay = world().FindObjectOfType<ControlsOverlay>();
    const bool live = up && !pageFreesPointer && !(overlay && overlay->IsShown());
    // Comes before the click test below: ApplyLive locks the pointer on the change to live, and
    // the click serves the case where something else freed it while live stayed true.
    ApplyLive(live);
    // The minimap goes with the controls, not with the instruments: a page that frees the pointer
    // hides it while the bars stay.
    Show(MiniMap.Get(), live && !mapHidden_);
    // A click into the view takes the pointer back once a menu freed it (desktop).
    if (live && !Korvo::IsMobile() && !MouseLock::MouseLocked() && Input::GetMouseButtonDown(0) &&
        !UiEventSystem::Of(world()).IsPointerOverUi(Input::mousePosition()))
        MouseLock::SetMouseLocked(true);

    if (UiText* label = BroadcastText.Get()) {
        // A banner of 3 seconds set at 10 shows while the time is below 13. Both values start at
        // 0, so nothing shows before the first banner, and an empty text keeps the label and its
        // frame hidden for the whole duration.
        const bool on = world().time() < broadcastingTime + broadcastDuration;
        label->SetText(on ? broadcastText : std::string());
        Show(&label->gameObject(), on && !broadcastText.empty());
        Show(BroadcastPanel.Get(), on && !broadcastText.empty());
    }
}

void PlayerHUDCanvas::LateUpdate() {
    // A page opened before there was a character (OpenAtStart) is not covered by the first
    // start's overlay, which shows with the character (after every Update of that frame).
    if (!overlayChecked_ && up_) {
        // Done once, in the first frame with a live character, and marked as done even when no
        // page is open. After that this method no longer dismisses the overlay, so one shown later
        // over an open page stays.
        overlayChecked_ = true;
        for (const auto& page : Pages)
            if (GameObject* p = page.Get(); p && p->activeSelf()) DismissControlsOverlay(world());
    }
    // The touch controls show themselves whenever there is a character; after every Update,
    // a page that frees the pointer hides them again so they never cover it.
    if (Korvo::IsMobile() && liveKnown_ && !live_)
        if (auto* touch = world().FindObjectOfType<MobileController>(true)) touch->SetVisible(false);
}

// The quoted names are the contract with scene data and message senders, so both sides must change
// together. TogglePanelByName is bound to OnToggle, which drops the bool result.
KORVO_COMPONENT(PlayerHUDCanvas, Field("Canvas", &PlayerHUDCanvas::Canvas), Field("Pages", &PlayerHUDCanvas::Pages),
                Field("LockMousePages", &PlayerHUDCanvas::LockMousePages),
                Field("OpenAtStart", &PlayerHUDCanvas::OpenAtStart), Field("HPbar", &PlayerHUDCanvas::HPbar),
                Field("ArmorBar", &PlayerHUDCanvas::ArmorBar), Field("BoostBar", &PlayerHUDCanvas::BoostBar),
                Field("SurvivalBars", &PlayerHUDCanvas::SurvivalBars), Field("FoodBar", &PlayerHUDCanvas::FoodBar),
                Field("WaterBar", &PlayerHUDCanvas::WaterBar), Field("MiniMap", &PlayerHUDCanvas::MiniMap),
                Field("Map", &PlayerHUDCanvas::Map), Field("FuelPanel", &PlayerHUDCanvas::FuelPanel),
                Field("FuelBar", &PlayerHUDCanvas::FuelBar), Field("AmmoPanel", &PlayerHUDCanvas::AmmoPanel),
                Field("AmmoText", &PlayerHUDCanvas::AmmoText),
                Field("WeaponText", &PlayerHUDCanvas::WeaponText), Field("ZonePanel", &PlayerHUDCanvas::ZonePanel), Field("AliveText", &PlayerHUDCanvas::AliveText),
                Field("ZoneTimeText", &PlayerHUDCanvas::ZoneTimeText),
                Field("CountdownText", &PlayerHUDCanvas::CountdownText),
                Field("BroadcastText", &PlayerHUDCanvas::BroadcastText),
                Field("BroadcastPanel", &PlayerHUDCanvas::BroadcastPanel), Field("PromptText", &PlayerHUDCanvas::PromptText),
                Field("PromptPanel", &PlayerHUDCanvas::PromptPanel),
                Field("ZoneWarning", &PlayerHUDCanvas::ZoneWarning),
                Field("CrosshairMarks", &PlayerHUDCanvas::CrosshairMarks), Field("KillFeed", &PlayerHUDCanvas::KillFeed),
                Message("OpenPanelByName", &PlayerHUDCanvas::OpenPanelByName),
                Message("ClosePanelByName", &PlayerHUDCanvas::ClosePanelByName),
                Message("TogglePanelByName", &PlayerHUDCanvas::OnToggle),
                Message("CloseAllPanels", &PlayerHUDCanvas::CloseAllPanels), Message("ResetAllHud", &PlayerHUDCanvas::ResetAllHud),
                Message("SetCountdownText", &PlayerHUDCanvas::SetCountdownText),
                Message("SetAliveText", &PlayerHUDCanvas::SetAliveText), Message("ShowBanner", &PlayerHUDCanvas::ShowBanner),
                Message("HideMap", &PlayerHUDCanvas::HideMap), Message("ShowKillFeed", &PlayerHUDCanvas::ShowKillFeed),
                Message("HitConfirm", &PlayerHUDCanvas::HitConfirm))
