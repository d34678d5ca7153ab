#pragma once
// Draws a world with OpenGL 3.3 core: every enabled camera in depth order, each with its sky
// or clear colour, the MeshRenderers (instanced by mesh and texture), the trees of every
// Terrain, and the LineRenderers, lit by the sun and the ambient light and fogged as the
// scene's RenderSettings say. Needs a current GL context for all calls.

#include <memory>

class World;

class SceneRenderer {
public:
    struct Stats {
        int cameras = 0;
        int drawCalls = 0;
        int instances = 0;  // mesh instances drawn, summed over cameras
        int culled = 0;     // mesh instances outside a camera's view
    };

    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Compiles the shaders and creates the buffers; false (logged) when the driver refuses.
    bool Init();
    // Frees every GL object; call while the context is still current.
    void Shutdown();
    // Draws into the current framebuffer of `width` by `height` pixels. Without any camera
    // the frame is cleared to the scene's horizon colour.
    void Render(World& world, int width, int height);
    const Stats& stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
