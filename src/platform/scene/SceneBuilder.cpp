/*
 * Turns scene and template JSON into game objects in two phases: building, then Finish. BuildRoot
 * and InstantiateTemplate both go through BuildObject, which creates one object and lets
 * ApplyObject fill it in; ApplyObject calls ApplyComponent for components and BuildObject again
 * for children. On the way each DataContext collects the errors and the unresolved object
 * references of a scene or of one use of a template, and roots_ collects the finished trees.
 * Finish resolves the references, logs the errors and passes the roots to the world to wake.
 * BuildRoot does nothing until a Parse has succeeded.
 */
#include "platform/scene/SceneBuilder.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/assets/Assets.h"
#include "platform/log/Log.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/DataContext.h"
#include "platform/scene/TemplateLibrary.h"
#include "platform/scene/World.h"

namespace {
constexpr int kMaxDepth = 32;  // nesting of children and templates; also stops template cycles
}

SceneBuilder::SceneBuilder(World& world) : world_(world) {}
SceneBuilder::~SceneBuilder() = default;

// Contexts are held by pointer because BuildObject keeps a DataContext& while nested templates add
// more; growing the vector then moves the pointers, not the contexts.
DataContext& SceneBuilder::NewContext(std::string file) {
    contexts_.push_back(std::make_unique<DataContext>(&world_, std::move(file)));
    return *contexts_.back();
}

std::string SceneBuilder::ScenePath(std::string_view name) {
    return Assets::DataDirectory() + "/scenes/" + std::string(name) + ".json";
}

bool SceneBuilder::SceneFileExists(std::string_view name) {
    if (!TemplateLibrary::IsValidName(name)) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(ScenePath(name), ec);
}

bool SceneBuilder::ReadSceneFile(std::string_view name, std::string& text) {
    if (!TemplateLibrary::IsValidName(name)) {
        Log::Error("Scene name \"" + std::string(name) + "\" is not a valid scene name");
        return false;
    }
    const std::string path = ScenePath(name);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Error("Scene '" + std::string(name) + "' couldn't be loaded: no file " + path);
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

// Replaces doc_ only when the text parses and has an "objects" array. A failed call leaves the
// previous document in place, but file_ already names the new file.
bool SceneBuilder::Parse(std::string_view text, std::string_view file) {
    file_ = std::string(file);
    // With exceptions off, bad input gives a discarded value instead of a throw.
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        // Say where: parse again with exceptions to get the position.
        std::string reason = "invalid JSON";
        try {
            [[maybe_unused]] auto again = nlohmann::json::parse(text);
        } catch (const nlohmann::json::parse_error& e) {
            reason = std::string("invalid JSON at byte ") + std::to_string(e.byte) + ": " + e.what();
        }
        Log::ErrorOnce(file_ + reason, file_ + ": /: " + reason + "; nothing loaded");
        return false;
    }
    if (!parsed.is_object() || !parsed.contains("objects") || !parsed["objects"].is_array()) {
        Log::ErrorOnce(file_ + "/objects", file_ + ": /objects: a scene needs an \"objects\" array; nothing loaded");
        return false;
    }
    doc_ = std::make_unique<nlohmann::json>(std::move(parsed));
    return true;
}

size_t SceneBuilder::RootCount() const { return doc_ ? (*doc_)["objects"].size() : 0; }

void SceneBuilder::BuildRoot(size_t index, int sceneHandle) {
    if (!doc_ || index >= RootCount()) return;
    // The roots of a scene share one context, made on the first call and dropped by Finish, so
    // BuildRoot can be spread over many frames.
    if (!sceneContext_) sceneContext_ = &NewContext(file_);
    DataContext& c = *sceneContext_;
    DataPathScope objects(c, "objects");
    DataPathScope at(c, index);
    // A root that fails is left out of roots_. Its errors stay in the context until Finish logs
    // them.
    if (GameObject* o = BuildObject((*doc_)["objects"][index], nullptr, c, sceneHandle, 0)) roots_.push_back(o);
}

void SceneBuilder::BuildAll(int sceneHandle) {
    for (size_t i = 0; i < RootCount(); ++i) BuildRoot(i, sceneHandle);
}

GameObject* SceneBuilder::InstantiateTemplate(std::string_view name, Transform* parent) {
    auto tmpl = world_.Templates().Get(name);
    if (!tmpl) return nullptr;
    // Each call gets its own context, so errors carry the template's path. A child takes its
    // parent's scene, a template without a parent the active one.
    DataContext& c = NewContext(world_.Templates().PathOf(name));
    GameObject* root = BuildObject(*tmpl, parent, c, parent ? parent->gameObject().SceneHandle() : world_.ActiveSceneHandle(), 0);
    if (!root) {
        // Report now: the caller gets nothing to finish.
        for (auto& ctx : contexts_)
            for (auto& e : ctx->Errors()) Log::ErrorOnce(e, e);
        contexts_.clear();
        // sceneContext_ points into contexts_, so it must be reset whenever that list is cleared.
        sceneContext_ = nullptr;
        Log::ErrorOnce("instantiate:" + std::string(name), "Template \"" + std::string(name) + "\" could not be instantiated");
        return nullptr;
    }
    roots_.push_back(root);
    return root;
}

// Returns the finished object, or nullptr with the reason in c. The world owns the object as soon
// as it exists, so a failure after that point has to go through Discard.
GameObject* SceneBuilder::BuildObject(const nlohmann::json& j, Transform* parent, DataContext& c, int sceneHandle, int depth) {
    if (!j.is_object()) {
        c.Fail(std::string("expected an object, got ") + JsonTypeName(j));
        return nullptr;
    }
    // Depths 0 to 32 pass and 33 fails. A child and a template step each add one, so a template
    // that names itself ends here, and the failure then passes back up through every level.
    if (depth > kMaxDepth) {
        c.Fail("objects nested too deeply (or a template that contains itself)");
        return nullptr;
    }
    // The context also holds errors from earlier objects, so success is judged by whether the
    // count grows, not by whether it is zero.
    const size_t errorsBefore = c.ErrorCount();
    GameObject* object = nullptr;

    // Start from a template when one is named; its own errors are reported against its file.
    if (auto it = j.find("template"); it != j.end()) {
        DataPathScope scope(c, "template");
        std::string name;
        if (!it->is_string() || (name = it->get<std::string>()).empty()) {
            c.Fail("expected a template name");
            return nullptr;
        }
        auto tmpl = world_.Templates().Get(name);
        if (!tmpl) {
            c.Fail("missing template \"" + name + "\"");
            return nullptr;
        }
        DataContext& tc = NewContext(world_.Templates().PathOf(name));
        // The template is built complete under the same parent first. ApplyObject below then runs
        // a second time on the same object with the keys of j, which is how they override the
        // template.
        object = BuildObject(*tmpl, parent, tc, sceneHandle, depth + 1);
        if (!object) {
            c.Fail("template \"" + name + "\" has errors");
            return nullptr;
        }
    } else {
        std::string name = "GameObject";
        // A name that isn't a string falls back to the default here; ApplyObject reads the key
        // again through ReadValue.
        if (auto n = j.find("name"); n != j.end() && n->is_string()) name = n->get<std::string>();
        auto owned = std::make_unique<GameObject>(world_, name);
        // The raw pointer is taken before owned is moved into the world's map, where it also
        // serves as the key.
        object = owned.get();
        object->sceneHandle_ = sceneHandle;
        world_.owned_.emplace(object, std::move(owned));
        world_.objectOrder_.push_back(object);
        world_.byTag_[object->tag_].push_back(object);
        // The false keeps local values as they are, since positions in the JSON are relative to
        // the parent.
        if (parent) object->transform_.SetParent(parent, false);
    }

    // Both tests are needed: a failed read of a simple key such as "tag" leaves the result of
    // ApplyObject true and shows only in the error count.
    if (!ApplyObject(*object, j, c, sceneHandle, depth) || c.ErrorCount() != errorsBefore) {
        Discard(object);
        return nullptr;
    }
    return object;
}

bool SceneBuilder::ApplyObject(GameObject& object, const nlohmann::json& j, DataContext& c, int sceneHandle, int depth) {
    static const std::set<std::string> keys = {"name", "tag", "layer", "active", "position", "rotation",
                                               "scale", "template", "components", "children"};
    bool ok = true;
    // Unknown keys are all reported before anything is applied, and one is enough to stop here.
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!keys.count(it.key())) {
            DataPathScope scope(c, it.key());
            ok = c.Fail("unknown object key");
        }
    }
    if (!ok) return false;
    // References read from now on are recorded with this object as owner, which Discard and Finish
    // rely on.
    c.SetOwner(&object);
    auto read = [&](const char* key, auto& value) {
        auto it = j.find(key);
        if (it == j.end()) return false;
        DataPathScope scope(c, key);
        return ReadValue(*it, value, c);
    };
    std::string name;
    if (read("name", name)) object.SetName(name);
    std::string tag;
    if (read("tag", tag)) object.SetTag(tag);
    int layer = 0;
    if (read("layer", layer)) {
        if (layer < 0 || layer > 31) {
            DataPathScope scope(c, "layer");
            ok = c.Fail("layer must be 0 to 31");
        }
        object.SetLayer(layer);
    }
    bool active = true;
    // Sets the field directly, so nothing wakes here; that waits for Finish.
    if (read("active", active)) object.activeSelf_ = active;
    Vector3 v;
    if (read("position", v)) object.transform().SetLocalPosition(v);
    Quaternion q;
    if (read("rotation", q)) object.transform().SetLocalRotation(q);
    if (read("scale", v)) object.transform().SetLocalScale(v);

    if (auto it = j.find("components"); it != j.end()) {
        DataPathScope scope(c, "components");
        if (!it->is_array()) {
            ok = c.Fail("expected an array of components");
        } else {
            for (size_t i = 0; i < it->size(); ++i) {
                DataPathScope at(c, i);
                // The call stands left of && so that it runs even after an earlier failure, and
                // one load reports every broken component.
                ok = ApplyComponent(object, (*it)[i], c) && ok;
            }
        }
    }
    if (auto it = j.find("children"); it != j.end()) {
        DataPathScope scope(c, "children");
        if (!it->is_array()) {
            ok = c.Fail("expected an array of objects");
        } else {
            // Children are added, not matched with those of a template: if the template has two
            // and this object lists one, the result has three.
            for (size_t i = 0; i < it->size(); ++i) {
                DataPathScope at(c, i);
                // A broken child is skipped on its own; its parent still loads.
                const size_t before = c.ErrorCount();
                GameObject* child = BuildObject((*it)[i], &object.transform(), c, sceneHandle, depth + 1);
                (void)child;
                // With 2 errors before and 3 from the child, entries 2 to 4 move to childErrors_
                // and the context goes back to 2, so the count check in BuildObject doesn't fail
                // the parent.
                if (c.ErrorCount() != before) {
                    // Keep the errors but do not fail the parent: move them aside.
                    childErrors_.insert(childErrors_.end(), c.Errors().begin() + static_cast<long>(before), c.Errors().end());
                    c.TruncateErrors(before);
                }
                // Building the child made it the owner in this context, so ownership is handed
                // back.
                c.SetOwner(&object);
            }
        }
    }
    return ok;
}

bool SceneBuilder::ApplyComponent(GameObject& object, const nlohmann::json& j, DataContext& c) {
    if (!j.is_object()) return c.Fail(std::string("expected a component object, got ") + JsonTypeName(j));
    auto typeIt = j.find("type");
    if (typeIt == j.end() || !typeIt->is_string()) {
        DataPathScope scope(c, "type");
        return c.Fail("a component needs a \"type\" name");
    }
    const std::string typeName = typeIt->get<std::string>();
    const ComponentType* type = ComponentTypes::Find(typeName);
    // A type that is known but has no factory can't be created, so it is reported like an unknown
    // one.
    if (!type || !type->factory) {
        DataPathScope scope(c, "type");
        return c.Fail("unknown component type \"" + typeName + "\"");
    }
    // A component of this type already on the object (from its template) is overridden;
    // otherwise a new one is added.
    Component* component = nullptr;
    // Types are compared by descriptor address, so only the exact type matches and a derived one
    // does not.
    for (auto& existing : object.components())
        if (existing->Type() == type) {
            component = existing.get();
            break;
        }
    if (!component) component = object.Attach(ComponentTypes::Create(typeName));

    bool ok = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "type") continue;
        DataPathScope scope(c, it.key());
        if (it.key() == "enabled") {
            bool enabled = true;
            if (ReadValue(it.value(), enabled, c)) component->enabled_ = enabled;
            else ok = false;
            continue;
        }
        const ComponentType* owner = nullptr;
        // FindField also fills owner; the field's reader gets the component as cast by that type,
        // which need not be the component's own.
        const FieldDesc* field = type->FindField(it.key(), &owner);
        if (!field) {
            ok = c.Fail("unknown field of " + typeName);
            continue;
        }
        ok = field->read(owner->cast(component), it.value(), c) && ok;
    }
    return ok;
}

// Removes a half-built object with everything below it. The subtree is gathered first, because its
// pending references must leave every context (templates have their own) before the objects are
// destroyed. References to these objects need no cleaning, being paths that are looked up only in
// Finish.
void SceneBuilder::Discard(GameObject* object) {
    std::set<GameObject*> subtree;
    std::vector<GameObject*> stack{object};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        subtree.insert(o);
        for (Transform* child : o->transform().children()) stack.push_back(&child->gameObject());
    }
    for (auto& ctx : contexts_)
        std::erase_if(ctx->PendingReferences(), [&](auto& p) { return subtree.count(p.owner) > 0; });
    world_.DestroyImmediate(object);
}

// Runs after all building, so a reference may name an object that comes later in the file.
void SceneBuilder::Finish() {
    for (auto& ctx : contexts_) {
        for (auto& ref : ctx->PendingReferences()) {
            // The owner may have been destroyed since it was built; the lookup compares only the
            // pointer and doesn't touch the object.
            if (!world_.owned_.count(ref.owner)) continue;
            GameObject* target = ResolveObjectPath(ref.owner, ref.path);
            if (!target) {
                const std::string message = ref.where + ": no object at \"" + ref.path + "\"; the reference stays empty";
                Log::ErrorOnce(message, message);
            }
            // Called for a missing target too, with nullptr.
            ref.resolve(target);
        }
        ctx->PendingReferences().clear();
        for (auto& e : ctx->Errors()) Log::ErrorOnce(e, e + " (object skipped)");
    }
    for (auto& e : childErrors_) Log::ErrorOnce(e, e + " (object skipped)");
    childErrors_.clear();
    contexts_.clear();
    sceneContext_ = nullptr;
    // The roots move to a local and the builder's lists are emptied before any object wakes.
    auto roots = std::move(roots_);
    roots_.clear();
    world_.ActivateBuilt(roots);
}
