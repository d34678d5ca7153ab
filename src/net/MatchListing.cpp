#include "net/MatchListing.h"

#include "net/GameNetwork.h"
#include "platform/log/Log.h"
#include "platform/net/MatchmakerClient.h"

MatchListing::MatchListing(const std::string& url)
    : client_(std::make_unique<MatchmakerClient>(MatchmakerClientSettings(url))) {
    client_->SetEventHandler([this](const MatchmakerEvent& e) {
        if (e.kind == MatchmakerRequestKind::Create) {
            Log::Info(std::string("On Match created!! ") + (e.success ? "True" : "False") +
                      (e.success ? "" : " (" + e.error + ")"));
            if (!e.success) return;
            matchId_ = e.matchId;
            hostToken_ = e.hostToken;
            if (GameNetwork* network = GameNetwork::Instance()) {
                network->currentMatchID = e.matchId;
                // Players who join the listed match come in through the relay.
                if (e.relayAddress.port != 0) network->HostThroughRelay(e.relayAddress, e.matchId, e.hostToken);
                else Log::Warning("The matchmaker named no relay; players reach this host by its address only");
            }
        } else if (e.kind == MatchmakerRequestKind::Heartbeat && !e.success) {
            Log::Warning("Matchmaker heartbeat failed: " + e.error);
        }
    });
}

MatchListing::~MatchListing() { DestroyNow(); }

void MatchListing::Create(const std::string& name, int size, const std::string& password, double now) {
    if (destroyAt_ >= 0.0) DestroyNow();  // the last match goes before the next is listed
    client_->CreateMatch(name, size, true, password);
    heartbeatTmp_ = now;
}

void MatchListing::Poll(double now) {
    client_->Poll();
    if (destroyAt_ >= 0.0 && now >= destroyAt_) DestroyNow();
    if (Listed() && destroyAt_ < 0.0 && now >= heartbeatTmp_ + HeartbeatInterval) {
        heartbeatTmp_ = now;
        client_->Heartbeat(matchId_, hostToken_);
    }
}

void MatchListing::DestroySoon(double now) {
    if (Listed()) destroyAt_ = now + kDestroyDelay;
}

void MatchListing::DestroyNow() {
    destroyAt_ = -1.0;
    if (!Listed()) return;
    client_->DestroyMatch(matchId_, hostToken_);
    matchId_.clear();
    hostToken_.clear();
}
