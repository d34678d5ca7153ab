/*
 * Registers the recording components under their names, with the messages and fields they expose,
 * so that JSON templates can create them and SendMessage can reach their handlers.
 */
#include "CombatTestTypes.h"

#include "platform/net/NetProtocol.h"
#include "platform/scene/ComponentType.h"

// Through the base, "test/Dummy" can set DamageManager fields such as DeadReplacement on this
// type.
KORVO_COMPONENT(RecordingDamage, Base<DamageManager>())
KORVO_COMPONENT(HitRecorder, Base<Component>(), Message("OnHit", &HitRecorder::OnHit),
                Message("OnHitTest", &HitRecorder::OnHitTest), Message("GetInfo", &HitRecorder::GetInfo),
                Message("Pickup", &HitRecorder::Pickup), Message("PickupLocal", &HitRecorder::PickupLocal))
KORVO_COMPONENT(TestArmorSlot, Base<ArmorSlot>(), Field("Worn", &TestArmorSlot::Worn), Field("Value", &TestArmorSlot::Value))
KORVO_COMPONENT(HitConfirmCounter, Base<Component>(), Message("HitConfirm", &HitConfirmCounter::HitConfirm))
