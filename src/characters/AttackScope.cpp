/*
 * Keeps the open attack scopes as a stack linked through outer_, so they must close in reverse
 * order of opening.
 */
#include "characters/AttackScope.h"

#include <utility>

namespace {
const AttackScope* current = nullptr;
}  // namespace

AttackScope::AttackScope(std::string attacker, std::string weapon)
    : attacker_(std::move(attacker)), weapon_(std::move(weapon)), outer_(current) {
    current = this;
}

AttackScope::~AttackScope() { current = outer_; }

const AttackScope* AttackScope::Current() { return current; }
