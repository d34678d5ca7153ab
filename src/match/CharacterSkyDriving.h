#pragma once
// A character's drop from the plane: free fall, the parachute (by hand, or by itself a few
// seconds after the jump) and the landing. The server decides the jump and the landing and
// announces them; the parachute's state travels as the synchronized Released (0x01).
//
// Trust on the server: CmdJumpOutThePlane only from a character seated in a vehicle that
// needs a parachute (leaving it starts the fall); CmdReleaseParachute only while falling
// with the parachute closed; CmdLanded is the server's own. The server's own decisions on
// client-owned characters (the automatic opening, the landing, a rider thrown out) run on
// the server directly.
//
// Opponents land unarmed, like players: they loot, and their starter kit's clock starts
// at the landing (AIItemStarter).
//
// Messages: "OnOutOfVehicle" (bool needparachute), "ReleaseParachute".

#include <string>

#include "platform/net/NetworkBehaviour.h"

class CharacterMotor;
class CharacterSystem;
class PlayerView;

class CharacterSkyDriving : public NetworkBehaviour {
public:
    static constexpr double kLandingGrace = 2.0;  // seconds after the jump ground is ignored

    Ref<GameObject> Parachute;
    Ref<CharacterSystem> character;
    Ref<PlayerView> view;
    float UpForce = 10.0f;
    float ViewDistance = 10.0f;
    bool isJumpped = false;
    bool isGrounded = false;
    bool IsGrounded = false;
    SyncVar<bool> Released{this, 0x01, false};
    double timeTmp = 0.0;
    float TimeReleaseParachute = 5.0f;
    double timeReleaseTmp = 0.0;

    void OnOutOfVehicle(bool needparachute);
    void ReleaseParachute();
    // Server: places the character at `position` on every peer and starts its fall there (a
    // rider for whom the plane had no seat).
    void JumpFrom(Vector3 position);

    // ---- Network functions ----
    void CmdJumpOutThePlane();
    void CmdReleaseParachute();
    void CmdLanded();
    void RpcJumpOutThePlane();
    void RpcLanded();
    void RpcPlaceForJump(Vector3 position);

protected:
    void Start() override;
    void Update() override;

private:
    void StartJump();
    void FallFromRest();
    void RideNothing(CharacterMotor& motor);
    void SetState(std::uint8_t state);
    bool SeatedInParachuteVehicle() const;
    bool GroundBelow() const;
    std::string Who() const;    // for the log: the player's name, else the object's
    std::string Where() const;
};
