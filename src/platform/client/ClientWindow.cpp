/*
 * Acquires three resources in a fixed order: SDL's video subsystem, the window, then a GL context
 * that Open makes current on the calling thread. A failed step in Open logs, gives back what was
 * already acquired and returns false. The remaining calls work on the open window and do nothing
 * while there is none.
 */
#include "platform/client/ClientWindow.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>

#include "platform/log/Log.h"

ClientWindow::~ClientWindow() { Close(); }

bool ClientWindow::Open(const WindowSettings& settings) {
    // The handles are overwritten below, so a window that is still open must be released first.
    Close();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log::Error(std::string("ClientWindow: cannot start SDL video: ") + SDL_GetError());
        return false;
    }
    videoStarted_ = true;
    // SDL reads these attributes when it creates the window and the context, so they have to be
    // set before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Keeps the request usable: a size of 0 x 720 opens as 64 x 720.
    const int width = std::clamp(settings.width, 64, 16384), height = std::clamp(settings.height, 64, 16384);
    window_ = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window_) {
        Log::Error(std::string("ClientWindow: cannot create the window: ") + SDL_GetError());
        Close();
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        Log::Error(std::string("ClientWindow: cannot create an OpenGL 3.3 core context: ") + SDL_GetError());
        Close();
        return false;
    }
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
    // epoxy asks the current context, so this must follow SDL_GL_MakeCurrent. It reports 3.3 as
    // 33, hence the division and remainder by 10 in the message.
    if (epoxy_gl_version() < 33) {
        Log::Error("ClientWindow: OpenGL 3.3 is needed; the driver offers " + std::to_string(epoxy_gl_version() / 10) +
                   "." + std::to_string(epoxy_gl_version() % 10));
        Close();
        return false;
    }
    // Frame pacing is ClientApp's; vsync only keeps a fast machine from tearing.
    if (SDL_GL_SetSwapInterval(settings.vsync ? 1 : 0) != 0) SDL_GL_SetSwapInterval(0);
    Log::Info(std::string("ClientWindow: OpenGL ") + reinterpret_cast<const char*>(glGetString(GL_VERSION)) + " on " +
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    return true;
}

// Releases in the reverse order of Open, because the context belongs to the window and the window
// to the video subsystem. Clearing each handle makes a second call, or one after a partial Open,
// harmless.
void ClientWindow::Close() {
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoStarted_ = false;
}

void ClientWindow::DrawableSize(int& width, int& height) const {
    width = height = 0;
    if (window_) SDL_GL_GetDrawableSize(window_, &width, &height);
}

void ClientWindow::SetFullscreen(bool fullscreen) {
    if (window_) SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void ClientWindow::Swap() {
    if (window_) SDL_GL_SwapWindow(window_);
}
