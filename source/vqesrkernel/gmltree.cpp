/*
 * Links nodes and word items that the caller has placed in one buffer into a tree of byte offsets,
 * and finds them again by name or identifier. No record is allocated or moved here. Insertion
 * relies on document order: the node inserted last marks the path from which the next one is
 * linked, and sentence identifiers are derived along that same path. List references are resolved
 * last, when the lists' item chains are complete.
 */
#include "vqesrkernel/gmltree.h"

#include "common/vqmemory.h"

static bool sameName(const u16* a, const u16* b)
{
    // Units after the terminating zero are not compared; a name filling all 12 units needs no
    // zero.
    for (u32 i = 0; i < kGmlNameUnits; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
    return true;
}

void GmlTreeInitNode(GmlNode* pNode, u8 nKind, u8 nDepth)
{
    vqMemZero(pNode, sizeof(*pNode));
    // Offset 0 is a valid record, the buffer's first, so zeroed links would point at it.
    pNode->nNext = pNode->nChild = pNode->nParent = kGmlNone;
    pNode->nFirstItem = pNode->nLastItem = kGmlNone;
    pNode->nKind = nKind;
    pNode->nDepth = nDepth;
}

bool GmlTreeInsertNode(u8* pBase, u32 nNew, u32 nCurrent)
{
    GmlNode* pNew = GmlTreeNode(pBase, nNew);
    if (pNew == nullptr) return false;
    for (u32 n = nCurrent; n != kGmlNone;) {
        GmlNode* p = GmlTreeNode(pBase, n);
        // Deeper nodes are just passed. For a scene (depth 1) after a slot (depth 3), the slot and
        // its sentence stay unchanged, the previous scene gets nNext and the root becomes the
        // parent. An nCurrent other than the last node could overwrite an existing sibling link.
        if (p->nDepth == pNew->nDepth) p->nNext = nNew;
        if (p->nDepth + 1 == pNew->nDepth) {
            pNew->nParent = n;
            if (p->nChild == kGmlNone) p->nChild = nNew;
            break;
        }
        n = p->nParent;
    }
    return true;
}

bool GmlTreeInsertCmdDesc(u8* pBase, u32 nItem, u32 nNode)
{
    GmlNode* pNode = GmlTreeNode(pBase, nNode);
    if (pNode == nullptr || nItem == kGmlNone) return false;
    if (pNode->nKind != GmlNode_List && pNode->nKind != GmlNode_TextSlot && pNode->nKind != GmlNode_Instant)
        return false;
    auto* pItem = reinterpret_cast<GmlCmdDesc*>(pBase + nItem);
    pItem->nNext = kGmlNone;
    // nLastItem makes appending independent of the chain's length.
    if (pNode->nLastItem == kGmlNone) pNode->nFirstItem = nItem;
    else reinterpret_cast<GmlCmdDesc*>(pBase + pNode->nLastItem)->nNext = nItem;
    pNode->nLastItem = nItem;
    return true;
}

bool GmlTreeCheckID(const u8* pBase, u32 nCurrent, const GmlNode* pNew)
{
    u32 n = nCurrent;
    while (n != kGmlNone && GmlTreeNode(pBase, n)->nKind != GmlNode_Scene) n = GmlTreeNode(pBase, n)->nParent;
    if (n == kGmlNone) return false;
    if (n == nCurrent) return true;
    // pNew must not be linked yet, or it would match itself.
    for (u32 c = GmlTreeNode(pBase, n)->nChild; c != kGmlNone; c = GmlTreeNode(pBase, c)->nNext)
        if (GmlTreeNode(pBase, c)->nId == pNew->nId) return false;
    return true;
}

bool GmlTreeSetSimpSentID(const u8* pBase, u32 nCurrent, GmlNode* pNew)
{
    if (pNew == nullptr) return false;
    for (u32 n = nCurrent; n != kGmlNone; n = GmlTreeNode(pBase, n)->nParent) {
        const GmlNode* p = GmlTreeNode(pBase, n);
        if (p->nKind == GmlNode_Scene) {
            pNew->nId = 0;
            return true;
        }
        if (p->nKind == GmlNode_Sentence || p->nKind == GmlNode_SimpleSentence) {
            pNew->nId = p->nId + 1;  // 4294967295 wraps to 0
            return true;
        }
    }
    return false;
}

u32 GmlTreeNameSlot(const u8* pBase, const u32* pTable, u32 nSlots, const u16* szName)
{
    u32 h = 2166136261u;  // FNV-1a over the name's units
    for (u32 i = 0; i < kGmlNameUnits && szName[i] != 0; ++i) h = (h ^ szName[i]) * 16777619u;
    // Probing wraps by the mask, from slot 15 to 0 with 16 slots, and ends for an absent name only
    // because an empty slot exists.
    for (u32 s = h & (nSlots - 1);; s = (s + 1) & (nSlots - 1))
        if (pTable[s] == kGmlNone || sameName(GmlTreeNode(pBase, pTable[s])->szName, szName)) return s;
}

u32 GmlTreeIdSlot(const u8* pBase, const u32* pTable, u32 nSlots, u32 nScene, u32 nId)
{
    u32 h = (nId ^ nScene * 0x85EBCA6Bu) * 0x9E3779B1u;
    // The mask keeps only low bits, so the product's high bits are folded into them.
    h ^= h >> 16;
    for (u32 s = h & (nSlots - 1);; s = (s + 1) & (nSlots - 1)) {
        if (pTable[s] == kGmlNone) return s;
        const GmlNode* p = GmlTreeNode(pBase, pTable[s]);
        // Identifiers may repeat between scenes, so nParent must already be set in indexed
        // sentences.
        if (p->nId == nId && p->nParent == nScene) return s;
    }
}

void GmlTreeResolveListrefs(u8* pBase, u32 nRoot, u32 nFirstLink, const u32* pTable, u32 nSlots)
{
    const GmlNode* pRoot = GmlTreeNode(pBase, nRoot);
    if (pRoot == nullptr) return;
    for (u32 l = nFirstLink; l != kGmlNone;) {
        const auto* pLink = reinterpret_cast<const GmlLink*>(pBase + l);
        GmlNode* pRef = GmlTreeNode(pBase, pLink->nNode);
        if (pTable != nullptr) {
            const u32 nFound = pTable[GmlTreeNameSlot(pBase, pTable, nSlots, pRef->szName)];
            const GmlNode* pList = GmlTreeNode(pBase, nFound);
            // The index also holds scenes, whose names must not resolve a reference.
            if (pList != nullptr && pList->nKind == GmlNode_List) {
                // Only the chain's ends are copied, so items appended to the list later would
                // leave nLastItem stale.
                pRef->nFirstItem = pList->nFirstItem;
                pRef->nLastItem = pList->nLastItem;
            }
            l = pLink->nNext;
            continue;
        }
        for (u32 c = pRoot->nChild; c != kGmlNone; c = GmlTreeNode(pBase, c)->nNext) {
            const GmlNode* pList = GmlTreeNode(pBase, c);
            if (pList->nKind == GmlNode_List && sameName(pList->szName, pRef->szName)) {
                pRef->nFirstItem = pList->nFirstItem;
                pRef->nLastItem = pList->nLastItem;
                break;
            }
        }
        l = pLink->nNext;
    }
}
