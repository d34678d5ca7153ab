/*
 * Loads a scene over several frames as a small state machine, one StepOneFrame call at a time.
 * Stage 0 reads and parses the file, stage 1 builds roots through the SceneBuilder, and stage 2
 * swaps scenes and wakes the objects. A read or parse failure ends the operation at once, before
 * any existing scene is touched.
 */
#include "platform/scene/SceneLoadOperation.h"

#include "platform/scene/SceneBuilder.h"
#include "platform/scene/World.h"

SceneLoadOperation::SceneLoadOperation(World& world, std::string name, LoadSceneMode mode)
    : world_(world), name_(std::move(name)), mode_(mode) {}

SceneLoadOperation::~SceneLoadOperation() = default;

void SceneLoadOperation::StepOneFrame() {
    if (done_) return;
    WorldScope scope(world_);
    if (stage_ == 0) {
        std::string text;
        builder_ = std::make_unique<SceneBuilder>(world_);
        if (!SceneBuilder::ReadSceneFile(name_, text) || !builder_->Parse(text, SceneBuilder::ScenePath(name_))) {
            failed_ = true;
            done_ = true;
            progress_ = 1.0f;
            completed_.Emit(*this);
            return;
        }
        // The new scene exists from now on but stays inactive until the last step.
        handle_ = world_.CreateSceneHandle("");
        stage_ = 1;
        progress_ = 0.1f;
        return;
    }
    if (stage_ == 1) {
        const size_t total = builder_->RootCount();
        for (size_t n = 0; n < kRootsPerFrame && nextRoot_ < total; ++n) builder_->BuildRoot(nextRoot_++, handle_);
        // Building covers 0.1 to 0.9. With 40 roots the frames build 16, 16 and 8, giving 0.42,
        // 0.74 and 0.9; an empty scene counts as complete and avoids dividing by zero.
        progress_ = 0.1f + 0.8f * (total ? static_cast<float>(nextRoot_) / static_cast<float>(total) : 1.0f);
        if (nextRoot_ >= total) stage_ = 2;
        return;
    }
    // Last step: swap scenes and wake the new objects.
    if (mode_ == LoadSceneMode::Single) {
        for (GameObject* root : world_.RootObjects()) {
            const int h = root->SceneHandle();
            if (h != handle_ && h != -1) {
                world_.MarkDestroyed(*root);
                world_.DestroyObjectNow(root);
            }
        }
        std::erase_if(world_.scenes_, [&](const SceneInfo& s) { return s.handle != handle_; });
    }
    for (auto& s : world_.scenes_)
        if (s.handle == handle_) s.name = name_;
    if (mode_ == LoadSceneMode::Single) world_.SetActiveScene(handle_);
    // Comes after the unloading and the change of active scene, so waking objects already find the
    // new scene in place.
    builder_->Finish();
    builder_.reset();
    progress_ = 1.0f;
    done_ = true;
    world_.sceneLoaded_.Emit(SceneInfo{handle_, name_});
    completed_.Emit(*this);
}
