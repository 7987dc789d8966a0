#pragma once
// A stream group opens one stream over each pack's whole container, checks
// that each is a KoResV4 container in the tool layout (common/
// vqkoreslayout.h), and finds entries by their 16-byte identifier. Groups
// and the streams they hand out live on the top of the tool heap and are
// released in the reverse order of their creation.
//
// When a pack knows its container's size, opening checks the whole
// directory against it (the count, and every entry's offset and size), so
// a truncated or damaged container is refused before any entry is used.
// With a size of 0 (unknown) only the magic can be checked.

#include "common/vqresid.h"
#include "common/vqtypes.h"
#include "resforge/vqcommon/vqheap.h"
#include "resforge/vqcommon/vqres.h"
#include "resforge/vqcommon/vqrespack.h"

struct vqResStreamGroup {
    vqRes* pStreams;  // one stream per container, on the heap's top
    u32 nCount;       // number of streams
};

// Takes a group from the top of pHolder's heap with one stream over the
// whole container of each of the n packs at pPacks (In; they must outlive
// the group). Returns null, having given back what it took, when n is 0,
// the heap is full, or a container does not begin with the 8-byte magic
// "KoResV4\0" or (size known) its directory does not fit it.
[[nodiscard]] vqResStreamGroup* vqResStreamGroup_Open(vqHeapHolder* pHolder, vqResPack* pPacks, u32 n);

// A new stream (on the heap's top) over the first entry whose identifier
// equals *pId (In), searching the containers in order and each directory
// in order; null when there is none, an entry's range does not fit its
// container, or the heap is full.
[[nodiscard]] vqRes* vqResStreamGroup_Find(vqHeapHolder* pHolder, vqResStreamGroup* pGroup, const vqResID* pId);

// A new group (on the heap's top) of streams over every entry whose
// identifier equals *pId, in container and directory order; null when
// there is none (nothing is allocated then) or the heap is full.
[[nodiscard]] vqResStreamGroup* vqResStreamGroup_FindAll(vqHeapHolder* pHolder, vqResStreamGroup* pGroup,
                                                         const vqResID* pId);

// Gives the group's streams and the group back to the heap.
void vqResStreamGroup_Close(vqHeapHolder* pHolder, vqResStreamGroup* pGroup);
