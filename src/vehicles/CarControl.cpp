/*
 * Runs a car's engine, gears, steering, brakes and fuel on the server, while clients copy only the
 * steering angle and engine pitch. Controller and StartEngine just store requests; ServerFrame
 * uses them in the next Update and then clears the input, so driving needs a fresh Controller call
 * for each frame. Wheel speed gives the engine speed, that picks the gear, and the gear sets the
 * torque sent back to the wheels.
 */
#include "vehicles/CarControl.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioSource.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/scene/ComponentType.h"
#include "platform/scene/World.h"

KORVO_ENUM(MortorType, {"Rear", static_cast<int>(MortorType::Rear)}, {"Front", static_cast<int>(MortorType::Front)},
           {"FourWheel", static_cast<int>(MortorType::FourWheel)})

// Templates may set the starting fuel ("Fuel": 20) before the car is spawned.
static bool ReadValue(const Json& j, SyncVar<float>& out, DataContext& c) {
    // Reading into a plain float first leaves out untouched when the conversion fails.
    float value = 0;
    if (!ReadValue(j, value, c)) return false;
    out.Set(value);
    return true;
}

void CarControl::Start() {
    body_.Reset(GetComponent<Rigidbody>());
    engineAudio_.Reset(GetComponent<AudioSource>());
    // A low centre of mass (the template's marker) keeps the car on its wheels in turns.
    if (Rigidbody* body = body_.Get()) {
        if (GameObject* marker = COM.Get()) body->SetCenterOfMass(marker->transform().localPosition());
        // Only the server simulates the car; a client holds the body kinematic so that its local
        // physics does not move it.
        if (!isServer()) body->SetIsKinematic(true);
    }
}

void CarControl::Controller(Vector2 input, bool brake) {
    inputAxis = input;
    inputBrake = brake;
}

void CarControl::StartEngine(bool start) { IsEngineStarted = start; }

void CarControl::ApplyFuel(float amount) {
    // NaN, infinity and amounts of 0 or less are refused, so this call cannot drain the tank; 15
    // plus 10 with a FuelMax of 20 gives 20.
    if (!isServer() || !std::isfinite(amount) || amount <= 0) return;
    Fuel = std::min(FuelMax, Fuel.Get() + amount);
}

float CarControl::GearAt(int gear) const {
    // A gear outside the list, or a ratio that is not finite and positive, reads as 0, which
    // DriveTorque takes as no drive instead of dividing by it.
    if (gear < 0 || gear >= static_cast<int>(GearRatio.size())) return 0.0f;
    const float ratio = GearRatio[static_cast<size_t>(gear)];
    return std::isfinite(ratio) && ratio > 0 ? ratio : 0.0f;
}

float CarControl::DriveTorque() const {
    const float ratio = GearAt(CurrentGear);
    // Torque falls as the ratio grows: 600 at ratio 3 gives 200.
    return ratio > 0 ? EngineTorque / ratio : 0.0f;
}

void CarControl::Update() {
    if (isServer()) ServerFrame();
    else ClientFrame();
}

void CarControl::ClientFrame() {
    if (Rigidbody* body = body_.Get(); body && !body->isKinematic) body->SetIsKinematic(true);
    if (AudioSource* engine = engineAudio_.Get()) engine->pitch = audiopitch.Get();
    for (WheelCollider* wheel : {Wheel_FL.Get(), Wheel_FR.Get()})
        if (wheel) wheel->steerAngle = steerAngleTemp.Get();
}

void CarControl::ShiftGears() {
    const float r = Wheel_FL ? Wheel_FL->rpm() : 0.0f;
    const int n = static_cast<int>(GearRatio.size());
    const float engineRpm = EngineRPM;
    // Takes the first gear that brings the engine below its limit. With ratios 4, 2, 1, a wheel at
    // 1000 rpm and a limit of 3000, gear 0 gives 4000 and gear 1 gives 2000, so gear 1 is chosen.
    // If none fits, the gear stays.
    if (engineRpm >= MaxEngineRPM)
        for (int i = 0; i < n; ++i)
            if (r * GearRatio[static_cast<size_t>(i)] < MaxEngineRPM) {
                CurrentGear = i;
                break;
            }
    // Searching from the last gear, the highest one still above the minimum wins: with the same
    // ratios, 300 rpm and a minimum of 1000, only gear 0 (1200) qualifies.
    if (engineRpm <= MinEngineRPM)
        for (int i = n - 1; i >= 0; --i)
            if (r * GearRatio[static_cast<size_t>(i)] > MinEngineRPM) {
                CurrentGear = i;
                break;
            }
}

void CarControl::ServerFrame() {
    Rigidbody* body = body_.Get();
    if (body && body->isKinematic) body->SetIsKinematic(false);
    const Vector3 velocity = body ? body->velocity() : Vector3(0);
    const float metresPerSecond = Math::Magnitude(velocity);
    // Speed is in km/h (10 m/s reads 36), and so is the maxSpeed it is compared with.
    Speed = metresPerSecond * 3.6f;
    // Setting the drag wakes the body: only when it changes, so a parked car can sleep.
    if (const float drag = metresPerSecond / 100.0f; body && std::abs(drag - body->drag) > 0.002f) body->SetDrag(drag);

    WheelCollider* fl = Wheel_FL.Get();
    WheelCollider* fr = Wheel_FR.Get();
    WheelCollider* rl = Wheel_RL.Get();
    WheelCollider* rr = Wheel_RR.Get();
    const float frontRpm = ((fl ? fl->rpm() : 0.0f) + (fr ? fr->rpm() : 0.0f)) / 2.0f;
    // This uses the gear chosen in an earlier frame; ShiftGears may then change it, and the torque
    // below already follows the new one.
    EngineRPM = IsEngineStarted ? frontRpm * GearAt(CurrentGear) : 0.0f;
    ShiftGears();

    // NaN and infinity count as no input; a NaN would otherwise spread into the torque, the
    // steering and the fuel.
    const float throttle = std::isfinite(inputAxis.y) ? Math::Clamp(inputAxis.y, -1.0f, 1.0f) : 0.0f;
    const float steer = std::isfinite(inputAxis.x) ? Math::Clamp(inputAxis.x, -1.0f, 1.0f) : 0.0f;
    motorInput = throttle;
    // Pitch runs from 1 at standstill to 2 at full revs: 1500 of 3000 rpm gives 1.5.
    float pitch = std::min(std::abs(MaxEngineRPM > 0 ? EngineRPM / MaxEngineRPM : 0.0f) + 1.0f, 2.0f);

    steerAngleTemp = SteerAngle * steer;
    for (WheelCollider* wheel : {fl, fr})
        if (wheel) wheel->steerAngle = steerAngleTemp.Get();

    // Drive: none above the top speed, with the engine off or with an empty tank.
    const bool fuelled = Fuel.Get() > 0;
    if (Speed > maxSpeed || !IsEngineStarted || !fuelled) {
        // A wheel keeps the torque last set on it, so all four are cleared, whichever of them Type
        // drives.
        for (WheelCollider* wheel : {fl, fr, rl, rr})
            if (wheel) wheel->motorTorque = 0;
    } else {
        const float torque = DriveTorque() * throttle;
        auto drive = [torque](WheelCollider* wheel) {
            if (wheel) wheel->motorTorque = torque;
        };
        if (Type == MortorType::Rear || Type == MortorType::FourWheel) {
            drive(rl);
            drive(rr);
        }
        if (Type == MortorType::Front || Type == MortorType::FourWheel) {
            drive(fl);
            drive(fr);
        }
        // Reverse burns fuel too, hence the absolute throttle: 0.1 a second at throttle -0.5 over
        // a 0.02 s frame uses 0.001.
        if (torque != 0 && FuelPerSecond > 0)
            Fuel = std::max(0.0f, Fuel.Get() - FuelPerSecond * std::abs(throttle) * world().deltaTime());
    }

    // Brakes: the handbrake (or an engine that is off) holds the rear wheels.
    for (WheelCollider* wheel : {rl, rr})
        if (wheel) wheel->brakeTorque = (inputBrake || !IsEngineStarted) ? kParkingBrake : 0.0f;
    if (!inputBrake)
        for (WheelCollider* wheel : {fl, fr})
            if (wheel) wheel->brakeTorque = 0;

    if (AudioSource* skid = skidAudio.Get()) {
        WheelHit hit;
        // Only the rear right wheel is asked, and it has to touch the ground for the skid sound to
        // play.
        skid->SetEnabled(rr && rr->GetGroundHit(hit) && std::abs(hit.sidewaysSlip) > kSkidSlip);
    }
    if (AudioSource* engine = engineAudio_.Get()) engine->pitch = pitch;

    // Cleared after the brakes have read it; without a new Controller call the next frame has no
    // throttle, steering or handbrake.
    inputAxis = Vector2(0);
    inputBrake = false;
    pitch = std::min(pitch, 2.0f);
    audiopitch = pitch;
    steerAngleTemp = fl ? fl->steerAngle : steerAngleTemp.Get();
    latestMotorInput = motorInput;
}

KORVO_COMPONENT(CarControl, Base<NetworkBehaviour>(), Field("Type", &CarControl::Type),
                Field("Wheel_FL", &CarControl::Wheel_FL), Field("Wheel_FR", &CarControl::Wheel_FR),
                Field("Wheel_RL", &CarControl::Wheel_RL), Field("Wheel_RR", &CarControl::Wheel_RR),
                Field("GearRatio", &CarControl::GearRatio), Field("EngineTorque", &CarControl::EngineTorque),
                Field("MaxEngineRPM", &CarControl::MaxEngineRPM), Field("MinEngineRPM", &CarControl::MinEngineRPM),
                Field("SteerAngle", &CarControl::SteerAngle), Field("COM", &CarControl::COM),
                Field("maxSpeed", &CarControl::maxSpeed), Field("skidAudio", &CarControl::skidAudio),
                Field("Fuel", &CarControl::Fuel), Field("FuelMax", &CarControl::FuelMax),
                Field("FuelPerSecond", &CarControl::FuelPerSecond),
                Message("ApplyFuel", &CarControl::ApplyFuel))
KORVO_NETWORK(CarControl)
