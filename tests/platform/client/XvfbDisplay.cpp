/*
 * Spawns an Xvfb server with a pipe on which it reports its display number, then puts that number
 * into DISPLAY for this process. Ensure() runs Start() once on a static object and hands the
 * remembered result to later callers, so a test has to call it before it connects to X. The
 * static's destructor ends the server at program exit.
 */
#include "XvfbDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

extern char** environ;

namespace {

std::string FindXvfb() {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        std::string path = std::string(dir) + "/Xvfb";
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

}  // namespace

bool XvfbDisplay::Ensure(std::string& reason) {
    static XvfbDisplay display;
    if (!display.tried_) {
        // Set before Start() so that a failure is remembered too: later calls get the same reason
        // without another spawn or wait.
        display.tried_ = true;
        if (!display.Start(display.failure_)) display.display_.clear();
    }
    reason = display.failure_;
    return !display.display_.empty();
}

bool XvfbDisplay::Start(std::string& reason) {
    const std::string xvfb = FindXvfb();
    if (xvfb.empty()) {
        reason = "Xvfb is not installed (apt-get install xvfb)";
        return false;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        reason = "no pipe for Xvfb";
        return false;
    }
    // The child keeps only the write end, as the descriptor it reports its display on.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {xvfb, "-displayfd", fd, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    // The pointers refer into args, so args must stay unchanged until posix_spawn has returned.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, xvfb.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy closed, a server that dies early gives end of file on the read
    // instead of a full poll timeout.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        reason = "Xvfb does not start";
        return false;
    }
    // Stored before the display is known, so the destructor also stops a server that never reports
    // one.
    pid_ = pid;
    // It writes its display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The 10 s limit applies to each poll, as the number may arrive in pieces.
    while (number.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
        char buffer[16];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        reason = "Xvfb did not report a display";
        return false;
    }
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    return true;
}

XvfbDisplay::~XvfbDisplay() {
    // Without a spawned server pid_ is -1, and kill(-1) would signal every process this one is
    // permitted to signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}
