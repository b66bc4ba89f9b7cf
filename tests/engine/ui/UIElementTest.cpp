// The element base without a renderer: every command runs at once on the
// posting thread, so each test sees both halves after each call. Ids, both
// trees, release, the focusable table, searches, the setters' values, the
// memory guard, and the mended bounds of pictures and fonts.

#include "UITestSupport.h"

#include "ui/UIElement.h"
#include "ui/UIPicture.h"
#include "ui/UIText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The expected ids are exact, so no other element may be created while this test runs: if a gets
// 10, b must get 11 and c 12, although 10 and 11 are free again by then.
TEST_F(UIAppSideTest, IdsGrowByOneAndAreNeverReused)
{
    UIElement* a = New<UIElement>();
    UIElement* b = New<UIElement>();
    EXPECT_EQ(b->GetId(), a->GetId() + 1);
    // Read before the releases, since b must not be touched once it is gone.
    const uint32_t lastId = b->GetId();
    Release(a);
    Release(b);
    UIElement* c = New<UIElement>();
    EXPECT_EQ(c->GetId(), lastId + 1);
}

TEST_F(UIAppSideTest, BothTreesFollowAddAndRemove)
{
    UIElement* parent = New<UIElement>();
    UIElement* other = New<UIElement>();
    UIElement* child = New<UIElement>();
    // Set before the child is linked, because AddChild is the step expected to hand the flags
    // down.
    parent->SetDefaultActionFlags(UIACTIONFLAG_SYSTEMTIME, false);
    parent->AddChild(child);
    EXPECT_EQ(child->GetParent(), parent);
    EXPECT_EQ(child->GetRenderParent(), parent);
    EXPECT_EQ(child->GetDefaultActionFlags(), uint32_t(UIACTIONFLAG_SYSTEMTIME)) << "inherited from the new parent";

    // Added again: still one child on both sides.
    parent->AddChild(child);
    EXPECT_EQ(parent->GetFirstChild(), child);
    EXPECT_EQ(child->GetNextSibling(), nullptr);
    EXPECT_EQ(parent->GetFirstRenderChild(), child);
    EXPECT_EQ(child->GetNextRenderSibling(), nullptr);

    // Removing through the wrong parent changes neither tree.
    other->RemoveChild(child);
    EXPECT_EQ(child->GetParent(), parent);
    EXPECT_EQ(child->GetRenderParent(), parent);

    // Moving to another parent unlinks it from the first on both sides.
    other->AddChild(child);
    EXPECT_EQ(parent->GetFirstChild(), nullptr);
    EXPECT_EQ(parent->GetFirstRenderChild(), nullptr);
    EXPECT_EQ(child->GetRenderParent(), other);

    // An ancestor cannot become a child: no cycle on either side.
    LogCapture log;
    // The child hangs under other by now, so this call would close a loop, other to child to
    // other, and a walk down the tree would never end.
    child->AddChild(other);
    EXPECT_EQ(other->GetParent(), nullptr);
    EXPECT_EQ(other->GetRenderParent(), nullptr);
    EXPECT_TRUE(log.Contains("cannot take its own ancestor"));
    // Null must be taken quietly by both calls; returning without a crash is the whole check.
    child->AddChild(nullptr);
    child->RemoveChild(nullptr);
}

TEST_F(UIAppSideTest, ReleasingAParentDestroysTheSubtreeOnce)
{
    // The counters belong to the class and are shared with other tests, so they start from zero
    // here.
    CountingElement::Reset();
    // Made with plain new, because the single Release of the parent below is meant to end all
    // three.
    CountingElement* parent = new CountingElement();
    CountingElement* child = new CountingElement();
    CountingElement* grandchild = new CountingElement();
    parent->AddChild(child);
    child->AddChild(grandchild);
    parent->Release();
    // An exact count catches both errors: fewer than 3 means an element was left behind, more
    // means one was released twice.
    EXPECT_EQ(CountingElement::released, 3) << "every element of the subtree ran its OnRelease";
    EXPECT_EQ(CountingElement::destroyed, 3) << "command 0 of the parent destroyed the render subtree";
}

TEST_F(UIAppSideTest, DeleteChildrenKeepsTheParent)
{
    CountingElement::Reset();
    UIElement* parent = New<UIElement>();
    parent->AddChild(new CountingElement());
    parent->AddChild(new CountingElement());
    parent->DeleteChildren();
    EXPECT_EQ(parent->GetFirstChild(), nullptr);
    EXPECT_EQ(parent->GetFirstRenderChild(), nullptr);
    // The parent is a plain UIElement and is not counted, so 2 stands for the children alone.
    EXPECT_EQ(CountingElement::destroyed, 2);
}

TEST_F(UIAppSideTest, FocusableTableHoldsEachTargetOnceSortedById)
{
    // The table is shared by all elements and may already hold some, so the counts below are
    // relative to this one.
    const int before = UIElement::GetFocusableElementCount();
    UIElement* first = New<UIElement>();
    UIElement* second = New<UIElement>();
    UIElement* never = New<UIElement>();
    // The higher id goes in first, so first has to be inserted ahead of it; simply appending would
    // break the order by id.
    second->RaiseFlag(UIFLAG_FOCUSABLEWITHMOUSE);
    first->RaiseFlag(UIFLAG_FOCUSABLEWITHMOUSE);
    first->RaiseFlag(UIFLAG_FOCUSABLEWITHMOUSE);
    // Clearing a flag that was never raised must neither add an entry nor take one away.
    never->ClearFlag(UIFLAG_FOCUSABLEWITHMOUSE);
    EXPECT_EQ(UIElement::GetFocusableElementCount(), before + 2);
    EXPECT_EQ(UIElement::FindFocusableElement(first->GetId()), first);
    EXPECT_EQ(UIElement::FindFocusableElement(second->GetId()), second);
    EXPECT_EQ(UIElement::FindFocusableElement(never->GetId()), nullptr);
    EXPECT_TRUE(second->GetRenderFlags() & UIFLAG_FOCUSABLEWITHMOUSE) << "the render copy follows";
    const uint32_t secondId = second->GetId();
    Release(second);
    EXPECT_EQ(UIElement::FindFocusableElement(secondId), nullptr);
    EXPECT_EQ(UIElement::GetFocusableElementCount(), before + 1) << "release leaves the table";
}

// The tree is root with children a and b, and a1 under a, so pre-order visits root, a, a1, b. Both
// a1 and b are named Target: a search level by level would meet b first, and this one must return
// a1.
TEST_F(UIAppSideTest, SearchesRunDepthFirstPreOrder)
{
    UIElement* root = New<UIElement>();
    UIElement* a = New<UIElement>();
    UIElement* a1 = New<UIElement>();
    UIElement* b = New<UIElement>();
    root->AddChild(a);
    a->AddChild(a1);
    root->AddChild(b);
    a1->SetName("Target");
    b->SetName("Target");
    EXPECT_EQ(root->FindElementByName("Target"), a1);
    EXPECT_EQ(root->FindElementById(b->GetId()), b);
    EXPECT_EQ(root->FindElementByName("Missing"), nullptr);
    // Hiding marks only the element itself. The search must go on below elements that do not
    // match, or a1 under two hidden ancestors would not be found.
    root->Hide();
    a->Hide();
    EXPECT_EQ(root->FindElementByFlag(0, UIFLAG_HIDDEN), a1) << "the first element that is not hidden";
    EXPECT_TRUE(a1->IsDescendantOf(root));
    EXPECT_FALSE(b->IsDescendantOf(a));
    EXPECT_EQ(a1->GetTopParent(), root);
}

TEST_F(UIAppSideTest, SettersPostTheirValues)
{
    UIElement* e = New<UIElement>();
    // Green is the telling channel: 0 and 1 stay the same when raised to 2.2, while 0.5 becomes
    // about 0.218.
    e->SetColor(1.0f, 0.5f, 0.0f, 0.5f);
    EXPECT_FLOAT_EQ(e->GetRenderColor().y, std::pow(0.5f, 2.2f)) << "colours are raised to 2.2";
    EXPECT_FLOAT_EQ(e->GetRenderColor().w, 0.5f) << "alpha is not";
    e->SetLinearColor(1.0f, 0.5f, 0.0f, 0.5f);
    EXPECT_FLOAT_EQ(e->GetRenderColor().y, 0.5f);

    e->SetRotation(90.0f);
    EXPECT_EQ(e->GetRenderRotation(), Vector(0.0f, 0.0f, 90.0f, 0.0f)) << "one angle turns about the screen normal";
    e->SetScale(2.0f);
    EXPECT_EQ(e->GetRenderScale(), Vector(2.0f, 2.0f, 2.0f, 0.0f));
    EXPECT_FALSE(e->IsMirrored());
    // The product is -1 x 1 x 1 = -1 here, against 2 x 2 x 2 = 8 before.
    e->SetScale(-1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(e->IsMirrored()) << "a negative scale product mirrors";

    e->SetAnchor(4.0f, 6.0f);
    // The offset is the anchor negated, so the anchor point lands on the position instead of the
    // corner: an unscaled, unrotated element at (8, 8) with anchor (4, 4) begins at (4, 4).
    EXPECT_EQ(e->GetAnchorOffset(), Vector(-4.0f, -6.0f, 0.0f, 1.0f));
    e->SetPosition(10.0f, 20.0f);
    // Only y is let through. The 99s must not show up anywhere: x keeps its 10 and z its 0.
    e->SetPositionWithMask(99.0f, 30.0f, 99.0f, false, true, false);
    EXPECT_EQ(e->GetRenderPosition(), Vector(10.0f, 30.0f, 0.0f, 1.0f));
    // Row 3 holds the translation. It is the bare position, without the anchor offset set above.
    EXPECT_EQ(e->GetLocalMatrix().v[3].y, 30.0f) << "the local matrix is rebuilt";

    e->SetSize(40.0f, 30.0f);
    // The box is in the element's own space, so the position (10, 30) does not shift it.
    EXPECT_EQ(e->GetLocalBox().Max, Vector(40.0f, 30.0f, 0.0f, 1.0f));

    struct Group {
        int32_t group;
        uint32_t bit;
    };
    // Groups 1 to 31 give the bit 1 << group, so 1 gives 2 and 31 the top bit. Group 0 gives no
    // bit rather than 1, and 32 and -1 must be caught before the shift, which is undefined for
    // them in 32 bits.
    for (const Group& g : {Group{0, 0u}, Group{1, 2u}, Group{31, 0x80000000u}, Group{32, 0u}, Group{-1, 0u}}) {
        e->SetOutlineGroup(g.group);
        EXPECT_EQ(e->GetOutlineStencilBit(), g.bit) << "group " << g.group;
    }

    e->SetTag("Icon");
    EXPECT_STREQ(e->GetTagName().c_str(), "Icon");
    // The temporary string dies with this statement, so the tag read back next has to be a copy.
    e->SetTag(std::string(300, 't').c_str());
    EXPECT_EQ(std::string(e->GetTagName().c_str()).size(), 127u) << "tags are cut to 127 characters";
    e->SetTag(nullptr);
    EXPECT_TRUE(e->GetTagName().IsEmpty());
}

TEST_F(UIAppSideTest, MemoryGuardCollectsNewElements)
{
    CountingElement::Reset();
    UIElement::EnableUIMemoryGuard();
    UIElement* root = UIElement::GetMemoryGuardRoot();
    ASSERT_NE(root, nullptr);
    // Both are created while the guard is on, which is what links them under its root without an
    // AddChild.
    CountingElement* kept = new CountingElement();
    CountingElement* forgotten = new CountingElement();
    EXPECT_EQ(kept->GetParent(), root);
    // Reporting unlinks the element from the guard's root, so ending the guard no longer releases
    // it.
    UIElement::UIMemoryGuardReportElement(kept);
    EXPECT_EQ(kept->GetParent(), nullptr);
    UIElement::DisableUIMemoryGuard();
    EXPECT_EQ(UIElement::GetMemoryGuardRoot(), nullptr);
    EXPECT_EQ(CountingElement::destroyed, 1) << "the guard released what was still under it";
    (void)forgotten;
    // The guard did not release this one, so its release is still owed here.
    kept->Release();
}

// An atlas stream with fewer floats than one vertex posts nothing (there is
// no value to take modulo), and first and count stay within the vertex
// list's bound.
TEST_F(UIAppSideTest, AtlasStreamsAreBounded)
{
    UIPictureAtlas* atlas = New<UIPictureAtlas>();
    LogCapture log;
    const float two[2] = {1.0f, 2.0f};
    atlas->SetAtlasData(PICTUREATLAS_POSITION3, 0, 4, two, 2);
    EXPECT_EQ(atlas->GetVertexCount(), 0) << "two floats are no position";
    // The size claims three whole positions, so the length check alone would let this null pointer
    // through.
    atlas->SetAtlasData(PICTUREATLAS_POSITION3, 0, 4, nullptr, 9);
    EXPECT_EQ(atlas->GetVertexCount(), 0);

    struct Bad {
        int32_t first;
        int32_t count;
    };
    const float values[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // In turn: a negative start, a negative count, an end 2 past the bound, and a sum of
    // 4000000000. That last sum does not fit in int32_t, so an end computed in 32 bits could wrap
    // to a negative number and slip under the bound.
    for (const Bad& bad :
         {Bad{-1, 4}, Bad{0, -4}, Bad{UIPictureAtlas::kMaxVertices - 2, 4}, Bad{2000000000, 2000000000}}) {
        atlas->SetAtlasData(PICTUREATLAS_COLOR4, bad.first, bad.count, values, 4);
        EXPECT_EQ(atlas->GetVertexCount(), 0) << bad.first << " " << bad.count;
    }
    EXPECT_TRUE(log.Contains("outside 0 to"));

    // One value fills every addressed vertex.
    atlas->SetAtlasData(PICTUREATLAS_COLOR4, 2, 3, values, 4);
    // The list grows to the end of the addressed range, 2 + 3 = 5, not just by the 3 vertices
    // written.
    ASSERT_EQ(atlas->GetVertexCount(), 5);
    for (int v = 2; v < 5; ++v)
        EXPECT_EQ(atlas->GetVertex(v)[2], 0.75f);
    // Vertices 0 and 1 exist only because the list reaches past them; no colour was written there,
    // so they read as zero.
    EXPECT_EQ(atlas->GetVertex(0)[2], 0.0f);

    // More values than one command carries arrive in parts, still each
    // vertex with its own value.
    std::vector<float> positions;
    // Vertex i gets (i, i + 0.5, 0), 9000 floats in all, so a part written at the wrong start
    // shows up as a wrong number.
    for (int i = 0; i < 3000; ++i)
        for (float lane : {float(i), float(i) + 0.5f, 0.0f})
            positions.push_back(lane);
    atlas->SetAtlasData(PICTUREATLAS_POSITION3, 0, 3000, positions.data(), uint32_t(positions.size()));
    ASSERT_EQ(atlas->GetVertexCount(), 3000);
    // The colour fills floats 0 to 3 of a vertex and the position starts at 4, so index 4 is x and
    // 5 is y.
    EXPECT_EQ(atlas->GetVertex(2999)[4], 2999.0f);
    EXPECT_EQ(atlas->GetVertex(1234)[5], 1234.5f);
}

// Only -1 (draw at once) and the four batches are gathering channels.
TEST_F(UIAppSideTest, GatheringChannelsAreMinusOneToThree)
{
    UIPicture* picture = New<UIPicture>();
    LogCapture log;
    // The order matters: 3 comes last and is the value the refused channels below must leave in
    // place.
    for (int32_t channel : {-1, 0, 3}) {
        picture->SetRenderGatheringChannel(channel);
        EXPECT_EQ(picture->GetGatheringChannel(), channel);
    }
    for (int32_t channel : {4, 5, -2, 1000}) {
        picture->SetRenderGatheringChannel(channel);
        EXPECT_EQ(picture->GetGatheringChannel(), 3) << channel << " is refused";
        // SetShader takes a channel too and must refuse the same values, reporting it through its
        // result.
        EXPECT_FALSE(picture->SetShader("iPhoneUI", "", channel, false)) << channel;
    }
    // Four bad channels, each refused by two calls, make 8 messages; the three good ones add none.
    EXPECT_EQ(log.Count("is not -1 to 3"), 8);
}

TEST_F(UIAppSideTest, LongFontNamesAreCutNotOverrun)
{
    LogCapture log;
    UIText* text = New<UIText>();
    // Capitals far beyond the limit, so one name shows both the cut and the lower-casing.
    const std::string name(5000, 'F');
    text->SetFont(name.c_str(), 24);
    EXPECT_EQ(std::string(text->GetFontName()).size(), 255u);
    EXPECT_EQ(text->GetFontName()[0], 'f') << "lower-cased";
    EXPECT_TRUE(log.Contains("is cut to 255 characters"));
}

}  // namespace
