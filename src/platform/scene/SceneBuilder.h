#pragma once
// Builds objects from scene and template JSON.
//
// A scene file is {"objects": [object, ...]}; a template file is one object. An object:
//   {"name": "Door", "tag": "Interactive", "layer": 8, "active": true,
//    "position": [x, y, z], "rotation": [x, y, z] (Euler degrees) or [x, y, z, w],
//    "scale": [x, y, z], "template": "props/Door" (start from a template, then override),
//    "components": [{"type": "DoorSwitch", "enabled": true, "<Field>": value, ...}],
//    "children": [object, ...]}
// An object with any error (unknown key, component or field, wrong type, missing template)
// is skipped with its children, and the rest loads. Each error names the file, the JSON
// path and the reason, and is reported once per process. Objects are built inactive;
// Finish() resolves object references and then activates everything (Awake, OnEnable).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class World;
class GameObject;
class Transform;
class DataContext;

class SceneBuilder {
public:
    explicit SceneBuilder(World& world);
    ~SceneBuilder();

    bool Parse(std::string_view text, std::string_view file);
    size_t RootCount() const;
    void BuildRoot(size_t index, int sceneHandle);
    void BuildAll(int sceneHandle);
    // Builds a template's tree (inactive until Finish) and returns its root.
    GameObject* InstantiateTemplate(std::string_view name, Transform* parent);
    // Resolves references, reports errors, and activates every root built so far.
    void Finish();

    static std::string ScenePath(std::string_view name);
    static bool SceneFileExists(std::string_view name);
    // Reads data/scenes/<name>.json; logs and returns false when the name is invalid or missing.
    static bool ReadSceneFile(std::string_view name, std::string& text);

private:
    GameObject* BuildObject(const nlohmann::json& j, Transform* parent, DataContext& c, int sceneHandle, int depth);
    bool ApplyObject(GameObject& object, const nlohmann::json& j, DataContext& c, int sceneHandle, int depth);
    bool ApplyComponent(GameObject& object, const nlohmann::json& j, DataContext& c);
    void Discard(GameObject* object);
    DataContext& NewContext(std::string file);

    World& world_;
    std::unique_ptr<nlohmann::json> doc_;
    std::string file_;
    DataContext* sceneContext_ = nullptr;
    std::vector<GameObject*> roots_;
    std::vector<std::unique_ptr<DataContext>> contexts_;
    std::vector<std::string> childErrors_;  // errors of skipped children, reported at Finish
};
