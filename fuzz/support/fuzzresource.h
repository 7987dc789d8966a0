#pragma once
// One resource of a fuzz input served alone in a "grm.vrf" (no checksum:
// the container's own reader has a target of its own), through both of the
// engine's read paths, mapped and then read.

#include "common/vqresid.h"
#include "common/vqtypes.h"

#include <cstddef>
#include <functional>

struct vqResGroup;

// Calls read (In) with a resource group over the image, once mapped and
// once through reads; does nothing for an empty input (no container to
// serve). Aborts when the host alone does not start.
void FuzzServeResource(const vqResID& id, const u8* pData, size_t nSize, const std::function<void(vqResGroup*)>& read);
