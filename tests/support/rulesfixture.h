#pragma once
// The smallest special-mark rule program a front-end instance accepts,
// written out by hand: Chinese text as Chinese text, digits as a digit
// string, decimals as a number, anything else as a symbol. Test images of
// "grm.vrf" carry it so that instances can be created.

#include "common/vqresid.h"
#include "common/vqtypes.h"

#include <vector>

// {81221AFA-A316-40F4-826C-F2AEC87FE800}: the rule program's identifier.
vqResID RulesFixtureId();

// The program's 38 bytes.
std::vector<u8> RulesFixtureProgram();
