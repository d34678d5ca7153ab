/*
 * Turns device events into a view of the input that stays stable for a frame, and answers queries
 * by key or by binding name. The device methods write only pending state and the finger list;
 * Commit copies that into the frame state, clears the edges and sums of the interval, and then
 * advances the smoothed key axes. Named queries combine the bound device inputs with virtual axes
 * and buttons, which are written directly and carry their own frame numbers or deltas. Commit must
 * therefore run once per frame before the queries, with the same frame numbering that EdgeFrame
 * uses.
 */
#include "platform/input/InputState.h"

#include <algorithm>
#include <cmath>

#include "platform/log/Log.h"
#include "platform/scene/World.h"

namespace {

constexpr float kTriggerThreshold = 0.5f;

float ApplyDeadZone(float v, float deadZone) {
    const float a = std::fabs(v);
    if (a <= deadZone) return 0.0f;
    const float scaled = (a - deadZone) / (1.0f - deadZone);
    return std::copysign(std::min(1.0f, scaled), v);
}

bool Finite(const Vector2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

}  // namespace

InputState::InputState() {
    bindings_.LoadDefault();
    // One slot per axis binding, in the same order; only the slots of keys axes are ever moved.
    smoothed_.assign(bindings_.axes().size(), 0.0f);
}

void InputState::SetBindings(InputBindings bindings) {
    bindings_ = std::move(bindings);
    smoothed_.assign(bindings_.axes().size(), 0.0f);
}

// ---- Device side ----

void InputState::OnKey(KeyCode key, bool down) {
    const auto i = static_cast<size_t>(key);
    if (key == KeyCode::None || i >= pendingKeys_.size()) return;
    // An edge is recorded only when the state changes, so a repeated down event for a held key
    // gives no second KeyDown. The edge bits stay set until Commit, which is how a press and
    // release within one interval still shows both.
    if (down && !pendingKeys_[i]) pendingKeysDown_[i] = true;
    if (!down && pendingKeys_[i]) pendingKeysUp_[i] = true;
    pendingKeys_[i] = down;
}

void InputState::OnEditKey(KeyCode key) {
    if (pendingTextEvents_.size() < 64) pendingTextEvents_.push_back({key, {}});
}

void InputState::OnMouseButton(int button, bool down) {
    if (!ValidMouse(button)) return;
    const auto i = static_cast<size_t>(button);
    if (down && !pendingMouse_[i]) pendingMouseDown_[i] = true;
    if (!down && pendingMouse_[i]) pendingMouseUp_[i] = true;
    pendingMouse_[i] = down;
}

void InputState::OnMouseMove(const Vector2& position) {
    if (Finite(position)) pendingMousePosition_ = position;
}

// Movement adds up until the next Commit, since several events may arrive in one frame; for the
// position only the latest counts.
void InputState::OnMouseDelta(const Vector2& delta) {
    if (Finite(delta)) pendingMouseDelta_ += delta;
}

void InputState::OnMouseWheel(const Vector2& steps) {
    if (Finite(steps)) pendingWheel_ += steps;
}

void InputState::OnText(std::string_view utf8) {
    // The inner min keeps the unsigned subtraction from wrapping. With 250 bytes pending and 10
    // arriving, room is 6 and the last 4 are dropped.
    const size_t room = kMaxTextPerFrame - std::min(kMaxTextPerFrame, pendingText_.size());
    const std::string_view kept = utf8.substr(0, room);
    if (kept.empty()) return;
    pendingText_.append(kept);
    // Text that follows text joins the last event; an editing key in between starts a new one,
    // which keeps typing and editing in order.
    if (!pendingTextEvents_.empty() && pendingTextEvents_.back().key == KeyCode::None)
        pendingTextEvents_.back().text.append(kept);
    else if (pendingTextEvents_.size() < 64)
        pendingTextEvents_.push_back({KeyCode::None, std::string(kept)});
}

void InputState::OnGamepadButton(GamepadButton button, bool down) {
    const auto i = static_cast<size_t>(button);
    if (i >= pendingPad_.size()) return;
    if (down && !pendingPad_[i]) pendingPadDown_[i] = true;
    if (!down && pendingPad_[i]) pendingPadUp_[i] = true;
    pendingPad_[i] = down;
}

void InputState::OnGamepadAxis(GamepadAxis axis, float value) {
    const auto i = static_cast<size_t>(axis);
    if (i >= kPadAxes || !std::isfinite(value)) return;
    pendingAxes_[i] = std::clamp(value, -1.0f, 1.0f);
}

void InputState::OnTouchBegin(int fingerId, const Vector2& position) {
    if (!Finite(position)) return;
    for (Finger& f : fingers_) {
        if (f.id != fingerId) continue;
        if (!f.ended) {  // a second begin for a live finger: treat as a move
            f.position = position;
            return;
        }
    }
    // A finger lifted and put down again before the frame saw the lift keeps both: the old
    // one ends, the new one begins (the id is reused once the old one is reported).
    if (static_cast<int>(fingers_.size()) >= kMaxTouches * 2) return;
    Finger f;
    f.id = fingerId;
    f.position = position;
    f.reported = position;
    f.began = true;
    fingers_.push_back(f);
}

void InputState::OnTouchMove(int fingerId, const Vector2& position) {
    if (!Finite(position)) return;
    for (Finger& f : fingers_)
        if (f.id == fingerId && !f.ended) f.position = position;
}

// Only marks the finger; it stays in the list until Commit has reported its end.
void InputState::OnTouchEnd(int fingerId, const Vector2& position, bool canceled) {
    for (Finger& f : fingers_) {
        if (f.id != fingerId || f.ended) continue;
        if (Finite(position)) f.position = position;
        f.ended = true;
        f.canceled = canceled;
    }
}

// Releases go through the normal device methods so that up edges are recorded and the next frame
// sees KeyUp and its kin. Zeroed pad axes give trigger releases at the next Commit, and live
// fingers end as canceled. Virtual axes and buttons are left as they are.
void InputState::ReleaseAll() {
    for (size_t i = 0; i < pendingKeys_.size(); ++i)
        if (pendingKeys_[i]) OnKey(static_cast<KeyCode>(i), false);
    for (int b = 0; b < kMouseButtons; ++b)
        if (pendingMouse_[static_cast<size_t>(b)]) OnMouseButton(b, false);
    for (size_t i = 0; i < pendingPad_.size(); ++i)
        if (pendingPad_[i]) OnGamepadButton(static_cast<GamepadButton>(i), false);
    for (float& a : pendingAxes_) a = 0.0f;
    for (Finger& f : fingers_)
        if (!f.ended) {
            f.ended = true;
            f.canceled = true;
        }
}

// ---- Commit ----

void InputState::Commit(float deltaTime, std::uint64_t frame) {
    frame_ = frame;
    keysHeld_ = pendingKeys_;
    keysDown_ = pendingKeysDown_;
    keysUp_ = pendingKeysUp_;
    // The edges are cleared once copied, but the held bits stay: a key remains down until an event
    // releases it.
    pendingKeysDown_.reset();
    pendingKeysUp_.reset();
    mouseHeld_ = pendingMouse_;
    mouseDown_ = pendingMouseDown_;
    mouseUp_ = pendingMouseUp_;
    pendingMouseDown_.reset();
    pendingMouseUp_.reset();
    padHeld_ = pendingPad_;
    padDown_ = pendingPadDown_;
    padUp_ = pendingPadUp_;
    pendingPadDown_.reset();
    pendingPadUp_.reset();
    for (size_t i = 0; i < kPadAxes; ++i) {
        padAxes_[i] = pendingAxes_[i];
        const bool held = padAxes_[i] > kTriggerThreshold;
        // Trigger edges come from comparing this commit with the previous one, so triggerHeld_ has
        // to be overwritten last. Values 0.2, 0.8, 0.9, 0.1 over four commits give a down edge in
        // the second and an up edge in the fourth.
        triggerDown_[i] = held && !triggerHeld_[i];
        triggerUp_[i] = !held && triggerHeld_[i];
        triggerHeld_[i] = held;
    }
    mousePosition_ = pendingMousePosition_;
    mouseDelta_ = pendingMouseDelta_;
    wheel_ = pendingWheel_;
    pendingMouseDelta_ = Vector2(0);
    pendingWheel_ = Vector2(0);
    text_ = std::move(pendingText_);
    // A moved-from string is valid but its content is unspecified, so it is emptied explicitly.
    pendingText_.clear();
    textEvents_ = std::move(pendingTextEvents_);
    pendingTextEvents_.clear();

    // Touches: a finger that began is reported Began first, even when it was lifted in the
    // same interval; its end then shows in the next frame.
    touches_.clear();
    for (Finger& f : fingers_) {
        Touch t;
        t.fingerId = f.id;
        t.position = f.position;
        t.deltaPosition = f.position - f.reported;
        if (f.began) {
            t.phase = TouchPhase::Began;
            t.deltaPosition = Vector2(0);
            f.began = false;
        } else if (f.ended) {
            t.phase = f.canceled ? TouchPhase::Canceled : TouchPhase::Ended;
            f.reportedEnd = true;
        } else {
            t.phase = t.deltaPosition == Vector2(0) ? TouchPhase::Stationary : TouchPhase::Moved;
        }
        // The next delta is measured from here, so movement made before Began was reported is not
        // counted later.
        f.reported = f.position;
        if (static_cast<int>(touches_.size()) < kMaxTouches) touches_.push_back(t);
    }
    std::erase_if(fingers_, [](const Finger& f) { return f.reportedEnd; });

    // Digital axes move towards their targets.
    const auto& axes = bindings_.axes();
    // bindings() hands out a mutable reference, so a Parse through it can change the number of
    // axes without passing through SetBindings.
    if (smoothed_.size() != axes.size()) smoothed_.assign(axes.size(), 0.0f);
    for (size_t i = 0; i < axes.size(); ++i) {
        const AxisBinding& a = axes[i];
        if (a.source != AxisBinding::Source::Keys) continue;
        // Reads keysHeld_, so this loop has to come after the key state was copied above.
        const float target = BindingValue(i, true);
        float& v = smoothed_[i];
        if (target != 0.0f) {
            // With snap, a value of 0.4 and a target of -1 the axis restarts from 0 in this frame;
            // without it, it first has to travel back through 0.4.
            if (a.snap && v != 0.0f && (v > 0) != (target > 0)) v = 0.0f;
            v = a.sensitivity <= 0 ? target : Math::MoveTowards(v, target, a.sensitivity * deltaTime);
        } else {
            v = a.gravity <= 0 ? 0.0f : Math::MoveTowards(v, 0.0f, a.gravity * deltaTime);
        }
    }
    // Replaces last frame's movement with what was added between the frames; `value` persists
    // until it is set again.
    for (auto& [name, axis] : virtualAxes_) {
        axis.delta = axis.pendingDelta;
        axis.pendingDelta = 0.0f;
    }
}

// ---- Frame side ----

bool InputState::GamepadButtonHeld(GamepadButton b) const {
    const auto i = static_cast<size_t>(b);
    return i < padHeld_.size() && padHeld_[i];
}

float InputState::GamepadAxisValue(GamepadAxis a) const {
    const auto i = static_cast<size_t>(a);
    return i < kPadAxes ? padAxes_[i] : 0.0f;
}

// `raw` matters for keys axes only: it picks the keys' present state, -1, 0 or 1, over the
// smoothed value. Opposite keys held together cancel to 0. `index` must be a valid position in
// bindings_.axes().
float InputState::BindingValue(size_t index, bool raw) const {
    const AxisBinding& a = bindings_.axes()[index];
    float v = 0.0f;
    switch (a.source) {
        case AxisBinding::Source::Keys:
            if (!raw) {
                v = index < smoothed_.size() ? smoothed_[index] : 0.0f;
            } else {
                const bool pos = std::any_of(a.positive.begin(), a.positive.end(), [&](KeyCode k) { return Key(k); });
                const bool neg = std::any_of(a.negative.begin(), a.negative.end(), [&](KeyCode k) { return Key(k); });
                v = (pos ? 1.0f : 0.0f) - (neg ? 1.0f : 0.0f);
            }
            break;
        case AxisBinding::Source::Mouse:
            switch (a.mouseAxis) {
                case MouseAxis::X: v = mouseDelta_.x * a.sensitivity; break;
                case MouseAxis::Y: v = -mouseDelta_.y * a.sensitivity; break;  // screen y grows downwards
                case MouseAxis::Wheel: v = wheel_.y * a.sensitivity; break;
            }
            break;
        case AxisBinding::Source::Gamepad:
            v = ApplyDeadZone(GamepadAxisValue(a.gamepadAxis), a.deadZone) * a.sensitivity;
            break;
        case AxisBinding::Source::Touch: break;
    }
    return a.invert ? -v : v;
}

const InputState::VirtualAxis* InputState::FindVirtualAxis(std::string_view name) const {
    auto it = virtualAxes_.find(name);
    return it == virtualAxes_.end() ? nullptr : &it->second;
}

const InputState::VirtualButton* InputState::FindVirtualButton(std::string_view name) const {
    auto it = virtualButtons_.find(name);
    return it == virtualButtons_.end() ? nullptr : &it->second;
}

// The value farthest from 0 wins, sign included: keys at 0.4 and a stick at -0.7 give -0.7. On a
// tie the earlier entry stays, because the comparison is strict, and the virtual axis is
// considered last. A name with only a virtual axis counts as set up.
float InputState::Axis(std::string_view name) const {
    const auto* indices = bindings_.FindAxis(name);
    const VirtualAxis* virt = FindVirtualAxis(name);
    if (!indices && !virt) {
        Log::ErrorOnce("Input.axis." + std::string(name), "Input: axis '" + std::string(name) + "' is not set up");
        return 0.0f;
    }
    float best = 0.0f;
    auto consider = [&](float v) {
        if (std::fabs(v) > std::fabs(best)) best = v;
    };
    if (indices)
        for (size_t i : *indices) consider(BindingValue(i, false));
    if (virt) consider(virt->value + virt->delta);
    return best;
}

// Same choice as Axis, but keys axes skip the smoothing. The log key is the same too, so an
// unknown name shares one report between both.
float InputState::AxisRaw(std::string_view name) const {
    const auto* indices = bindings_.FindAxis(name);
    const VirtualAxis* virt = FindVirtualAxis(name);
    if (!indices && !virt) {
        Log::ErrorOnce("Input.axis." + std::string(name), "Input: axis '" + std::string(name) + "' is not set up");
        return 0.0f;
    }
    float best = 0.0f;
    auto consider = [&](float v) {
        if (std::fabs(v) > std::fabs(best)) best = v;
    };
    if (indices)
        for (size_t i : *indices) consider(BindingValue(i, true));
    if (virt) consider(virt->value + virt->delta);
    return best;
}

// Picks the bit sets for the wanted edge once, then stops at the first bound input that is set in
// them.
bool InputState::BindingActive(const ButtonBinding& b, Edge edge) const {
    const Keys& keys = edge == Edge::Held ? keysHeld_ : edge == Edge::Down ? keysDown_ : keysUp_;
    const Mouse& mouse = edge == Edge::Held ? mouseHeld_ : edge == Edge::Down ? mouseDown_ : mouseUp_;
    const Pad& pad = edge == Edge::Held ? padHeld_ : edge == Edge::Down ? padDown_ : padUp_;
    const bool* triggers = edge == Edge::Held ? triggerHeld_ : edge == Edge::Down ? triggerDown_ : triggerUp_;
    for (KeyCode k : b.keys)
        if (Test(keys, k)) return true;
    for (int m : b.mouseButtons)
        if (ValidMouse(m) && mouse[static_cast<size_t>(m)]) return true;
    for (GamepadButton g : b.gamepadButtons) {
        const auto i = static_cast<size_t>(g);
        if (i < pad.size() && pad[i]) return true;
    }
    for (GamepadAxis t : b.gamepadTriggers) {
        const auto i = static_cast<size_t>(t);
        if (i < static_cast<size_t>(kPadAxes) && triggers[i]) return true;
    }
    return false;
}

bool InputState::Button(std::string_view name) const {
    const auto* indices = bindings_.FindButton(name);
    const VirtualButton* virt = FindVirtualButton(name);
    if (!indices && !virt) {
        Log::ErrorOnce("Input.button." + std::string(name), "Input: button '" + std::string(name) + "' is not set up");
        return false;
    }
    if (virt && virt->held) return true;
    if (indices)
        for (size_t i : *indices)
            if (BindingActive(bindings_.buttons()[i], Edge::Held)) return true;
    return false;
}

bool InputState::ButtonDown(std::string_view name) const {
    const auto* indices = bindings_.FindButton(name);
    const VirtualButton* virt = FindVirtualButton(name);
    if (!indices && !virt) {
        Log::ErrorOnce("Input.button." + std::string(name), "Input: button '" + std::string(name) + "' is not set up");
        return false;
    }
    // Frame numbers start at 0 in a VirtualButton that never had an edge, so frame 0 must not
    // count as a match.
    if (virt && virt->downFrame == frame_ && frame_ != 0) return true;
    if (indices)
        for (size_t i : *indices)
            if (BindingActive(bindings_.buttons()[i], Edge::Down)) return true;
    return false;
}

bool InputState::ButtonUp(std::string_view name) const {
    const auto* indices = bindings_.FindButton(name);
    const VirtualButton* virt = FindVirtualButton(name);
    if (!indices && !virt) {
        Log::ErrorOnce("Input.button." + std::string(name), "Input: button '" + std::string(name) + "' is not set up");
        return false;
    }
    // Has to come before the edge tests: when two keys drive the button and one is let go, the
    // button itself is not released yet.
    if (Button(name)) return false;  // still held through another input
    if (virt && virt->upFrame == frame_ && frame_ != 0) return true;
    if (indices)
        for (size_t i : *indices)
            if (BindingActive(bindings_.buttons()[i], Edge::Up)) return true;
    return false;
}

// Held keys build their axis up from 0 again at the next Commit. Virtual axes are reset in place
// rather than erased, so their names stay known to Axis.
void InputState::ResetAxes() {
    std::fill(smoothed_.begin(), smoothed_.end(), 0.0f);
    for (auto& [name, axis] : virtualAxes_) axis = VirtualAxis{};
}

// ---- On-screen controls and scripts ----

std::uint64_t InputState::EdgeFrame() const {
    if (world_ && world_->InFrame()) return world_->frameCount();
    return (world_ ? world_->frameCount() : frame_) + 1;
}

void InputState::SetVirtualAxis(std::string_view name, float value) {
    if (!std::isfinite(value)) return;
    auto it = virtualAxes_.find(name);
    if (it == virtualAxes_.end()) it = virtualAxes_.emplace(std::string(name), VirtualAxis{}).first;
    it->second.value = value;
}

void InputState::AddVirtualAxisDelta(std::string_view name, float delta) {
    if (!std::isfinite(delta)) return;
    auto it = virtualAxes_.find(name);
    if (it == virtualAxes_.end()) it = virtualAxes_.emplace(std::string(name), VirtualAxis{}).first;
    // Inside a frame the movement must show at once; between frames it has to wait in
    // pendingDelta, because Commit overwrites `delta`.
    if (world_ && world_->InFrame())
        it->second.delta += delta;
    else
        it->second.pendingDelta += delta;
}

void InputState::SetVirtualButton(std::string_view name, bool held) {
    auto it = virtualButtons_.find(name);
    if (it == virtualButtons_.end()) it = virtualButtons_.emplace(std::string(name), VirtualButton{}).first;
    VirtualButton& b = it->second;
    // Only a change of state stamps a frame, so a control that sets `held` again every frame does
    // not repeat the down edge.
    if (held && !b.held) b.downFrame = EdgeFrame();
    if (!held && b.held) b.upFrame = EdgeFrame();
    b.held = held;
}
