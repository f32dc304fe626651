// Without a cache interface the assembly actions trace both missing caches
// and skip exactly the assemblies that would take part, never a component
// that is no assembly.
#include "items/assembly_actions.h"

#include "engine/component_records.h"
#include "tests/items/items_fixture.h"

namespace vel::testing {
namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ItemsEnvironment);

class AssemblyActionsTest : public ItemsTest {
 protected:
  Record* Assembly(const wchar_t* name, uint32_t flags, int32_t effectiveAction) {
    Record* r = Add(rec::asm9::kTag);
    Set(*r, rec::cmp9::Name, std::wstring(name));
    Set(*r, rec::cmp9::ComponentFlags, flags);
    ComponentLinks(*r).EffectiveAction = effectiveAction;
    return r;
  }
  int32_t Run(size_t which) {
    Record* action = Add(AssemblyBindings()[which].tag);
    return AssemblyBindings()[which].table->Execute(*action, db(), nullptr);
  }
};

TEST_F(AssemblyActionsTest, PublishingAndUnpublishingSkipTheAssembliesThatTakePart) {
  Assembly(L"NetLib", 0x10000, kComponentInstall);
  Assembly(L"SxsLib", 0x20000, kComponentRemove);
  Assembly(L"Plain", 0, kComponentInstall);
  Assembly(L"Kept", 0x20000, kComponentNoAction);

  EXPECT_EQ(Run(0), kActionDone);  // a138
  EXPECT_EQ(Trace(0x7A01B), (std::vector<std::string>{"Fusion|2147500033", "SxS|2147500033"}));
  EXPECT_EQ(Trace(0x7A02A), (std::vector<std::string>{"NetLib|"}));

  EXPECT_EQ(Run(1), kActionDone);  // a139
  EXPECT_EQ(Trace(0x7A02A), (std::vector<std::string>{"NetLib|", "SxsLib|"}));
}

}  // namespace
}  // namespace vel::testing
