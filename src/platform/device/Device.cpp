/*
 * Queues toasts per world, checks and opens web addresses, and passes on quit requests. A toast
 * enters through ShowToast and gets its start time when CurrentToast first finds it at the front,
 * so the drawing side drives the queue. OpenUrl runs the address through IsAllowedWebAddress
 * before either the installed opener or a spawned system opener sees it. The toast queue belongs
 * to a world, while the opener and the list of child processes are shared by the whole process.
 */
#include "platform/device/Device.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/log/Log.h"
#include "platform/scene/World.h"
#include "platform/ui/Utf8.h"

extern char** environ;

namespace {

// Only the front toast is ever started; those behind it keep a negative shownAt until they reach
// the front.
struct ToastQueue {
    std::deque<Toast> toasts;
};

// An empty function here means that OpenUrl starts the system opener.
Device::UrlOpener& Opener() {
    static Device::UrlOpener opener;
    return opener;
}

// Children of the system opener not yet waited for; reaped whenever another starts.
std::vector<pid_t>& Children() {
    static std::vector<pid_t> children;
    return children;
}

// WNOHANG keeps this from blocking: waitpid gives 0 for a child still running, which stays listed
// for the next call. Children that ended but were never waited for would remain as zombies.
void ReapChildren() {
    std::erase_if(Children(), [](pid_t pid) {
        int status = 0;
        return waitpid(pid, &status, WNOHANG) != 0;  // finished (pid) or gone (-1)
    });
}

// True means only that the process was started; its exit status is not looked at, so a failure
// inside the opener goes unreported.
bool SpawnSystemOpener(const std::string& url) {
    ReapChildren();
    std::string program = "xdg-open";
    // The argument list must end in a null pointer. It points into program and url, which both
    // outlive the spawn call.
    std::vector<char*> argv = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    // posix_spawnp returns the error number itself, so strerror takes rc and not errno.
    if (rc != 0) {
        Log::Warning("Device: cannot start xdg-open: " + std::string(std::strerror(rc)));
        return false;
    }
    Children().push_back(pid);
    return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

// Written as ASCII ranges so that the locale cannot widen the set.
bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Always returns false, so a check can store its reason and fail in one statement. A null reason
// is allowed.
bool Refuse(std::string* reason, std::string text) {
    if (reason) *reason = std::move(text);
    return false;
}

// Takes the part between the scheme and the first '/', '?' or '#', and splits it into host and
// port. Brackets are handled first because an IPv6 host contains colons itself, which would
// otherwise be taken for the start of the port.
bool ValidHost(std::string_view authority, std::string* reason) {
    if (authority.empty()) return Refuse(reason, "it has no host");
    // In "a@b" the host is b and a is login data, so the address could appear to lead somewhere
    // else.
    if (authority.find('@') != std::string_view::npos) return Refuse(reason, "it carries a user name");
    std::string_view host = authority;
    std::string_view port;
    if (host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string_view::npos) return Refuse(reason, "its IPv6 host is not closed");
        for (char c : host.substr(1, close - 1))
            if (!IsHex(c) && c != ':' && c != '.') return Refuse(reason, "its IPv6 host holds a bad character");
        // The closing bracket directly after the opening one means "[]".
        if (close == 1) return Refuse(reason, "its IPv6 host is empty");
        std::string_view rest = host.substr(close + 1);
        host = host.substr(0, close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return Refuse(reason, "its host is followed by something other than a port");
            port = rest.substr(1);
            if (port.empty()) return Refuse(reason, "its port is empty");
        }
    } else {
        // The split is at the first colon, so in "h:1:2" the port becomes "1:2" and fails the
        // digit test below.
        if (const size_t colon = host.find(':'); colon != std::string_view::npos) {
            port = host.substr(colon + 1);
            host = host.substr(0, colon);
            if (port.empty()) return Refuse(reason, "its port is empty");
        }
        if (host.empty()) return Refuse(reason, "it has no host");
        for (char c : host)
            if (!IsAlnum(c) && c != '-' && c != '.') return Refuse(reason, "its host holds a bad character");
        if (host.front() == '-' || host.front() == '.') return Refuse(reason, "its host starts with a bad character");
    }
    if (!port.empty()) {
        // At most five digits reach std::stoi, so its largest input is 99999 and it cannot throw;
        // the range test then refuses anything above 65535.
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return Refuse(reason, "its port is not a number");
        const int n = std::stoi(std::string(port));
        if (n < 1 || n > 65535) return Refuse(reason, "its port is out of range");
    }
    return true;
}

}  // namespace

// ---- Toasts ----

void Device::ShowToast(std::string_view text, float seconds) {
    World* world = World::CurrentOrNull();
    if (!world) return;
    Toast t;
    // The limit passed is 512 / 4 = 128, as a UTF-8 code point takes up to four bytes.
    t.text = std::string(Utf8::Prefix(Utf8::Sanitize(text, true), kMaxToastBytes / 4));
    // NaN, infinite, zero and negative times become 2 seconds; a request for 45 is cut to 30.
    t.duration = std::isfinite(seconds) && seconds > 0 ? std::min(seconds, 30.0f) : kShortToast;
    auto& queue = world->Statics<ToastQueue>().toasts;
    if (queue.size() >= kMaxQueuedToasts) {
        // Keep the one on screen; drop the oldest waiting one.
        auto waiting = std::find_if(queue.begin(), queue.end(), [](const Toast& q) { return q.shownAt < 0; });
        // The front goes only when no toast is waiting, so erase never receives end() and the
        // queue stays within its limit.
        queue.erase(waiting != queue.end() ? waiting : queue.begin());
    }
    queue.push_back(std::move(t));
}

// A toast's time runs from the first call that finds it in front, not from when it was queued:
// shown at 10.0 for 2 seconds, it leaves at the first call from 12.0 on. Use the returned pointer
// at once, since a later ShowToast or CurrentToast may remove that toast.
const Toast* Device::CurrentToast(World& world) {
    auto& queue = world.Statics<ToastQueue>().toasts;
    const double now = world.time();
    // A toast with a negative shownAt stops the loop, so none is dropped before it has been shown.
    while (!queue.empty() && queue.front().shownAt >= 0 && now >= queue.front().shownAt + queue.front().duration)
        queue.pop_front();
    if (queue.empty()) return nullptr;
    if (queue.front().shownAt < 0) queue.front().shownAt = now;
    return &queue.front();
}

size_t Device::QueuedToasts(World& world) { return world.Statics<ToastQueue>().toasts.size(); }

// ---- Web addresses ----

bool Device::IsAllowedWebAddress(std::string_view url, std::string* reason) {
    if (url.empty()) return Refuse(reason, "it is empty");
    if (url.size() > kMaxUrlLength) return Refuse(reason, "it is longer than " + std::to_string(kMaxUrlLength) + " characters");
    size_t schemeLength = 0;
    if (StartsWithNoCase(url, "https://")) schemeLength = 8;
    else if (StartsWithNoCase(url, "http://")) schemeLength = 7;
    else return Refuse(reason, "only http and https addresses are opened");
    // Letters, digits and the URL punctuation that no shell or opener treats specially.
    constexpr std::string_view kAllowedPunctuation = "-._~:/?#[]@&+,=%";
    // Runs over the whole address, path and query included; ValidHost then applies a narrower set
    // to the host.
    for (size_t i = 0; i < url.size(); ++i) {
        const char c = url[i];
        if (IsAlnum(c)) continue;
        if (kAllowedPunctuation.find(c) == std::string_view::npos) {
            const auto u = static_cast<unsigned char>(c);
            // These characters are described in words, as the reason ends up in the log; printable
            // ones are quoted.
            if (u <= 0x20 || u >= 0x7f) return Refuse(reason, "it holds a space, control or non-ASCII character");
            return Refuse(reason, std::string("it holds the character '") + c + "'");
        }
        // The bounds test comes first so that url[i + 1] and url[i + 2] exist; an address ending
        // in "%4" is refused here.
        if (c == '%' && (i + 2 >= url.size() || !IsHex(url[i + 1]) || !IsHex(url[i + 2])))
            return Refuse(reason, "it holds a '%' that is not followed by two hexadecimal digits");
    }
    const std::string_view rest = url.substr(schemeLength);
    // With no path, query or fragment, end is npos and substr takes everything that is left.
    const size_t end = rest.find_first_of("/?#");
    return ValidHost(rest.substr(0, end), reason);
}

void Device::SetUrlOpener(UrlOpener opener) { Opener() = std::move(opener); }

bool Device::OpenUrl(std::string_view url) {
    std::string reason;
    if (!IsAllowedWebAddress(url, &reason)) {
        // The address may hold anything: show a cleaned, shortened copy.
        Log::Warning("Device: refusing to open '" + std::string(Utf8::Prefix(Utf8::Sanitize(url), 120)) + "': " + reason);
        return false;
    }
    // The openers need a std::string, whose c_str() ends in a null, which a string_view does not
    // promise.
    const std::string address(url);
    Log::Info("Device: opening " + address);
    // An installed opener gets only addresses that passed the check, and its result becomes
    // OpenUrl's.
    if (const UrlOpener& opener = Opener()) return opener(address);
    return SpawnSystemOpener(address);
}

void Device::Quit() {
    // Without a current world the request is dropped silently.
    if (World* world = World::CurrentOrNull()) {
        Log::Info("Device: quit requested");
        world->RequestQuit();
    }
}
