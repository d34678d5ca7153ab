#pragma once
// A private X server for the window tests: Xvfb on a display number it picks itself
// (-displayfd), started once per test program and stopped when the program ends. Tests
// call Ensure() in SetUp and skip when it fails (no Xvfb installed).

#include <string>

class XvfbDisplay {
public:
    // Starts the server on first use and points DISPLAY at it; false with `reason` set when
    // Xvfb is missing or does not come up.
    static bool Ensure(std::string& reason);

    ~XvfbDisplay();

private:
    bool Start(std::string& reason);
    int pid_ = -1;
    std::string display_;
    std::string failure_;
    bool tried_ = false;
};
