#pragma once
// The bridge to the device: short toast messages (queued, shown one after another for a
// few seconds each, drawn by the interface), opening a web address in the system browser,
// and quitting.
//
// OpenUrl accepts only http and https addresses made of a conservative character set, so
// that nothing a shell or the system opener could interpret gets through, and starts the
// opener (xdg-open) directly with the address as its one argument, never through a shell.
// Anything else is refused with a logged warning.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class World;

struct Toast {
    std::string text;
    float duration = 2.0f;
    double shownAt = -1.0;  // world time it was first drawn; -1 while waiting
};

class Device {
public:
    static constexpr float kShortToast = 2.0f;
    static constexpr float kLongToast = 3.5f;
    static constexpr size_t kMaxQueuedToasts = 8;
    static constexpr size_t kMaxToastBytes = 512;
    static constexpr size_t kMaxUrlLength = 2048;

    // Queues a toast in the current world (the oldest waiting one goes when the queue is full).
    static void ShowToast(std::string_view text, float seconds = kShortToast);
    // The toast to show now in `world`, or null; expired toasts leave the queue here.
    static const Toast* CurrentToast(World& world);
    static size_t QueuedToasts(World& world);

    // Opens `url` in the system browser; false (logged) when it is refused or cannot start.
    static bool OpenUrl(std::string_view url);
    // Whether OpenUrl would accept `url`; the reason when not.
    static bool IsAllowedWebAddress(std::string_view url, std::string* reason = nullptr);
    // Replaces the system opener (tests, other platforms); an empty function restores it.
    using UrlOpener = std::function<bool(const std::string& url)>;
    static void SetUrlOpener(UrlOpener opener);

    // Asks the current world to quit at the end of its frame.
    static void Quit();
};
