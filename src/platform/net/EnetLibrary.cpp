/*
 * Starts ENet on the first call and registers its shutdown for process exit; a failed start is not
 * retried.
 */
#include "platform/net/EnetLibrary.h"

#include <cstdlib>

#include <enet/enet.h>

#include "platform/log/Log.h"

void EnetLibrary::Initialize() {
    static const bool initialized = [] {
        if (enet_initialize() != 0) {
            Log::Error("ENet failed to initialize");
            return false;
        }
        std::atexit(enet_deinitialize);
        return true;
    }();
    (void)initialized;
}
