// Shared symbols of the shader database: ids by kind and slot, identities mapped to ids, and
// releases that free the slot and drop the reference.
#include <gtest/gtest.h>

#include "ks/gfx/ShaderSymbolRegistry.h"
#include "support/RegisteredPool.h"

namespace ks::gfx {
namespace {

class Counted : public ks::fnd::IntrusiveRefCounter {
public:
    explicit Counted(int* deaths) : deaths(deaths) {}
    ~Counted() override { ++*deaths; }
    int* deaths;
};

TEST(ShaderSymbolRegistryTest, IdsCarryTheKindAndSlotAndReleasesFreeTheSlot) {
    kivo::test::RegisteredPool pool(1u << 20, "gfx");
    ShaderSymbolRegistry registry;
    ASSERT_TRUE(registry.initialize(pool.get(), 2));
    int deaths = 0;
    Counted* a = new Counted(&deaths);
    Counted* b = new Counted(&deaths);
    Counted* c = new Counted(&deaths);
    a->addReference();
    u32 ia = registry.registerSymbol(a, 3, 0x1111);
    u32 ib = registry.registerSymbol(b, 3, 0x2222);
    EXPECT_EQ(ia, 0x83000000u);
    EXPECT_EQ(ib, 0x83000001u);
    EXPECT_EQ(registry.registerSymbol(c, 3, 0x3333), ShaderSymbolRegistry::InvalidId) << "the kind's table is full";
    u32 ic = registry.registerSymbol(c, 15, 0x3333);
    EXPECT_EQ(ic, 0x8F000000u);
    EXPECT_EQ(registry.registerSymbol(c, 16, 0x4444), ShaderSymbolRegistry::InvalidId);
    EXPECT_EQ(registry.getSymbol(ib), b);
    EXPECT_EQ(registry.findId(0x2222), ib);

    // Unmapping forgets the identity; the slot and its reference stay.
    registry.unmapSymbol(ib);
    EXPECT_EQ(registry.findId(0x2222), ShaderSymbolRegistry::InvalidId);
    EXPECT_EQ(registry.getSymbol(ib), b);
    registry.unmapSymbol(0x83000005u);
    registry.unmapSymbol(0x12345678u);
    EXPECT_EQ(registry.findId(0x1111), ia);

    // Releasing frees the slot, drops the reference and clears the caller's id.
    registry.releaseSymbolId(&ib);
    EXPECT_EQ(ib, ShaderSymbolRegistry::InvalidId);
    EXPECT_EQ(deaths, 1);
    u32 none = ShaderSymbolRegistry::InvalidId;
    registry.releaseSymbolId(&none);
    EXPECT_EQ(registry.registerSymbol(new Counted(&deaths), 3, 0x5555), 0x83000001u) << "the freed slot again";
    registry.releaseSymbolId(&ia);
    EXPECT_EQ(deaths, 1) << "the caller still holds a";
    a->releaseReference();
    EXPECT_EQ(deaths, 2);
    registry.finalize();
    EXPECT_EQ(deaths, 4);
    EXPECT_EQ(registry.getSymbol(ic), nullptr);
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

} // namespace
} // namespace ks::gfx
