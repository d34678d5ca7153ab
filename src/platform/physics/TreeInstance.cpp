/*
 * Ties the four fields of a placed tree to the names that data files use.
 */
#include "platform/physics/TreeInstance.h"

#include "platform/scene/ComponentType.h"

KORVO_RECORD(TreeInstance, Field("position", &TreeInstance::position), Field("prototypeIndex", &TreeInstance::prototypeIndex),
             Field("widthScale", &TreeInstance::widthScale), Field("heightScale", &TreeInstance::heightScale))
