// Every networked class of the game passes the synchronized-field checks, and the
// protocol description covers the character core's movement fields with their ranges.

#include <gtest/gtest.h>

#include "platform/net/NetworkBehaviour.h"
#include "platform/scene/ComponentType.h"

namespace {

TEST(ProtocolDeclarations, EveryNetworkedClassHasSoundFieldBitsAndIsDescribed) {
    const ComponentType* networked = ComponentTypes::Of<NetworkBehaviour>();
    int checked = 0;
    for (const std::string& name : ComponentTypes::Names()) {
        const ComponentType* type = ComponentTypes::Find(name);
        bool isNetworked = false;
        for (const ComponentType* t = type; t; t = t->Base()) isNetworked = isNetworked || t == networked;
        if (!isNetworked || !type->factory) continue;
        auto sample = ComponentTypes::Create(name);
        auto* behaviour = dynamic_cast<NetworkBehaviour*>(sample.get());
        ASSERT_NE(behaviour, nullptr) << name;
        EXPECT_EQ(behaviour->SyncVarProblem(), "") << name;
        ++checked;
    }
    EXPECT_GE(checked, 10) << "the game's networked classes are linked in";
    const std::string description = NetProtocols::Description();
    EXPECT_NE(description.find("100:vec3[-4096,4096]/1/100 | 200:angle/1/10"), std::string::npos)
        << description;
}

}  // namespace
