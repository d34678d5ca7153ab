/*
 * Gives short names for phases and connection states; the switches have no default, so a compiler
 * can warn about an unnamed new value, and a value outside the enum gets the first state's name.
 */
#include "net/SessionPhase.h"

const char* SessionPhaseName(SessionPhase phase) {
    switch (phase) {
        case SessionPhase::Lobby: return "lobby";
        case SessionPhase::Loading: return "loading";
        case SessionPhase::InMatch: return "in match";
        case SessionPhase::AfterMatch: return "after the match";
    }
    return "lobby";
}

const char* ConnectionStateName(ConnectionState state) {
    switch (state) {
        case ConnectionState::Connected: return "connected";
        case ConnectionState::LoadingScene: return "loading a scene";
        case ConnectionState::Ready: return "ready";
        case ConnectionState::Playing: return "playing";
        case ConnectionState::Spectating: return "spectating";
    }
    return "connected";
}
