/*
 * Shows one page of a set at a time by closing all of them and then opening the wanted one.
 * Closing has two stages: PanelInstance::OpenPanel(false) starts the animation, and
 * HideAfterClosing queues the page until Update hides it at the animation's end or at a deadline.
 * Each queued entry carries the page's opening count, which lets Update recognise a page that was
 * opened again in the meantime. The static methods look up the switcher that owns a named page and
 * pass the request on. A derived class that overrides Update has to call this one, or animated
 * pages stay visible.
 */
#include "ui/PanelsManager.h"

#include <algorithm>

#include "control/MouseLock.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "ui/PanelInstance.h"

void PanelsManager::Awake() {
    EnsureInstances();
    // The first entry may be an empty reference, in which case no page is opened.
    if (OpenFirstPage && !Pages.empty() && Pages.front()) OpenPanel(InstanceOf(Pages.front().Get()));
}

// Harmless to repeat: pages that have an instance keep it, and entries added to the list since
// Awake receive one.
void PanelsManager::Start() { EnsureInstances(); }

void PanelsManager::EnsureInstances() {
    for (const Ref<GameObject>& page : Pages) InstanceOf(page.Get());
}

PanelInstance* PanelsManager::InstanceOf(GameObject* page) {
    if (!page) return nullptr;
    if (auto* instance = page->GetComponent<PanelInstance>()) return instance;
    return page->AddComponent<PanelInstance>();
}

// An unknown name gives null, which OpenPanel and ClosePanel ignore, so opening or closing a page
// that does not exist has no effect. With duplicate names the first page in the list is used.
PanelInstance* PanelsManager::Page(const std::string& name) {
    for (const Ref<GameObject>& page : Pages)
        if (page && page->name() == name) return InstanceOf(page.Get());
    return nullptr;
}

bool PanelsManager::HasPage(const std::string& name) const {
    for (const Ref<GameObject>& page : Pages)
        if (page && page->name() == name) return true;
    return false;
}

// ============================================================================
// Opening
// ============================================================================

void PanelsManager::OpenPanel(PanelInstance* page) {
    if (!page) return;
    // Reopening the current page keeps where it was opened from, so Back still leads there.
    if (page != currentPanel.Get()) page->PanelBefore = currentPanel;
    currentPanel.Reset(page);
    // This closes the target too if it is in the list. When that queues a delayed hide, the
    // OpenPanel(true) below raises the opening count, and Update discards the queued entry instead
    // of hiding the page.
    CloseAllPanels();
    page->OpenPanel(true);
    // A page with LockMouse set leaves the pointer as it was; it does not lock a free one.
    if (!page->LockMouse) MouseLock::SetMouseLocked(false);
}

void PanelsManager::OpenPanelByName(const std::string& name) { OpenPanel(Page(name)); }

// Leaves PanelBefore untouched, so Back from this page depends on SetPreviousPanel or on an older
// opening. This suits passing pages such as a progress display.
void PanelsManager::OpenPanelByNameNoPreviousSave(const std::string& name) {
    PanelInstance* page = Page(name);
    if (!page) return;
    currentPanel.Reset(page);
    CloseAllPanels();
    page->OpenPanel(true);
    if (!page->LockMouse) MouseLock::SetMouseLocked(false);
}

// True means that the page was opened by this call; false covers both a page that was closed and a
// name that is not known.
bool PanelsManager::TogglePanelByName(const std::string& name) {
    PanelInstance* page = Page(name);
    if (!page) return false;
    if (!page->gameObject().activeSelf()) {
        OpenPanel(page);
        return true;
    }
    ClosePanel(page);
    return false;
}

// Form without a result, registered under the message name "TogglePanelByName".
void PanelsManager::TogglePanel(const std::string& name) { TogglePanelByName(name); }

bool PanelsManager::IsPanelOpened(const std::string& name) const {
    // Tells whether the page is shown, so one still playing its closing animation counts as open.
    for (const Ref<GameObject>& page : Pages)
        if (page && page->name() == name) return page->activeSelf();
    return false;
}

// ============================================================================
// Closing
// ============================================================================

void PanelsManager::ClosePanel(PanelInstance* page) {
    if (!page) return;
    // With no current page left, OpenPreviousPanel has nothing to go by but setPreviousPanel.
    currentPanel.Reset();
    page->OpenPanel(false);
    HideAfterClosing(page);
}

void PanelsManager::ClosePanelByName(const std::string& name) { ClosePanel(Page(name)); }

// Does not change currentPanel; the methods that open a page set it themselves around this call.
void PanelsManager::CloseAllPanels() {
    for (const Ref<GameObject>& object : Pages) {
        PanelInstance* page = InstanceOf(object.Get());
        if (!page) continue;
        page->OpenPanel(false);
        // Pages without an animation were already hidden by OpenPanel(false), so what remains here
        // is those that still have to play theirs.
        if (page->gameObject().activeSelf() && page->enabled()) HideAfterClosing(page);
    }
}

// Hides the pages at once, with no closing animation, and leaves currentPanel and each page's
// isClosed as they were.
void PanelsManager::DisableAllPanels() {
    for (const Ref<GameObject>& page : Pages)
        if (page) page->SetActive(false);
}

void PanelsManager::CloseAllPanelsInTheScene() {
    for (PanelsManager* switcher : world().FindObjectsOfType<PanelsManager>()) switcher->CloseAllPanels();
}

void PanelsManager::HideAfterClosing(PanelInstance* page) {
    if (!page->gameObject().activeSelf()) return;
    if (!page->Animates()) {
        page->gameObject().SetActive(false);
        return;
    }
    // OpenPanel(false) has just set this to true, and left so it would make the next Update hide
    // the page before its animation could play.
    page->isClosed = false;  // until the closing animation says it ended
    for (Closing& c : closing_)
        if (c.page.Get() == page) c.page.Reset();  // superseded by this close
    // Closing at time 10 with a timeout of 2 gives a deadline of 12. A negative timeout counts as
    // 0, so the page is hidden at the next Update.
    closing_.push_back({Ref<PanelInstance>(page), page->openings(), world().time() + std::max(0.0f, CloseTimeout)});
}

void PanelsManager::Update() {
    // Pages waiting for their closing animation: hidden once it ended or timed out, unless
    // opened again meanwhile.
    const double now = world().time();
    std::erase_if(closing_, [&](const Closing& c) {
        PanelInstance* page = c.page.Get();
        // Drops the entry without hiding anything. If it was queued at opening count 3 and the
        // page now stands at 4, the page was opened again and has to stay.
        if (!page || page->openings() != c.openings) return true;
        // Both conditions matter: an animation that never calls Closed still ends at the deadline.
        if (!page->isClosed && now < c.deadline) return false;
        page->gameObject().SetActive(false);
        return true;
    });
}

// ============================================================================
// Previous page
// ============================================================================

void PanelsManager::SetPreviousPanel(PanelInstance* page) { setPreviousPanel.Reset(page); }

void PanelsManager::OpenPreviousPanel() {
    // A page set through SetPreviousPanel takes precedence over PanelBefore and is used once, then
    // forgotten.
    if (PanelInstance* previous = setPreviousPanel.Get()) {
        CloseAllPanels();
        previous->OpenPanel(true);
        currentPanel.Reset(previous);
        setPreviousPanel.Reset();
        return;
    }
    PanelInstance* current = currentPanel.Get();
    PanelInstance* before = current ? current->PanelBefore.Get() : nullptr;
    if (!before) return;
    CloseAllPanels();
    before->OpenPanel(true);
    // The page's own PanelBefore is not rewritten, so repeated calls walk back along the chain:
    // from C to B, then from B to A.
    currentPanel.Reset(before);
}

// ============================================================================
// Scene-wide
// ============================================================================

PanelsManager* PanelsManager::WithPage(World& world, const std::string& name) {
    // When several switchers have a page of this name, the first one the search returns is used by
    // all the methods below.
    for (PanelsManager* switcher : world.FindObjectsOfType<PanelsManager>())
        if (switcher->HasPage(name)) return switcher;
    return nullptr;
}

// The result tells whether a switcher with the page was found, which lets a caller fall back to
// another route.
bool PanelsManager::OpenInTheScene(World& world, const std::string& name) {
    PanelsManager* switcher = WithPage(world, name);
    if (switcher) switcher->OpenPanelByName(name);
    return switcher != nullptr;
}

bool PanelsManager::ToggleInTheScene(World& world, const std::string& name) {
    PanelsManager* switcher = WithPage(world, name);
    // False both when no switcher has the page and when the toggle closed it.
    return switcher && switcher->TogglePanelByName(name);
}

bool PanelsManager::CloseInTheScene(World& world, const std::string& name) {
    PanelsManager* switcher = WithPage(world, name);
    if (switcher) switcher->ClosePanelByName(name);
    return switcher != nullptr;
}

bool PanelsManager::IsOpenInTheScene(World& world, const std::string& name) {
    PanelsManager* switcher = WithPage(world, name);
    // A page that exists nowhere is reported like one that is hidden.
    return switcher && switcher->IsPanelOpened(name);
}

KORVO_COMPONENT(PanelsManager, Field("Pages", &PanelsManager::Pages), Field("OpenFirstPage", &PanelsManager::OpenFirstPage),
                Field("CloseTimeout", &PanelsManager::CloseTimeout),
                Message("OpenPanelByName", &PanelsManager::OpenPanelByName),
                Message("OpenPanelByNameNoPreviousSave", &PanelsManager::OpenPanelByNameNoPreviousSave),
                Message("TogglePanelByName", &PanelsManager::TogglePanel),
                Message("ClosePanelByName", &PanelsManager::ClosePanelByName),
                Message("CloseAllPanels", &PanelsManager::CloseAllPanels),
                Message("DisableAllPanels", &PanelsManager::DisableAllPanels),
                Message("OpenPreviousPanel", &PanelsManager::OpenPreviousPanel))
