/*
 * Checks the registry that picks one implementation per function id and stores it in bound
 * function pointers. Add supplies candidates with the instruction sets they need and a priority,
 * RegisterBinding supplies the address of a pointer, and Rebind or RebindAll runs the same choice
 * as FindFunction and writes the result there. The candidates return different numbers, so a call
 * or a pointer comparison shows which one was chosen. Most choices go through PretendRule, which
 * judges by GPretend and not by the real processor, so GPretend has to be set before each lookup
 * that uses it.
 */
#include <gtest/gtest.h>

#include "Pix32_Bindings.h"
#include "graphics/SysUtils.h"

namespace pix32 {
namespace {

using TIntFn = int (*)();
int One() { return 1; }
int Two() { return 2; }
int Three() { return 3; }
int Four() { return 4; }

// Global because a priority rule receives nothing but the entry to judge. Its value carries over
// from one test to the next.
TCPUFeatures GPretend;
// An entry is unusable as soon as one needed bit is absent. With MMX (1) present and MMX and SSE2
// (1 + 8 = 9) needed, ~1 & 9 leaves 8, so the entry is rejected. An entry without needs always
// keeps its own priority.
int32_t PretendRule(PFunctionInfo Info) {
  return static_cast<uint8_t>(~GPretend.Byte() & Info->CPUFeatures.Byte()) != 0 ? UnusablePriority : Info->Priority;
}

// A registry in the shape of the fill's: four equal priorities, the last usable one wins.
struct FillLikeRegistry : ::testing::Test {
  TFunctionRegistry R;
  TIntFn Bound = nullptr;
  void SetUp() override {
    // The registry keeps the address of Bound and writes through it on each rebind.
    R.RegisterBinding(0, &Bound);
    R.Add(0, Impl<TIntFn>(&One));             // portable
    R.Add(0, Impl<TIntFn>(&Two));             // plain x86
    R.Add(0, Impl<TIntFn>(&Three), {ciMMX});  // MMX
    R.Add(0, Impl<TIntFn>(&Four), {ciSSE2});  // SSE2
  }
};

TEST_F(FillLikeRegistry, LastAddedUsableEntryWinsAmongEquals) {
  struct {
    const char* Name;
    TCPUFeatures Processor;
    int Expected;
  } const Cases[] = {{"SSE2", {ciMMX, ciSSE, ciSSE2}, 4},
                     {"MMX only", {ciMMX}, 3},
                     {"nothing", {}, 2},
                     {"SSE2 without MMX", {ciSSE2}, 4}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    GPretend = C.Processor;
    // The registry does not change between the cases, only GPretend does. The test thus relies on
    // the form with a rule rebinding even when nothing was added or registered since.
    R.RebindAll(PretendRule);
    ASSERT_NE(Bound, nullptr);
    EXPECT_EQ(Bound(), C.Expected);
  }
}

// A smaller number wins: x86 beats portable, and MMX beats both once it is present. The SSE2 entry
// has the best number in the first lookup but also needs 3DNow, so it drops out and Three is
// found.
TEST(FunctionRegistry, LowestPriorityWinsAndUnusableNeverDoes) {
  TFunctionRegistry R;
  R.Add(7, Impl<TIntFn>(&One), {}, FlagPortable, PriorityPortable);
  R.Add(7, Impl<TIntFn>(&Two), {}, 0, PriorityX86);
  R.Add(7, Impl<TIntFn>(&Three), {ciMMX}, 0, PriorityMmx);
  R.Add(7, Impl<TIntFn>(&Four), {ciSSE2, ci3DNow}, 0, PrioritySse2);  // 3DNow missing below
  GPretend = {ciMMX, ciSSE, ciSSE2};
  EXPECT_EQ(R.FindFunction(7, PretendRule), Impl<TIntFn>(&Three));
  GPretend = {};
  EXPECT_EQ(R.FindFunction(7, PretendRule), Impl<TIntFn>(&Two));
  EXPECT_EQ(R.FindFunction(8, PretendRule), nullptr);

  // GPretend is still empty here, so the sole candidate is unusable. The answer must be nil, not
  // the least bad entry.
  TFunctionRegistry OnlySimd;
  OnlySimd.Add(1, Impl<TIntFn>(&Four), {ciSSE2});
  EXPECT_EQ(OnlySimd.FindFunction(1, PretendRule), nullptr);
}

TEST(FunctionRegistry, NilRuleMeansTheCurrentDefaultRule) {
  TFunctionRegistry R;
  R.Add(0, Impl<TIntFn>(&One));
  R.Add(0, Impl<TIntFn>(&Two), {ciSSE2}, 0, PrioritySse2);
  // The default rule is shared by the whole program, so it is put back at the end. The checks in
  // between are EXPECT, which does not leave the function on failure, so the restoring line is
  // still reached.
  const TFunctionPriority Saved = DefaultPriorityRule;
  GPretend = {};
  DefaultPriorityRule = PretendRule;
  EXPECT_EQ(R.FindFunction(0), Impl<TIntFn>(&One));
  GPretend = {ciSSE2};
  EXPECT_EQ(R.FindFunction(0), Impl<TIntFn>(&Two));
  DefaultPriorityRule = Saved;
}

TEST(FunctionRegistry, RebindAllWithoutRuleOnlyAfterAChange) {
  TFunctionRegistry R;
  TIntFn A = nullptr, B = &Three;
  R.RegisterBinding(0, &A);
  R.Add(0, Impl<TIntFn>(&One));
  R.RebindAll();
  EXPECT_EQ(A, &One);
  EXPECT_FALSE(R.NeedRebind());

  // Overwriting A behind the registry's back works as a probe: if Four survives a RebindAll, that
  // call did nothing, and if it is replaced, a full rebind took place.
  A = &Four;  // a change the registry does not know about
  R.RebindAll();
  EXPECT_EQ(A, &Four) << "nothing changed since the last full rebind";

  R.RegisterBinding(1, &B);  // registering sets the flag again
  R.RebindAll();
  EXPECT_EQ(A, &One);
  EXPECT_EQ(B, nullptr) << "an id with no implementation binds nil";

  A = &Four;
  TFunctionInfo Replacement{0, Impl<TIntFn>(&Two), {}, 0, 0};
  // SetItems puts the given pointer into the slot and leaves the old record alive. Replacement is
  // a local declared after R and is destroyed before it, so the old record has to be back in the
  // slot before the test ends.
  TFunctionInfo* Old = R.Items(0);
  R.SetItems(0, &Replacement);
  EXPECT_TRUE(R.NeedRebind());
  R.RebindAll();
  EXPECT_EQ(A, &Two);

  A = &Four;
  R.RebindAll(true, nullptr);
  EXPECT_EQ(A, &Two) << "the forcing form rebinds even without a change";
  R.SetItems(0, Old);  // hand the registry back the record it owns
}

TEST(FunctionRegistry, RebindUpdatesOnlyTheFirstBindingOfAnId) {
  TFunctionRegistry R;
  TIntFn First = nullptr, Second = nullptr, Other = &Four;
  R.RegisterBinding(3, &First);
  R.RegisterBinding(3, &Second);
  R.RegisterBinding(5, &Other);
  R.Add(3, Impl<TIntFn>(&One));
  EXPECT_TRUE(R.Rebind(3));
  EXPECT_EQ(First, &One);
  EXPECT_EQ(Second, nullptr);
  EXPECT_TRUE(R.NeedRebind()) << "Rebind leaves the flag alone";
  EXPECT_FALSE(R.Rebind(9)) << "no binding has id 9";
  // False does not mean untouched: the binding exists, and nil is stored in it over the earlier
  // Four.
  EXPECT_FALSE(R.Rebind(5)) << "id 5 has no implementation";
  EXPECT_EQ(Other, nullptr);
}

TEST(FunctionRegistry, ItemsOutsideTheListRaiseTheListError) {
  TFunctionRegistry R;
  R.Add(0, Impl<TIntFn>(&One));
  EXPECT_THROW(R.Items(1), vcl::EListError);
  EXPECT_THROW(R.Items(-1), vcl::EListError);
  EXPECT_THROW(R.SetItems(1, nullptr), vcl::EListError);
  R.Clear();
  EXPECT_EQ(R.Count(), 0);
  EXPECT_EQ(R.BindingCount(), 0);
  EXPECT_TRUE(R.NeedRebind()) << "Clear leaves the flag as Add set it";
  R.RebindAll();
  R.Clear();
  EXPECT_FALSE(R.NeedRebind()) << "Clear leaves the flag as RebindAll cleared it";
}

TEST(PriorityByProcessor, RejectsEntriesNeedingMissingSets) {
  TFunctionInfo Portable{0, nullptr, {}, 0, 17};
  EXPECT_EQ(PriorityByProcessor(&Portable), 17);
  // The entry needs exactly what this machine has, so it stays usable, and the negative priority
  // must come back unchanged.
  TFunctionInfo Needs{0, nullptr, ProcessorFeatures(), 0, -5};
  EXPECT_EQ(PriorityByProcessor(&Needs), -5);
  for (int I = ciMMX; I <= ci3DNowExt; ++I) {
    const auto M = static_cast<TCPUInstructionSet>(I);
    // Sets the machine does have are passed over, so how many members are checked depends on the
    // processor.
    if (ProcessorFeatures().Contains(M)) continue;
    TFunctionInfo Missing{0, nullptr, {M}, 0, -5};
    EXPECT_EQ(PriorityByProcessor(&Missing), UnusablePriority) << "member " << I;
  }
}

TEST(CreateRegistry, AppendsNamedRegistriesToTheList) {
  // The list is shared by the whole program and may already hold registries, so the test compares
  // with the earlier size.
  const size_t Before = RegistryList().size();
  TFunctionRegistry* R = CreateRegistry("Test bindings");
  ASSERT_EQ(RegistryList().size(), Before + 1);
  EXPECT_EQ(RegistryList().back(), R);
  EXPECT_EQ(R->Name(), "Test bindings");
  EXPECT_EQ(FindRegistry("Test bindings"), R);
  EXPECT_EQ(FindRegistry("no such bindings"), nullptr);
}

}  // namespace
}  // namespace pix32
