#pragma once
// One page of a panel switcher (PanelsManager): remembers the page that was current when it
// was opened, its animation controller (a page may animate in and out through the bool
// parameter "Open"; its closing animation calls Closed when it ends), and whether the pointer
// stays locked while it is open. A page may carry this component in data (to set LockMouse);
// the switcher adds one to every page that has none.

#include <cstdint>

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

class Animator;

class PanelInstance : public Component {
public:
    Ref<PanelInstance> PanelBefore;  // the page current when this one was opened
    Ref<Animator> runtimeAnim;       // the page's controller, found when first needed
    bool LockMouse = false;          // the pointer stays locked while this page is open
    bool isClosed = true;            // the closing animation has ended
    bool hasAnimator = false;

    // Shows (active) or closes the page: isClosed <- !active, "Open" <- active on an active
    // controller. A page without one is hidden at once; an animated page stays shown until its
    // switcher hides it after the closing animation.
    void OpenPanel(bool active);
    // The closing animation has ended.
    void Closed() { isClosed = true; }
    // An active, enabled controller that animates the page.
    bool Animates() const;
    // Raised by every OpenPanel(true): a delayed hide started before it leaves the page shown.
    std::uint64_t openings() const { return openings_; }

protected:
    void Awake() override;

private:
    void FindAnimator();
    std::uint64_t openings_ = 0;
};
