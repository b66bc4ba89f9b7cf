/*
 * Checks pointers that are nulled when their target is destroyed. Each target heads a list of the
 * holders pointing at it, with the newest at the head, and its destruction calls the virtual Reset
 * of each. The tests follow that list as holders are repointed or destroyed, as one target is
 * assigned to another, and as an array of holders grows.
 */
#include "core/containers/SafePointer.h"
#include "core/containers/DynArray.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Target : SafePointerTarget {
    int value = 0;
};

// Shared by all ReportingPointer objects, so a test has to clear it before it counts resets.
std::vector<int> gResetOrder;

// A holder that reports when its target lets go.
struct ReportingPointer : SafePointer<Target> {
    int id = 0;
    void Reset() override
    {
        gResetOrder.push_back(id);
        // The override only records the call; the base version still has to run to let go of the
        // target.
        SafePointer<Target>::Reset();
    }
};

}  // namespace

TEST(SafePointerTest, DestroyingATargetNullsHoldersNewestFirst)
{
    gResetOrder.clear();
    ReportingPointer p1, p2, p3;
    p1.id = 1;
    p2.id = 2;
    p3.id = 3;
    {
        // The inner scope destroys the target while its three holders are still alive.
        Target target;
        p1.Set(&target);
        p2.Set(&target);
        p3.Set(&target);
    }
    EXPECT_EQ(gResetOrder, (std::vector<int>{3, 2, 1}));
    for (ReportingPointer* p : {&p1, &p2, &p3}) {
        EXPECT_EQ(p->Get(), nullptr);
        EXPECT_EQ(p->Next(), nullptr);
        EXPECT_EQ(p->Previous(), nullptr);
    }
}

TEST(SafePointerTest, RepointingMovesTheHolderBetweenLists)
{
    Target a, b;
    SafePointer<Target> holder(&a);
    EXPECT_EQ(a.GetReferrerHead(), &holder);
    holder = &b;
    EXPECT_EQ(a.GetReferrerHead(), nullptr);
    EXPECT_EQ(b.GetReferrerHead(), &holder);
}

TEST(SafePointerTest, HolderDestroyedFirstLeavesTheList)
{
    Target target;
    SafePointer<Target> keep(&target);
    {
        SafePointer<Target> gone(&target);
        EXPECT_EQ(target.GetReferrerHead(), &gone);
    }
    EXPECT_EQ(target.GetReferrerHead(), &keep);
    EXPECT_EQ(keep.Next(), nullptr);
}

TEST(SafePointerTest, AssigningTargetsKeepsEachOnesReferrers)
{
    Target a, b;
    SafePointer<Target> toA(&a), toB(&b);
    // Only the value may be copied: if a took over b's list head, toA would no longer be reachable
    // from its own target.
    a = b;
    EXPECT_EQ(a.GetReferrerHead(), &toA);
    EXPECT_EQ(b.GetReferrerHead(), &toB);
}

TEST(SafePointerTest, GrowingAnArrayOfHoldersKeepsThemAttached)
{
    auto* target = new Target();
    DynArray<SafePointer<Target>> holders;
    for (int i = 0; i < 9; ++i)
        holders.Add(SafePointer<Target>(target));
    EXPECT_EQ(holders.Capacity(), 16);
    // Growth gave the holders new addresses, so one still linked at its old address would not be
    // nulled here.
    delete target;
    for (const auto& holder : holders)
        EXPECT_EQ(holder.Get(), nullptr);
}
