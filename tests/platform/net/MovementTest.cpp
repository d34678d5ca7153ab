// The compact encoding of movement: quantized values within half a step of what was set,
// their declared ranges enforced on the wire, the bit codes, and movement snapshots over
// loopback that stay exact through lost datagrams while exact fields keep their values.

#include <random>

#include <gtest/gtest.h>

#include "SessionTestTypes.h"
#include "platform/net/MovementReceiver.h"
#include "platform/net/MovementRecord.h"
#include "platform/net/MovementSender.h"
#include "platform/net/NetBits.h"
#include "platform/net/NetMessageType.h"
#include "platform/net/NetReader.h"
#include "platform/net/NetTransport.h"
#include "platform/net/NetWriter.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/scene/TemplateLibrary.h"
#include "support/NetTestBed.h"

namespace {

using Position = QuantizedVector3<-1000, 1000, std::centi>;
using Heading = QuantizedAngle<std::ratio<1, 2>>;

TEST(Quantized, ValuesAreWithinHalfAStepAndClampedToTheirRange) {
    std::mt19937 random(3);
    // Stays inside the declared -1000 to 1000, so clamping cannot add to the rounding error
    // measured here.
    std::uniform_real_distribution<float> any(-999.0f, 999.0f);
    for (int i = 0; i < 2000; ++i) {
        const Vector3 v(any(random), any(random), any(random));
        const Position q(v);
        // A step is 0.01, so rounding to the nearest is off by at most 0.005; the extra 1e-4
        // allows for float precision near 999.
        for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(q.value[c] - v[c]), 0.005f + 1e-4f) << v[c];
        Position copy;
        // Rebuilds the value from its step numbers alone, as a peer does from the wire. The result
        // must be exactly equal, not just close.
        for (int c = 0; c < 3; ++c) copy.SetIndex(c, q.Index(c));
        EXPECT_EQ(copy.value, q.value) << "the same number on every peer";
    }
    struct Case {
        float in, out;
    };
    // Positions clamp at the ends of the range: 2500 becomes 1000. -0.004 is less than half a step
    // from zero and rounds to it.
    for (Case k : {Case{1.0f, 1.0f}, Case{-0.004f, 0.0f}, Case{2500.0f, 1000.0f}, Case{-1e9f, -1000.0f}}) {
        EXPECT_FLOAT_EQ(Position(Vector3(k.in)).value.x, k.out) << k.in;
    }
    // Angles wrap instead of clamping. 725.2 - 720 = 5.2, whose nearest half degree is 5. 359.9
    // rounds up to 360, which must come out as 0.
    for (Case k : {Case{-10.0f, 350.0f}, Case{725.2f, 5.0f}, Case{359.9f, 0.0f}, Case{90.0f, 90.0f}}) {
        EXPECT_FLOAT_EQ(Heading(k.in).value, k.out) << k.in;
    }
    // 2000 / 0.01 = 200000 steps need 18 bits, since 17 bits reach only 131071.
    EXPECT_EQ(Position::Bits(), 18) << "200000 steps";
    // Half-degree steps give 720 headings, numbered 0 to 719; Steps() is the highest number, not
    // the count.
    EXPECT_EQ(Heading::Steps(), 719u);
}

TEST(Quantized, AReaderRefusesAStepOutsideTheDeclaredRange) {
    NetWriter w;
    // 720 is the first number past the end and would mean 360 degrees, a second spelling of 0.
    w.WriteVarU32(Heading::Steps() + 1);
    NetReader r(w.Data());
    Heading h;
    NetRead(r, h, NetLimits{}, "heading");
    ASSERT_TRUE(r.Failed());
    EXPECT_EQ(r.Error(), "value 720 outside the declared range angle/1/2 (heading)");
}

TEST(NetBits, ExpGolombCodesRoundTripAndTruncationFails) {
    std::mt19937 random(9);
    NetBitWriter w;
    std::vector<std::pair<std::uint32_t, int>> written;
    for (int i = 0; i < 500; ++i) {
        // Covers 0 to 9, then the largest 32-bit value, then random numbers shifted right by 0 to
        // 31 bits, so that short and long codes are both common.
        const std::uint32_t v = i < 10 ? static_cast<std::uint32_t>(i) : (i == 10 ? 0xffffffffu : random() >> (random() % 32));
        const int k = i % 4;
        w.PutExpGolomb(v, k);
        written.emplace_back(v, k);
    }
    NetBitReader r(w.Bytes());
    // Codes have no fixed width, so each must be read with the k it was written with; one wrong
    // read would shift all that follow, hence the ASSERT.
    for (auto [v, k] : written) ASSERT_EQ(r.GetExpGolomb(k, "value"), v);
    r.ExpectEnd("codes");
    EXPECT_FALSE(r.Failed()) << r.Error();
    NetBitReader cut(w.Bytes().first(w.Bytes().size() / 2));
    // Reads on past the cut and ignores the values: the reader has to survive this and remember
    // that it failed.
    for (auto [v, k] : written) cut.GetExpGolomb(k, "value");
    EXPECT_TRUE(cut.Failed());
    const std::uint8_t zeros[8] = {};
    NetBitReader tooLong(zeros);
    tooLong.GetExpGolomb(0, "value");
    EXPECT_TRUE(tooLong.Failed()) << "a prefix longer than 32 bits";
}

void AddTemplates(World& world) {
    world.Templates().Add("net/Mover", R"({"name": "Mover", "components": [{"type": "NetworkIdentity"}, {"type": "Mover"}]})");
}

// Runs a server and a client over loopback and throws away a chosen share of the movement
// snapshots. Tests call Start, then Spawn, wait until the client has its copies, and then move the
// server's objects with Walk. The fixed seed keeps the sequence of random draws the same from run
// to run.
class Movement : public ::testing::Test {
protected:
    NetTestBed bed{"NetworkManager", AddTemplates};
    std::mt19937 random{42};
    float loss = 0.0f;  // of movement snapshots
    int snapshots = 0, dropped = 0;
    std::size_t snapshotBytes = 0;

    NetTestBed::Peer& Start() {
        bed.StartServer();
        // The first byte of a message is its type; anything but a movement snapshot passes
        // untouched. Returning false drops the message.
        bed.server.manager->SetSendFilter([this](ConnectionId, NetChannel channel, std::span<const std::uint8_t> m) {
            if (m.empty() || m[0] != static_cast<std::uint8_t>(NetMessageType::MovementSnapshot)) return true;
            EXPECT_EQ(channel, NetChannel::Unreliable);
            // Counted before the draw, so snapshots and snapshotBytes include the dropped ones.
            ++snapshots;
            snapshotBytes += m.size();
            if (std::uniform_real_distribution<float>(0, 1)(random) < loss) {
                ++dropped;
                return false;
            }
            return true;
        });
        auto& c = bed.AddClient();
        c.manager->spawnPrefabs = {{"net/Mover"}};
        // The emptiness check must come first, as back() on an empty list is undefined.
        EXPECT_TRUE(bed.Pump([&] { return !bed.server.manager->Connections().empty() &&
                                          bed.server.manager->IsReady(bed.server.manager->Connections().back()); }));
        return c;
    }
    // Places the movers 3 m apart, setting each position before Spawn. movers must not end up
    // empty, because its first element is returned.
    Mover* Spawn(std::vector<Mover*>& movers, int count) {
        WorldScope scope(*bed.server.world);
        for (int i = 0; i < count; ++i) {
            GameObject* o = bed.server.world->Instantiate("net/Mover");
            auto* m = o->GetComponent<Mover>();
            m->Position = Vector3(static_cast<float>(i) * 3.0f, 0, 0);
            bed.server.manager->Spawn(o);
            movers.push_back(m);
        }
        return movers.front();
    }
    // Null until the client has spawned its copy, so callers wait for that or test the result.
    static Mover* CopyOf(NetTestBed::Peer& peer, const Mover* m) {
        NetworkIdentity* identity = peer.manager->FindIdentity(m->netId());
        return identity ? identity->GetComponent<Mover>() : nullptr;
    }
    // Every mover walks 4 m/s along x, turning; the copies never stray from their path.
    void Walk(NetTestBed::Peer& client, std::vector<Mover*>& movers, int frames, bool check = true) {
        for (int frame = 0; frame < frames; ++frame) {
            {
                WorldScope scope(*bed.server.world);
                for (Mover* m : movers) {
                    m->Position = m->Position.Get() + Vector3(0.08f, 0.001f, -0.02f);
                    m->Heading = m->Heading.Get() + 7.0f;  // wraps round every 50 frames
                }
            }
            bed.PumpFrames(1);
            if (!check) continue;
            for (Mover* m : movers)
                if (Mover* copy = CopyOf(client, m)) {
                    // x grows by 0.08 each frame, so the 8 m allowed below is 100 frames of delay.
                    // The copy may lag but never lead.
                    const float behind = m->Position.Get().x - copy->Position.Get().x;
                    ASSERT_GE(behind, -0.01f) << "ahead of the server: a corrupt delta";
                    ASSERT_LT(behind, 8.0f) << "far behind: updates stopped";
                    // z falls 0.02 for every 0.08 of x, a slope of -0.25. A copy 0.8 m behind in x
                    // should therefore be 0.2 higher in z, and the check removes that share before
                    // comparing.
                    ASSERT_LT(std::abs(copy->Position.Get().z - (copy->Position.Get().x - m->Position.Get().x) * -0.25f -
                                       m->Position.Get().z), 0.05f)
                        << "off the path";
                }
        }
    }
};

TEST_F(Movement, SnapshotsSurviveLostDatagramsAndEndExactlyOnTheServersValues) {
    auto& client = Start();
    std::vector<Mover*> movers;
    Spawn(movers, 5);
    ASSERT_TRUE(bed.Pump([&] { return CopyOf(client, movers.back()) != nullptr; }));
    {
        WorldScope scope(*bed.server.world);
        movers[0]->Exact = 0.1f + 1e-7f;  // an exact field keeps every bit
    }
    loss = 0.5f;
    Walk(client, movers, 150);
    EXPECT_GT(dropped, 5);
    // With the loss gone and the movers standing still, the last values get through, and both ends
    // must then hold exactly the same quantized numbers.
    loss = 0.0f;
    bed.PumpFrames(30);
    for (Mover* m : movers) {
        Mover* copy = CopyOf(client, m);
        EXPECT_EQ(copy->Position.Get(), m->Position.Get());
        EXPECT_EQ(copy->Heading.Get(), m->Heading.Get());
    }
    EXPECT_EQ(CopyOf(client, movers[0])->Exact.Get(), 0.1f + 1e-7f);
    // Averages over the five movers; the snapshot's own header is spread over them too.
    const double perObject = static_cast<double>(snapshotBytes) / (snapshots * 5.0);
    EXPECT_LT(perObject, 8.0) << "bytes per object per snapshot";
}

TEST_F(Movement, AClientThatAcknowledgesNothingForLongGetsAFullSnapshot) {
    auto& client = Start();
    std::vector<Mover*> movers;
    Spawn(movers, 2);
    ASSERT_TRUE(bed.Pump([&] { return CopyOf(client, movers.back()) != nullptr; }));
    Walk(client, movers, 20);
    loss = 1.0f;  // everything lost for longer than the server keeps what it sent
    // Path checks are off because the copies stand still: 250 frames carry the movers 20 m, far
    // past the 8 m that Walk allows.
    Walk(client, movers, 250, false);
    // Makes sure the outage outlasted the history, so the last acknowledged snapshot can no longer
    // serve as a base.
    EXPECT_GT(dropped, static_cast<int>(kMovementHistory));
    loss = 0.0f;
    bed.PumpFrames(30);
    for (Mover* m : movers) EXPECT_EQ(CopyOf(client, m)->Position.Get(), m->Position.Get());
}

// The two ends of one client's stream, in one world: the server's movers and the client's
// copies of them. Object 2's spawn reaches the client late; later it leaves and comes back.
TEST_F(Movement, AnObjectWhoseSpawnIsLateHoldsBackOnlyItselfAndTheBasesStayInStep) {
    bed.StartServer();
    WorldScope scope(*bed.server.world);
    std::vector<Mover*> server, client;
    // Six movers share one world: the first three act as the server's, the others as the client's
    // copies. Ids run from 1, so id n is at index n - 1 in both lists.
    for (int i = 0; i < 6; ++i) (i < 3 ? server : client).push_back(bed.server.world->Instantiate("net/Mover")->GetComponent<Mover>());
    auto fieldsOf = [](Mover* m) { return &m->GetComponent<NetworkIdentity>()->MovementFields(); };
    std::vector<NetworkId> listed{1, 3};  // what the server sends this client
    bool clientHas2 = false;
    MovementSender sender;
    MovementReceiver receiver;
    // Plays one frame of the stream without a network: moves the listed objects, writes a
    // snapshot, reads it into the copies and returns the acknowledgement at once.
    auto step = [&](int frame) {
        std::vector<MovementObject> objects;
        for (NetworkId id : listed) {
            Mover* m = server[id - 1];
            m->Position = Vector3(frame * 0.1f + static_cast<float>(id), 0, -0.02f * frame);
            m->Heading = static_cast<float>(frame * 7 % 360);
            objects.push_back(MovementObject{id, fieldsOf(m)});
        }
        NetWriter w;
        std::vector<NetworkId> written;
        if (!sender.Write(w, objects, written)) return MovementReceiver::Result::Skipped;
        // Skips the message type byte, which the receiver does not expect.
        NetReader r(w.Data().subspan(1));
        std::uint32_t sequence = 0;
        const auto result = receiver.Read(
            r,
            [&](NetworkId id) -> const std::vector<SyncVarBase*>* {
                // Null tells the receiver that this object has not been spawned here yet, which
                // makes the result Partial.
                if (id < 1 || id > 3 || (id == 2 && !clientHas2)) return nullptr;
                return fieldsOf(client[id - 1]);
            },
            sequence);
        EXPECT_NE(result, MovementReceiver::Result::Malformed) << r.Error();
        // A Partial snapshot must not be acknowledged: the sender would then encode object 2
        // against values this client never stored.
        if (result == MovementReceiver::Result::Applied) sender.Acknowledge(sequence);
        return result;
    };
    auto inStep = [&](NetworkId id) {
        return client[id - 1]->Position.Get() == server[id - 1]->Position.Get() &&
               client[id - 1]->Heading.Get() == server[id - 1]->Heading.Get();
    };
    int frame = 1;
    for (; frame <= 5; ++frame) ASSERT_EQ(step(frame), MovementReceiver::Result::Applied);
    // The last snapshot applied in full; it has to remain the base for as long as object 2 is
    // missing.
    const std::uint32_t base = sender.Acknowledged();
    listed = {1, 2, 3};  // spawned on the server; its spawn message is still on its way
    for (; frame <= 15; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(step(frame), MovementReceiver::Result::Partial);
        EXPECT_TRUE(inStep(1) && inStep(3)) << "the others keep moving";
        EXPECT_EQ(sender.Acknowledged(), base) << "nothing skipped becomes a base";
    }
    clientHas2 = true;
    for (; frame <= 25; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(step(frame), MovementReceiver::Result::Applied);
        EXPECT_TRUE(inStep(1) && inStep(2) && inStep(3));
    }
    EXPECT_GT(sender.Acknowledged(), base);
    // The limit is 120 bits for three objects. It shows that the sender went back to small deltas
    // once a snapshot with object 2 was acknowledged.
    EXPECT_LT(sender.LastEntryBits(), 3u * 40u) << "deltas again, not everything in full";
    // 2 leaves this client and comes back: both ends dropped it, so it returns in full.
    listed = {1, 3};
    // Five frames without object 2 are applied and acknowledged, so the base no longer contains it
    // when it returns.
    clientHas2 = false;
    for (; frame <= 30; ++frame) ASSERT_EQ(step(frame), MovementReceiver::Result::Applied);
    listed = {1, 2, 3};
    clientHas2 = true;
    for (; frame <= 35; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(step(frame), MovementReceiver::Result::Applied);
        EXPECT_TRUE(inStep(1) && inStep(2) && inStep(3));
    }
}

}  // namespace
