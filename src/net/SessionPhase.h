#pragma once
// The states of a session, with one owner: GameNetwork keeps the phase of the session and
// reads each connection's state from the session layer and the match. A command that needs a
// phase declares it next to its class (InPhases(NetCommand(...), PhaseBits(...))), and the
// dispatcher refuses it in any other phase before its body runs.
//
// Session phases (the server's; a client follows the server's scene changes):
//
//     Lobby ──StartServerGame: everyone ready, 1 s countdown, begin message──▶ Loading
//       ▲                                                                        │ play scene
//       │                                                                        ▼ loaded: rules,
//       └──────────── EndMatch (the one way back) ◀── AfterMatch ◀── InMatch ◀── characters
//                      dedicated: disconnect all,      the rules report      spawned
//                      new lobby; host: lobby scene    the battle ended
//
// Connection states (one connection, as the server sees it):
//
//     Connected ──scene sent──▶ LoadingScene ──ready──▶ Ready ──owns a living character──▶ Playing
//                                    ▲                    │                                  │ dies
//                                    └── scene change ────┴──────── Spectating ◀────────────┘
//                                                                  (respawn where the rules allow: Playing)

#include <cstdint>
#include <initializer_list>

enum class SessionPhase : std::uint8_t {
    Lobby,       // lobby players gather, set their names and get ready
    Loading,     // the countdown has ended; every peer is changing to the play scene
    InMatch,     // the play scene runs with its match rules; connectors claim or request characters
    AfterMatch,  // the rules named the end; nothing new starts until EndMatch
};

enum class ConnectionState : std::uint8_t {
    Connected,     // transport connection open, no scene confirmed yet
    LoadingScene,  // told to load the server's scene, not ready yet
    Ready,         // has the server's scene loaded; no character of its own
    Playing,       // owns a living character
    Spectating,    // its character is dead
};

const char* SessionPhaseName(SessionPhase phase);
const char* ConnectionStateName(ConnectionState state);

constexpr std::uint32_t PhaseBit(SessionPhase phase) { return 1u << static_cast<unsigned>(phase); }
constexpr std::uint32_t PhaseBits(std::initializer_list<SessionPhase> phases) {
    std::uint32_t bits = 0;
    for (SessionPhase p : phases) bits |= PhaseBit(p);
    return bits;
}
