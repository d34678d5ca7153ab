#pragma once
// A server world and client worlds in one process, talking over real loopback ENet.
// Each world has its own session manager on a "Network" object; Pump() steps every world
// on its manual clock until a condition holds (or a bounded number of frames passes),
// waiting a millisecond between frames so that loopback datagrams arrive.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <deque>
#include <vector>

#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/scene/World.h"

class NetTestBed {
public:
    struct Peer {
        std::unique_ptr<World> world;
        NetworkManager* manager = nullptr;
    };

    // `managerType` is the registered component type of the session manager;
    // `setup` runs on each new world before its manager wakes (templates, scenes).
    explicit NetTestBed(std::string managerType = "NetworkManager", std::function<void(World&)> setup = {})
        : managerType_(std::move(managerType)), setup_(std::move(setup)) {}

    ~NetTestBed() {
        for (auto it = clients.rbegin(); it != clients.rend(); ++it) Close(*it);
        Close(server);
    }

    Peer& StartServer(bool host = false, const std::string& scene = "") {
        server = MakePeer(scene);
        server.manager->networkPort = 0;  // any free port
        WorldScope scope(*server.world);
        if (host) server.manager->StartHost();
        else server.manager->StartServer();
        return server;
    }

    Peer& AddClient(const std::string& scene = "") {
        clients.push_back(MakePeer(scene));
        Peer& peer = clients.back();
        peer.manager->networkAddress = "127.0.0.1";
        peer.manager->networkPort = server.manager->ServerPort();
        WorldScope scope(*peer.world);
        peer.manager->StartClient();
        return peer;
    }

    // Steps every world until `done` returns true; false if it never does.
    bool Pump(const std::function<bool()>& done, int maxFrames = 400) {
        for (int frame = 0; frame < maxFrames; ++frame) {
            StepAll();
            if (done && done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done ? done() : true;
    }
    void PumpFrames(int frames) {
        for (int i = 0; i < frames; ++i) {
            StepAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    Peer server;
    std::deque<Peer> clients;  // a deque: references to peers stay valid as clients are added

private:
    Peer MakePeer(const std::string& scene) {
        Peer p;
        p.world = std::make_unique<World>();
        WorldScope scope(*p.world);
        if (setup_) setup_(*p.world);
        if (!scene.empty()) p.world->LoadScene(scene);
        GameObject* object = p.world->CreateObject("Network");
        p.world->DontDestroyOnLoad(object);
        p.manager = static_cast<NetworkManager*>(object->AddComponent(managerType_));
        return p;
    }
    void StepAll() {
        server.world->Advance(0.02f);
        for (auto& c : clients) c.world->Advance(0.02f);
    }
    static void Close(Peer& p) {
        if (!p.world) return;
        WorldScope scope(*p.world);
        p.world.reset();
    }

    std::string managerType_;
    std::function<void(World&)> setup_;
};
