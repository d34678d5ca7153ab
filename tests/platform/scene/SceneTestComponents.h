#pragma once
// Small components that record what the world does to them, shared by the scene tests.

#include <string>
#include <vector>

#include "platform/scene/SceneLoadOperation.h"
#include "platform/scene/World.h"

// Every callback appends "<name>.<callback>" to one shared journal.
std::vector<std::string>& Journal();

class Recorder : public Component {
public:
    std::string Label = "r";
    int Count = 0;
    float Speed = 1.0f;
    Vector3 Offset{0, 0, 0};
    std::vector<int> Numbers;
    Ref<GameObject> Target;
    TemplateRef Spawn;
    bool DestroySelfInAwake = false;
    int hits = 0;
    int lastHitValue = 0;

    void OnHit(const int& value) {
        ++hits;
        lastHitValue = value;
        Journal().push_back(Label + ".OnHit");
    }
    void Ping() { Journal().push_back(Label + ".Ping"); }

protected:
    void Awake() override;
    void OnEnable() override { Journal().push_back(Label + ".OnEnable"); }
    void Start() override { Journal().push_back(Label + ".Start"); }
    void FixedUpdate() override { Journal().push_back(Label + ".FixedUpdate"); }
    void Update() override { Journal().push_back(Label + ".Update"); }
    void LateUpdate() override { Journal().push_back(Label + ".LateUpdate"); }
    void OnDisable() override { Journal().push_back(Label + ".OnDisable"); }
    void OnDestroy() override { Journal().push_back(Label + ".OnDestroy"); }
};

// Sees its sibling recorder and the world's other objects at Awake time.
class Finder : public Component {
public:
    int recordersSeenAtAwake = -1;

protected:
    void Awake() override { recordersSeenAtAwake = static_cast<int>(world().FindObjectsOfType<Recorder>().size()); }
};

// Destroys its own object in Awake, optionally asks for a flush there, and then goes on
// using itself, as a component that removes itself on waking does.
class AwakeDestroyer : public Component {
public:
    bool FlushToo = false;
    int awakes = 0;

protected:
    void Awake() override;
};

// A used-up tool: UseUp() destroys the object running it and then finishes its own work
// on its members and transform, as an item that is spent by being used does.
class SelfSpender : public Component {
public:
    int uses = 0;
    Vector3 lastPlace{0, 0, 0};
    void UseUp();
};

// Asks for another scene in Awake, as a boot object that moves on to the menu does.
class SceneSwitcher : public Component {
public:
    std::string Scene;

protected:
    void Awake() override;
};

enum class Flavour { Sweet = 0, Sour = 1, Bitter = 2 };

struct Preset {
    std::string Name;
    int Level = 0;
    Flavour Taste = Flavour::Sweet;
};
KORVO_DECLARE_RECORD(Preset);

class PresetTable : public Component {
public:
    std::vector<Preset> Presets;
};

class DerivedRecorder : public Recorder {
public:
    int Extra = 0;
};
