#pragma once
// The three read-only resources a full engine object reads at creation,
// written for tests with a correct "Corvane File" header and checksum:
// "vqCMNParam.vrf" (8000, model type, eight cepstral-mean start values),
// "vqMHTab.vrf" (8000, model type, a table without fallbacks) and
// "vqModel.vrf" (8000, model type).

#include "common/vqtypes.h"
#include "support/bytebuilder.h"
#include "support/datafile.h"
#include "support/testhost.h"

#include <array>
#include <vector>

inline constexpr std::array<i32, 8> kTestCmn = {249, -1475, -18, -1138, -235, -118, -138, 7349};

inline std::vector<u8> CmnParamPayload(u32 nTag = 8000, u32 nType = 1)
{
    ByteBuilder b;
    b.U32Le(nTag).U32Le(nType);
    for (i32 v : kTestCmn) b.U32Le(static_cast<u32>(v));
    return b.Data();
}

inline std::vector<u8> MHTabPayload(u32 nTag = 8000, u32 nType = 1)
{
    ByteBuilder b;
    b.U32Le(nTag).U32Le(nType).Zeros(2 * 16);  // 16 states, none with a fallback
    return b.Data();
}

inline std::vector<u8> ModelPayload(u32 nType = 1)
{
    ByteBuilder b;
    b.U32Le(8000).U32Le(nType);
    return b.Data();
}

// Puts all three resources of model type nType on the host.
inline void PutEngineResources(TestHost& host, u32 nType = 1)
{
    host.PutFile("vqCMNParam.vrf", BuildDataFile(CmnParamPayload(8000, nType)));
    host.PutFile("vqMHTab.vrf", BuildDataFile(MHTabPayload(8000, nType)));
    host.PutFile("vqModel.vrf", BuildDataFile(ModelPayload(nType)));
}

// The payload of a fresh session record of nType: 144 bytes.
inline std::vector<u8> FreshSessionPayload(u32 nType = 1)
{
    ByteBuilder b;
    b.Zeros(64).U32Le(8000).U32Le(nType);
    for (i32 v : kTestCmn) b.U32Le(static_cast<u32>(v));
    b.U32Le(3000000).U32Le(0).U32Le(0).U32Le(0).U32Le(1).Zeros(20);
    return b.Data();
}
