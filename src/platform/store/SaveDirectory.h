#pragma once
// Where a device keeps its saves (preferences and progress).

#include <string>

class SaveDirectory {
public:
    // The first of: `commandLineOverride` (the --save-dir value) when not empty, env
    // KORVO_SAVE_DIR, $XDG_DATA_HOME/korvo, $HOME/.local/share/korvo (the home folder from the
    // user database when HOME is unset). Returned absolute, without a trailing '/', and
    // created when missing; a failure to create it is logged and the path still returned, so
    // the store that opens it reports the problem and falls back to memory.
    static std::string Resolve(const std::string& commandLineOverride);
};
