#pragma once
// The game window: an SDL2 window with an OpenGL 3.3 core context (functions through epoxy).
// Resizable; full screen uses the desktop's resolution.

#include <string>

struct SDL_Window;

struct WindowSettings {
    std::string title = "Korvo";
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
};

class ClientWindow {
public:
    ClientWindow() = default;
    ~ClientWindow();
    ClientWindow(const ClientWindow&) = delete;
    ClientWindow& operator=(const ClientWindow&) = delete;

    // False (logged) when SDL's video, the window or a GL 3.3 core context is unavailable.
    bool Open(const WindowSettings& settings);
    void Close();
    bool IsOpen() const { return window_ != nullptr; }

    SDL_Window* window() const { return window_; }
    void* glContext() const { return context_; }
    // The size of the GL drawable in pixels (differs from the window size on high-DPI screens).
    void DrawableSize(int& width, int& height) const;
    void SetFullscreen(bool fullscreen);
    void Swap();

private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool videoStarted_ = false;
};
