/*
 * Gives each object a life token and the next id, counting from 1.
 */
#include "platform/scene/Object.h"

namespace {
std::int64_t nextInstanceId = 1;
}

Object::Object() : life_(std::make_shared<const char>(0)), instanceId_(nextInstanceId++) {}

Object::~Object() = default;
