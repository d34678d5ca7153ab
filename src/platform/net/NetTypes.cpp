/*
 * Maps a disconnect reason to a fixed English text; a value that matches no enumerator falls past
 * the switch and also reads "error".
 */
#include "platform/net/NetTypes.h"

const char* DisconnectReasonName(DisconnectReason reason) {
    switch (reason) {
        case DisconnectReason::Normal: return "normal";
        case DisconnectReason::Timeout: return "time-out";
        case DisconnectReason::Kicked: return "kicked";
        case DisconnectReason::Error: return "error";
        case DisconnectReason::ServerFull: return "server full";
        case DisconnectReason::AddressFull: return "too many from this address";
    }
    return "error";
}
