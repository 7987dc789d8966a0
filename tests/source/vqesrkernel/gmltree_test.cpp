// Tests of the GML tree operations over nodes laid out by hand in a buffer.

#include "vqesrkernel/gmltree.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Nodes and items are packed one after another and named by their byte offset, as the tree calls
// expect. The 0xCD fill keeps a field that was not set from passing for zero. Nothing checks nFill
// against the 4096 bytes, so a test must stay within them.
struct TreeBuf {
    std::vector<u8> bytes = std::vector<u8>(4096, 0xCD);
    u32 nFill = 0;
    u32 Node(u8 nKind, u8 nDepth, u32 nId = 0)
    {
        const u32 n = nFill;
        nFill += sizeof(GmlNode);
        GmlTreeInitNode(At(n), nKind, nDepth);
        At(n)->nId = nId;
        return n;
    }
    // Reserves the bytes without setting them, so the item's link is garbage until
    // GmlTreeInsertCmdDesc writes it.
    u32 Item()
    {
        const u32 n = nFill;
        nFill += sizeof(GmlCmdDesc);
        return n;
    }
    GmlNode* At(u32 n) { return GmlTreeNode(bytes.data(), n); }
    u8* Base() { return bytes.data(); }
};

// The last argument of each insertion is the node inserted just before, not the parent; the place
// in the tree follows from the two depths.
TEST(GmlTree, InsertFollowsDocumentOrder)
{
    TreeBuf t;
    const u32 root = t.Node(GmlNode_Grammar, 0);
    const u32 a = t.Node(GmlNode_Scene, 1);
    ASSERT_TRUE(GmlTreeInsertNode(t.Base(), a, root));
    const u32 s1 = t.Node(GmlNode_Sentence, 2, 1);
    ASSERT_TRUE(GmlTreeInsertNode(t.Base(), s1, a));
    const u32 slot = t.Node(GmlNode_TextSlot, 3);
    ASSERT_TRUE(GmlTreeInsertNode(t.Base(), slot, s1));
    const u32 s2 = t.Node(GmlNode_Sentence, 2, 2);
    // Depth 2 after a slot of depth 3: the insertion has to climb from the slot to s1 and link s2
    // as its next sibling under a.
    ASSERT_TRUE(GmlTreeInsertNode(t.Base(), s2, slot));
    const u32 b = t.Node(GmlNode_Scene, 1);
    // Here the climb is from depth 2 to depth 1, past s2 to a, so b becomes a's sibling under the
    // root.
    ASSERT_TRUE(GmlTreeInsertNode(t.Base(), b, s2));
    EXPECT_EQ(t.At(root)->nChild, a);
    EXPECT_EQ(t.At(a)->nNext, b);
    EXPECT_EQ(t.At(b)->nParent, root);
    EXPECT_EQ(t.At(s1)->nNext, s2);
    EXPECT_EQ(t.At(s2)->nParent, a);
    EXPECT_EQ(t.At(a)->nChild, s1);
    EXPECT_EQ(t.At(slot)->nParent, s1);
    EXPECT_EQ(t.At(b)->nNext, kGmlNone);
    EXPECT_FALSE(GmlTreeInsertNode(t.Base(), kGmlNone, b));
}

TEST(GmlTree, ItemsOnlyInListsSlotsAndInstants)
{
    TreeBuf t;
    // The nodes are never linked into a tree, so acceptance rests on the kind alone. Each refused
    // kind is tried twice, as the first refusal must not open the way for a second item.
    for (u8 kind = GmlNode_Grammar; kind <= GmlNode_ListRef; ++kind) {
        const u32 n = t.Node(kind, 1);
        const u32 i1 = t.Item(), i2 = t.Item();
        const bool bTakes = kind == GmlNode_List || kind == GmlNode_TextSlot || kind == GmlNode_Instant;
        EXPECT_EQ(GmlTreeInsertCmdDesc(t.Base(), i1, n), bTakes) << int(kind);
        EXPECT_EQ(GmlTreeInsertCmdDesc(t.Base(), i2, n), bTakes) << int(kind);
        if (bTakes) {
            EXPECT_EQ(t.At(n)->nFirstItem, i1);
            EXPECT_EQ(t.At(n)->nLastItem, i2);
            EXPECT_EQ(GmlTreeItem(t.Base(), i1)->nNext, i2);
            EXPECT_EQ(GmlTreeItem(t.Base(), i2)->nNext, kGmlNone);
        }
    }
}

TEST(GmlTree, SentenceIdsAndAutomaticIds)
{
    TreeBuf t;
    const u32 root = t.Node(GmlNode_Grammar, 0);
    const u32 scene = t.Node(GmlNode_Scene, 1);
    ASSERT_TRUE(GmlTreeInsertNode(t.Base(), scene, root));
    // The probe lives outside the buffer and is never inserted, so its own ID cannot count as a
    // duplicate in the checks below.
    GmlNode probe{};
    GmlTreeInitNode(&probe, GmlNode_SimpleSentence, 2);
    ASSERT_TRUE(GmlTreeSetSimpSentID(t.Base(), scene, &probe));
    EXPECT_EQ(probe.nId, 0u);
    EXPECT_TRUE(GmlTreeCheckID(t.Base(), scene, &probe));
    // The largest ID makes the next automatic one overflow.
    const u32 s = t.Node(GmlNode_Sentence, 2, 0xFFFFFFFFu);
    ASSERT_TRUE(GmlTreeInsertNode(t.Base(), s, scene));
    const u32 slot = t.Node(GmlNode_TextSlot, 3);
    ASSERT_TRUE(GmlTreeInsertNode(t.Base(), slot, s));
    ASSERT_TRUE(GmlTreeSetSimpSentID(t.Base(), slot, &probe));
    EXPECT_EQ(probe.nId, 0u);  // 4294967295 + 1 wraps
    EXPECT_TRUE(GmlTreeCheckID(t.Base(), slot, &probe));
    // Sentence s already holds this ID in the same scene, so the check must refuse it, even when
    // it starts from the slot below s.
    probe.nId = 0xFFFFFFFFu;
    EXPECT_FALSE(GmlTreeCheckID(t.Base(), slot, &probe));
    // Nothing above a root-level list is a scene.
    const u32 list = t.Node(GmlNode_List, 1);
    // Depth 1 after the slot places the list beside the scene, directly under the root.
    ASSERT_TRUE(GmlTreeInsertNode(t.Base(), list, slot));
    EXPECT_FALSE(GmlTreeCheckID(t.Base(), list, &probe));
    EXPECT_FALSE(GmlTreeSetSimpSentID(t.Base(), list, &probe));
}

TEST(GmlTree, ReferencesShareTheItemsOfTheListOfTheirName)
{
    TreeBuf t;
    const u32 root = t.Node(GmlNode_Grammar, 0);
    const u32 scene = t.Node(GmlNode_Scene, 1);
    ASSERT_TRUE(GmlTreeInsertNode(t.Base(), scene, root));
    // The references are not inserted into the tree; the resolver reaches them through the link
    // records alone.
    const u32 ref = t.Node(GmlNode_ListRef, 3);
    t.At(ref)->szName[0] = 'b';
    const u32 other = t.Node(GmlNode_ListRef, 3);
    t.At(other)->szName[0] = 'z';
    const u32 listA = t.Node(GmlNode_List, 1);
    t.At(listA)->szName[0] = 'a';
    ASSERT_TRUE(GmlTreeInsertNode(t.Base(), listA, scene));
    const u32 listB = t.Node(GmlNode_List, 1);  // defined after the reference
    t.At(listB)->szName[0] = 'b';
    ASSERT_TRUE(GmlTreeInsertNode(t.Base(), listB, listA));
    const u32 item = t.Item();
    ASSERT_TRUE(GmlTreeInsertCmdDesc(t.Base(), item, listB));
    // The links lie behind the last item without moving nFill, so a later Node or Item call would
    // overwrite them. The second field is the offset of the next link, here 8 bytes on, and
    // kGmlNone ends the chain.
    GmlLink* links = reinterpret_cast<GmlLink*>(t.Base() + t.nFill);
    links[0] = {ref, t.nFill + 8};
    links[1] = {other, kGmlNone};
    GmlTreeResolveListrefs(t.Base(), root, t.nFill, nullptr, 0);
    EXPECT_EQ(t.At(ref)->nFirstItem, item);
    EXPECT_EQ(t.At(other)->nFirstItem, kGmlNone);
    // The same through a name index of the root's children.
    t.At(ref)->nFirstItem = kGmlNone;
    // An entry of kGmlNone is free. Eight entries for three names leave free ones, where the
    // search for the unknown name z can end.
    std::vector<u32> index(8, kGmlNone);
    // GmlTreeNameSlot gives the entry for a name whether it is still free or already filled, so
    // one call serves both storing and finding.
    for (u32 n : {scene, listA, listB}) index[GmlTreeNameSlot(t.Base(), index.data(), 8, t.At(n)->szName)] = n;
    EXPECT_EQ(index[GmlTreeNameSlot(t.Base(), index.data(), 8, t.At(listB)->szName)], listB);
    GmlTreeResolveListrefs(t.Base(), root, t.nFill, index.data(), 8);
    EXPECT_EQ(t.At(ref)->nFirstItem, item);
    EXPECT_EQ(t.At(other)->nFirstItem, kGmlNone);
}

}  // namespace
