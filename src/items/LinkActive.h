#pragma once
// A pickup that opens a web page on the picking player's own device. The server sends only
// a targeted call; the client opens the link of its own copy of the catalogue entry, so no
// address ever travels over the network. Only https addresses are opened, through the
// device bridge, and never on a dedicated (headless) server.

#include <string>

#include "items/ItemData.h"

class LinkActive : public ItemData {
public:
    std::string Link = "https://korvo.game/";

    void Pickup(GameObject* character) override;
    // Client of the picking player: opens the link of catalogue entry `itemIndex`.
    void TargetOpenLink(int itemIndex);
    // Whether `url` may be opened: https only and accepted by the device bridge.
    static bool IsOpenable(const std::string& url);
};
