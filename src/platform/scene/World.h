#pragma once
// A world: the objects of the loaded scenes, their components, the frame loop, time,
// timers, routines, named messages, templates and scene loading. Programs run one world;
// tests may run several (a host and clients) and switch the current one with WorldScope.
//
// Index: objects and destruction · finds · messages · frame and time · scenes and
// templates · systems and per-world state.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/math/Math.h"
#include "platform/scene/Clock.h"
#include "platform/scene/Component.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/FieldCodec.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Message.h"
#include "platform/scene/Routine.h"
#include "platform/scene/Signal.h"
#include "platform/scene/WorldSystem.h"

class ComponentType;
class TemplateLibrary;
class SceneLoadOperation;
class RoutineScheduler;

enum class LoadSceneMode { Single, Additive };

struct SceneInfo {
    int handle = 0;
    std::string name;
};

struct ScreenInfo {
    int width = 1280;
    int height = 720;
    float dpi = 96.0f;
};

class World {
public:
    // The world reads time from `clock`; without one it owns a ManualClock (tests).
    explicit World(Clock* clock = nullptr);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world whose frame is running, or the one most recently made current.
    static World& Current();
    static World* CurrentOrNull();
    void MakeCurrent();

    // ---- Objects and destruction ----
    // A new, empty, active object in the active scene (under `parent` when given).
    GameObject* CreateObject(std::string name, Transform* parent = nullptr);
    // From a template; nullptr (logged) when the template is missing or broken.
    GameObject* Instantiate(std::string_view templateName, const Vector3& position = Vector3(0),
                            const Quaternion& rotation = Quaternion(1, 0, 0, 0), Transform* parent = nullptr);
    GameObject* Instantiate(const TemplateRef& ref, const Vector3& position = Vector3(0),
                            const Quaternion& rotation = Quaternion(1, 0, 0, 0), Transform* parent = nullptr) {
        return Instantiate(std::string_view(ref.name), position, rotation, parent);
    }
    // Destruction never frees anything during the call, in a frame or outside one: the
    // object (with its children) or component is marked at once (finds skip it,
    // IsBeingDestroyed() is true, its remaining callbacks are not called) and freed at the
    // next safe point, so callers and the callback that asked may go on using their
    // pointers until then. Safe points: the end of the frame, the start of the next frame
    // (Step, Advance), loading a scene outside a frame, FlushDestroyed() and the world's
    // teardown. With `delay`, the object is marked only `delay` seconds from now.
    void Destroy(GameObject* object, float delay = 0.0f);
    void Destroy(Component* component, float delay = 0.0f);
    // Frees what Destroy marked (OnDisable and OnDestroy run here), for code outside a
    // frame that needs it gone now. In a frame, or from a world callback (Awake, OnEnable,
    // a message handler...), it does nothing: the next safe point frees them instead.
    void FlushDestroyed();
    // At once; not while the object's own callbacks are running.
    void DestroyImmediate(GameObject* object);
    // Keeps a root object (or the root of the given object) alive across scene loads.
    void DontDestroyOnLoad(GameObject* object);
    // Objects the world holds, those marked by Destroy and not freed yet included.
    size_t ObjectCount() const;

    // ---- Finds (objects being destroyed are never found) ----
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
    std::vector<Component*> FindComponentsOfType(const ComponentType& type, bool includeInactive = false) const;
    // An active object by name, or by path "Root/Child" ("/Root/Child" for a root only).
    GameObject* Find(std::string_view nameOrPath) const;
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    std::vector<GameObject*> RootObjects() const;

    // ---- Named messages ----
    // Delivers `name` to every component of an active object whose type registered a
    // handler of that name. Returns whether any handler ran. A handler whose argument type
    // differs from the message's is reported once and skipped.
    bool SendMessage(GameObject& object, std::string_view name, const MessageArg& arg = {});
    // The object first, then each of its ancestors.
    bool SendMessageUpwards(GameObject& object, std::string_view name, const MessageArg& arg = {});
    // The object and all its active descendants.
    bool BroadcastMessage(GameObject& object, std::string_view name, const MessageArg& arg = {});

    // ---- Frame and time ----
    // One frame with the time elapsed on the clock since the previous frame.
    void Step();
    // Manual clock only: advance it by `seconds` and run one frame.
    void Advance(float seconds);
    // Manual clock only: `frames` frames of `secondsPerFrame` each.
    void AdvanceFrames(int frames, float secondsPerFrame);
    bool HasManualClock() const;

    double time() const { return time_; }
    float deltaTime() const { return inFixedStep_ ? fixedDeltaTime_ : deltaTime_; }
    float fixedDeltaTime() const { return fixedDeltaTime_; }
    void SetFixedDeltaTime(float seconds);
    double realtimeSinceStartup() const;
    std::uint64_t frameCount() const { return frameCount_; }
    bool InFrame() const { return inFrame_; }

    // Frames per second the program loop aims for (<= 0: as fast as possible).
    int targetFrameRate() const { return targetFrameRate_; }
    void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }

    ScreenInfo& screen() { return screen_; }
    const ScreenInfo& screen() const { return screen_; }

    // Calls OnApplicationQuit on every live component once, then the systems' OnQuit.
    void Quit();
    void RequestQuit() { quitRequested_ = true; }
    bool QuitRequested() const { return quitRequested_; }

    // ---- Scenes and templates ----
    TemplateLibrary& Templates() { return *templates_; }
    // From data/scenes/<name>.json. Outside a frame it loads at once (first freeing what
    // Destroy marked); inside a frame it loads at the end of that frame, and from a world
    // callback outside a frame (an Awake, a message handler) at the start of the next frame.
    // Returns false when the file is missing or unreadable.
    bool LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    // Loads over several frames; the operation reports progress and completion, and the
    // scene-loaded signal fires when it is done.
    std::shared_ptr<SceneLoadOperation> LoadSceneAsync(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    // Builds a scene from JSON text (tests and tools); `file` names it in errors.
    bool LoadSceneFromText(std::string_view name, std::string_view jsonText, LoadSceneMode mode = LoadSceneMode::Single,
                           std::string_view file = "<text>");
    const std::string& ActiveSceneName() const;
    bool IsSceneLoaded(std::string_view name) const;
    std::vector<SceneInfo> LoadedScenes() const;
    Signal<const SceneInfo&>& SceneLoaded() { return sceneLoaded_; }

    // ---- Systems and per-world state ----
    template <class T>
    T* AddSystem(std::unique_ptr<T> system);
    template <class T>
    T* GetSystem() const;
    // Per-world instance of T, created on first use: state that game code treats as
    // process-wide (registries, "instance" pointers) lives here, so several worlds in one
    // test process do not share it.
    template <class T>
    T& Statics();

    // Internal: used by GameObject, Component and the scene builder.
    void OnComponentAttached(Component& component);
    void RefreshActivation(GameObject& object);
    void SetComponentEnabled(Component& component, bool enabled);
    TimerId AddTimer(Component& owner, std::function<void()> fn, float delay, float interval);
    void CancelTimer(TimerId id);
    void CancelTimers(const Component& owner);
    bool HasTimers(const Component& owner) const;
    RoutineScheduler& Routines() { return *routines_; }
    void OnTagChanged(GameObject& object, const std::string& oldTag);
    // Places objects built by the scene builder: marks them built and activates them.
    void ActivateBuilt(const std::vector<GameObject*>& roots);
    int CreateSceneHandle(std::string name);
    int ActiveSceneHandle() const { return activeScene_; }
    void SetActiveScene(int handle);
    void UnloadScenesExceptPersistent();

private:
    struct Timer {
        TimerId id;
        Ref<Component> owner;
        std::function<void()> fn;
        double next;
        float interval;
    };
    struct DelayedDestroy {
        Ref<Object> target;
        bool isComponent;
        double due;
    };
    struct PendingLoad {
        std::string name;
        LoadSceneMode mode;
    };

    void RunFrame(float dt);
    void RunStarts();
    void RunTimers();
    void ProcessDelayedDestroys();
    void EndOfFrame();
    // Frees everything marked for destruction, including what OnDestroy handlers mark.
    void FreePendingDestroys();
    void DestroyObjectNow(GameObject* object);
    void DestroyComponentNow(Component* component);
    // Drops a component from the update list and the type index, and ends its handles.
    void ForgetComponent(Component& component);
    void Activate(GameObject& object, bool parentActive);
    void UpdateActiveState(GameObject& object, bool parentActive, std::vector<Ref<GameObject>>& woken,
                           std::vector<Ref<GameObject>>& slept);
    void WakeComponents(GameObject& object);
    void SleepComponents(GameObject& object);
    void MarkDestroyed(GameObject& object);
    void CallQuietly(Component& c, void (Component::*fn)(), const char* what);
    // Calls `fn` on every running component of frame pass `pass` (see framePasses_).
    void RunPass(int pass, void (Component::*fn)(), const char* what);
    bool Deliver(GameObject& object, std::string_view name, const MessageArg& arg);
    void StepAsyncLoads();
    std::vector<WorldSystem*> SortedSystems() const;

    std::unique_ptr<Clock> ownedClock_;
    Clock* clock_;
    double lastClock_ = 0.0;
    double time_ = 0.0;
    double fixedTime_ = 0.0;
    double accumulator_ = 0.0;
    float deltaTime_ = 0.0f;
    float fixedDeltaTime_ = 0.02f;
    std::uint64_t frameCount_ = 0;
    bool inFrame_ = false;
    bool inFixedStep_ = false;
    bool quitRequested_ = false;
    bool quitDone_ = false;
    int callbackDepth_ = 0;  // world callbacks running now; nothing is freed while > 0
    int targetFrameRate_ = 60;
    ScreenInfo screen_;

    std::unordered_map<GameObject*, std::unique_ptr<GameObject>> owned_;
    std::vector<GameObject*> objectOrder_;  // creation order; nulls compacted at frame end
    std::vector<Component*> components_;    // creation order; nulls compacted at frame end
    // Per frame pass (FixedUpdate, Update, LateUpdate, OnGUI): the components whose type
    // declares that callback, in creation order; most scenery declares none.
    static constexpr int kFramePasses = 4;
    std::vector<Component*> framePasses_[kFramePasses];
    std::unordered_map<const ComponentType*, std::vector<Component*>> byType_;
    std::unordered_map<std::string, std::vector<GameObject*>> byTag_;
    std::vector<Ref<Component>> startQueue_;
    std::vector<GameObject*> pendingDestroy_;
    std::vector<Component*> pendingComponentDestroy_;
    std::vector<DelayedDestroy> delayedDestroys_;
    std::vector<Timer> timers_;
    TimerId nextTimerId_ = 1;
    std::unique_ptr<RoutineScheduler> routines_;

    std::unique_ptr<TemplateLibrary> templates_;
    std::vector<SceneInfo> scenes_;
    int activeScene_ = 0;
    int nextSceneHandle_ = 1;
    std::vector<PendingLoad> pendingLoads_;
    std::vector<std::shared_ptr<SceneLoadOperation>> asyncLoads_;
    Signal<const SceneInfo&> sceneLoaded_;

    std::vector<std::unique_ptr<WorldSystem>> systems_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> statics_;

    friend class SceneBuilder;
    friend class SceneLoadOperation;
};

// Makes a world current for the life of the scope (tests with several worlds). At its end
// the previous world is current again, unless it was destroyed meanwhile.
class WorldScope {
public:
    explicit WorldScope(World& world);
    ~WorldScope();
    WorldScope(const WorldScope&) = delete;
    WorldScope& operator=(const WorldScope&) = delete;

private:
    World* previous_;
};

// Time of the current world, for gameplay code.
namespace Time {
inline double time() { return World::Current().time(); }
inline float deltaTime() { return World::Current().deltaTime(); }
inline float fixedDeltaTime() { return World::Current().fixedDeltaTime(); }
inline std::uint64_t frameCount() { return World::Current().frameCount(); }
inline double realtimeSinceStartup() { return World::Current().realtimeSinceStartup(); }
}  // namespace Time

namespace Screen {
inline int width() { return World::Current().screen().width; }
inline int height() { return World::Current().screen().height; }
}  // namespace Screen

// ---- template definitions ----

template <class T>
std::vector<T*> World::FindObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    if constexpr (std::is_same_v<T, Component>) {
        for (Component* c : components_)
            if (c && !c->destroyed_ && (includeInactive || c->gameObject().activeInHierarchy())) out.push_back(c);
    } else if (const ComponentType* type = ComponentTypes::Of<T>()) {
        for (Component* c : FindComponentsOfType(*type, includeInactive)) out.push_back(static_cast<T*>(type->cast(c)));
    } else {
        for (Component* c : components_) {
            if (!c || c->destroyed_ || (!includeInactive && !c->gameObject().activeInHierarchy())) continue;
            if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
        }
    }
    return out;
}

template <class T>
T* World::FindObjectOfType(bool includeInactive) const {
    auto all = FindObjectsOfType<T>(includeInactive);
    return all.empty() ? nullptr : all.front();
}

template <class T>
T* World::AddSystem(std::unique_ptr<T> system) {
    T* raw = system.get();
    systems_.push_back(std::move(system));
    return raw;
}

template <class T>
T* World::GetSystem() const {
    for (auto& s : systems_)
        if (auto* t = dynamic_cast<T*>(s.get())) return t;
    return nullptr;
}

template <class T>
T& World::Statics() {
    auto& slot = statics_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
}
