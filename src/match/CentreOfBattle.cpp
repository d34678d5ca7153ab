#include "match/CentreOfBattle.h"

#include "platform/scene/ComponentType.h"

// Out of line: the type's vtable lives here, with its registration.
CentreOfBattle::~CentreOfBattle() = default;

KORVO_COMPONENT(CentreOfBattle)
