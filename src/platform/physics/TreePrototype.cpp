/*
 * Ties the tree capsule's two dimensions to their data names.
 */
#include "platform/physics/TreePrototype.h"

#include "platform/scene/ComponentType.h"

KORVO_RECORD(TreePrototype, Field("radius", &TreePrototype::radius), Field("height", &TreePrototype::height))
