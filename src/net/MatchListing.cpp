/*
 * Drives one match listing from the times its caller passes in. Create and DestroySoon record what
 * the host wants in wanted_, while the handler set in the constructor records what the service
 * answered, with a non-empty matchId_ meaning listed. Poll brings the two together: it collects
 * answers, then carries out a due delete, a due retry or a due heartbeat. It must be called
 * regularly, since retries and delayed deletes happen nowhere else.
 */
#include "net/MatchListing.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "net/GameNetwork.h"
#include "platform/log/Log.h"
#include "platform/net/MatchmakerClient.h"

MatchListing::MatchListing(const std::string& url)
    : client_(std::make_unique<MatchmakerClient>(MatchmakerClientSettings(url))) {
    client_->SetEventHandler([this](const MatchmakerEvent& e) {
        if (e.kind == MatchmakerRequestKind::Create) {
            creating_ = false;
            Log::Info(std::string("On Match created!! ") + (e.success ? "True" : "False") +
                      (e.success ? "" : " (" + e.error + ")"));
            if (!e.success) {
                if (wanted_) ScheduleRetry("the create failed");
                return;
            }
            matchId_ = e.matchId;
            hostToken_ = e.hostToken;
            backoff_ = 0.0;
            // An unanswered create has no id to delete by, so a match given up in the meantime can
            // be removed only here, once its id and token are stored.
            if (!wanted_) {  // taken off while the create was on its way
                DestroyNow();
                return;
            }
            heartbeatTmp_ = now_;
            if (GameNetwork* network = GameNetwork::Instance()) {
                network->currentMatchID = e.matchId;
                // Players who join the listed match come in through the relay.
                if (e.relayAddress.port != 0) network->HostThroughRelay(e.relayAddress, e.matchId, e.hostToken);
                else Log::Warning("The matchmaker named no relay; players reach this host by its address only");
            }
        } else if (e.kind == MatchmakerRequestKind::Heartbeat && !e.success) {
            Log::Warning("Matchmaker heartbeat failed: " + e.error);
            // The service no longer knows the match: it is listed anew.
            if (e.status == 404 && wanted_ && Listed()) {
                // Clearing the id makes Listed() false; otherwise Poll would keep sending
                // heartbeats and skip the retry.
                matchId_.clear();
                hostToken_.clear();
                ScheduleRetry("the matchmaker no longer lists the match");
            }
        }
    });
}

MatchListing::~MatchListing() {
    // Must come before the loop below, so that a late create answer is deleted instead of kept.
    wanted_ = false;
    DestroyNow();
    // The client's worker drops what is still queued when it stops: wait a moment for the
    // delete (and a create in flight, which the handler then takes off) to be answered.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(std::max(0.0f, DestroyWait) * 1000.0f));
    while (client_->Outstanding() > 0 && std::chrono::steady_clock::now() < deadline) {
        client_->Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void MatchListing::Create(const std::string& name, int size, const std::string& password, double now) {
    if (destroyAt_ >= 0.0 || Listed()) DestroyNow();  // the last match goes before the next is listed
    name_ = name;
    size_ = size;
    password_ = password;
    wanted_ = true;
    backoff_ = 0.0;
    SendCreate(now);
}

void MatchListing::SendCreate(double now) {
    now_ = now;
    retryAt_ = -1.0;
    creating_ = true;
    client_->CreateMatch(name_, size_, true, password_);
    heartbeatTmp_ = now;
}

void MatchListing::ScheduleRetry(const std::string& why) {
    // With the default limits the waits run 1, 2, 4, 8, 16 and then 30 seconds, because 32 is
    // capped. An accepted create or a new Create call resets backoff_ to 0, which starts the row
    // again.
    backoff_ = backoff_ <= 0.0 ? RetryDelay : std::min<double>(backoff_ * 2.0, MaxRetryDelay);
    retryAt_ = now_ + backoff_;
    Log::Warning("Listing the match again in " + std::to_string(static_cast<int>(backoff_ + 0.5)) + " s: " + why);
}

void MatchListing::Poll(double now) {
    now_ = now;
    client_->Poll();
    // Runs before the heartbeat check, so a match whose delete has just gone out gets no further
    // heartbeat.
    if (destroyAt_ >= 0.0 && now >= destroyAt_) DestroyNow();
    if (wanted_ && !creating_ && !Listed() && retryAt_ >= 0.0 && now >= retryAt_) SendCreate(now);
    if (Listed() && destroyAt_ < 0.0 && now >= heartbeatTmp_ + HeartbeatInterval) {
        heartbeatTmp_ = now;
        client_->Heartbeat(matchId_, hostToken_);
    }
}

void MatchListing::DestroySoon(double now) {
    wanted_ = false;
    retryAt_ = -1.0;
    // With no id yet there is nothing to schedule; wanted_ being false makes the handler delete
    // the match when its create is answered.
    if (Listed()) destroyAt_ = now + kDestroyDelay;
}

void MatchListing::DestroyNow() {
    destroyAt_ = -1.0;
    if (!Listed()) return;
    client_->DestroyMatch(matchId_, hostToken_);
    matchId_.clear();
    hostToken_.clear();
}
