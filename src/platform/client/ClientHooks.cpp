/*
 * Keeps module factories in one process-wide list, filled by static initialisers before main and
 * walked by CreateAll to build modules the caller owns.
 */
#include "platform/client/ClientHooks.h"

namespace {
// A function-local static, so registration from any static initialiser finds it constructed.
std::vector<ClientModules::Factory>& Factories()
{
    static std::vector<ClientModules::Factory> factories;
    return factories;
}
}

void ClientModules::Register(Factory factory)
{
    // An empty function would throw when CreateAll calls it.
    if (factory)
        Factories().push_back(std::move(factory));
}

std::vector<std::unique_ptr<ClientModule>> ClientModules::CreateAll()
{
    std::vector<std::unique_ptr<ClientModule>> modules;
    for (const Factory& factory : Factories()) {
        // A factory may return null; nothing is added then.
        if (std::unique_ptr<ClientModule> module = factory())
            modules.push_back(std::move(module));
    }
    return modules;
}

size_t ClientModules::Count()
{
    return Factories().size();
}
