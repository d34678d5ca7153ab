#pragma once
// A car's wheel physics. Only the server simulates: it turns the driver's input (inputAxis x
// steering, y throttle; inputBrake) into steering angles and motor and brake torques on the
// four wheel colliders every frame, shifts gears by engine speed and publishes the steering
// angle and the engine sound's pitch. Clients keep the body kinematic (it follows the
// vehicle's published pose) and only show the steering and the pitch.
//
// Synchronized fields: steerAngleTemp 0x01, audiopitch 0x02, Fuel 0x04.
//
// Rules kept here: an empty gear table, a gear index outside it or a ratio that is not
// positive gives no torque and no engine speed. The engine burns fuel while it drives the
// wheels (FuelPerSecond at full throttle); with the tank empty it gives no torque. "ApplyFuel"
// (from a fuel pickup) refills it up to FuelMax, on the server.

#include <vector>

#include "platform/net/NetworkBehaviour.h"
#include "vehicles/MortorType.h"

class AudioSource;
class Rigidbody;
class WheelCollider;

class CarControl : public NetworkBehaviour {
public:
    static constexpr float kParkingBrake = 1000.0f;  // N·m on the rear wheels
    static constexpr float kSkidSlip = 10.0f;        // sideways slip (m/s) that plays the skid

    // ---- Fields (declaration order) ----
    MortorType Type = MortorType::Rear;
    Ref<WheelCollider> Wheel_FL, Wheel_FR, Wheel_RL, Wheel_RR;
    std::vector<float> GearRatio;
    int CurrentGear = 0;
    float EngineTorque = 600.0f;
    float MaxEngineRPM = 3000.0f;
    float MinEngineRPM = 1000.0f;
    float SteerAngle = 10.0f;  // degrees at full steering input
    Ref<GameObject> COM;       // marks the centre of mass
    float Speed = 0;           // km/h
    float maxSpeed = 150.0f;   // km/h: no drive torque above it
    Ref<AudioSource> skidAudio;
    float EngineRPM = 0;
    float motorInput = 0;
    bool IsEngineStarted = false;
    Vector2 inputAxis{0};
    bool inputBrake = false;
    SyncVar<float> steerAngleTemp{this, 0x01, 0.0f};
    SyncVar<float> audiopitch{this, 0x02, 0.0f};
    float latestMotorInput = 0;
    SyncVar<float> Fuel{this, 0x04, 100.0f};  // litres in the tank
    float FuelMax = 100.0f;
    float FuelPerSecond = 0.5f;  // burnt at full throttle

    void Controller(Vector2 input, bool brake);
    void StartEngine(bool start);
    // Server: adds fuel, at most up to FuelMax.
    void ApplyFuel(float amount);
    // The torque the driven wheels get for full throttle in the current gear (0 when the
    // gear table gives none).
    float DriveTorque() const;

protected:
    void Start() override;
    void Update() override;

private:
    float GearAt(int gear) const;
    void ShiftGears();
    void ClientFrame();
    void ServerFrame();

    Ref<Rigidbody> body_;
    Ref<AudioSource> engineAudio_;
};
