#pragma once
// What a data-file reader knows while it reads one value: the file, the JSON path of the
// value, the world it builds into, and where errors go. Errors name all three, e.g.
// "data/scenes/boot.json: /objects/0/components/1/TargetFrameRate: expected an integer".

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class World;
class GameObject;

class DataContext {
public:
    DataContext(World* world, std::string file) : world_(world), file_(std::move(file)) {}

    World* world() const { return world_; }
    const std::string& file() const { return file_; }

    // The object whose components are being read (for relative object references).
    GameObject* owner() const { return owner_; }
    void SetOwner(GameObject* owner) { owner_ = owner; }

    void PushKey(std::string_view key);
    void PushIndex(size_t index);
    void Pop();
    std::string Path() const;

    // Records an error at the current path; returns false so readers can `return c.Fail(...)`.
    bool Fail(std::string_view reason);
    const std::vector<std::string>& Errors() const { return errors_; }
    size_t ErrorCount() const { return errors_.size(); }
    void TruncateErrors(size_t count) {
        if (count < errors_.size()) errors_.resize(count);
    }

    // An object reference is resolved once the whole scene or template is built.
    // The path is absolute ("/Root/Child") or relative to the owner ("Child/Grandchild").
    using Resolver = std::function<void(GameObject* target)>;
    void DeferObjectReference(std::string path, Resolver resolver);
    struct PendingReference {
        GameObject* owner;
        std::string path;
        std::string where;  // file and JSON path, for the error message
        Resolver resolve;
    };
    std::vector<PendingReference>& PendingReferences() { return pending_; }

private:
    World* world_;
    std::string file_;
    GameObject* owner_ = nullptr;
    std::vector<std::string> path_;
    std::vector<std::string> errors_;
    std::vector<PendingReference> pending_;
};

// Pushes a path element for the life of the scope.
class DataPathScope {
public:
    DataPathScope(DataContext& c, std::string_view key) : c_(c) { c_.PushKey(key); }
    DataPathScope(DataContext& c, size_t index) : c_(c) { c_.PushIndex(index); }
    ~DataPathScope() { c_.Pop(); }
    DataPathScope(const DataPathScope&) = delete;
    DataPathScope& operator=(const DataPathScope&) = delete;

private:
    DataContext& c_;
};
