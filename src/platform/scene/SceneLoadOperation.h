#pragma once
// An asynchronous scene load: the file is read and parsed in the first frame after the
// request, root objects are built a few per frame (inactive), and in the last step the
// previous scenes are unloaded (single mode), the new scene becomes active, its objects
// wake up, and both this operation's Completed signal and the world's SceneLoaded fire.

#include <memory>
#include <string>

#include "platform/scene/Signal.h"

class World;
class SceneBuilder;
enum class LoadSceneMode;

class SceneLoadOperation {
public:
    SceneLoadOperation(World& world, std::string name, LoadSceneMode mode);
    ~SceneLoadOperation();

    const std::string& sceneName() const { return name_; }
    bool isDone() const { return done_; }
    bool failed() const { return failed_; }
    float progress() const { return progress_; }
    Signal<SceneLoadOperation&>& Completed() { return completed_; }

    // Called by the world once per frame, after the frame.
    void StepOneFrame();

    static constexpr size_t kRootsPerFrame = 16;

private:
    World& world_;
    std::string name_;
    LoadSceneMode mode_;
    std::unique_ptr<SceneBuilder> builder_;
    int stage_ = 0;
    size_t nextRoot_ = 0;
    int handle_ = 0;
    bool done_ = false;
    bool failed_ = false;
    float progress_ = 0.0f;
    Signal<SceneLoadOperation&> completed_;
};
