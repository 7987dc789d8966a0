/*
 * Writes a 28-byte header in front of the payload; only its three 32-bit fields change with the
 * byte order.
 */
#include "support/datafile.h"

#include "support/bytebuilder.h"
#include "support/checksumref.h"

std::vector<u8> BuildDataFile(std::span<const u8> payload, const DataFileSpec& spec)
{
    u32 nSum = 0, nCount = 0;
    if (spec.bCheckSum) CheckSumReference(payload, &nSum, &nCount);
    // A given checksum replaces the computed one, and is stored even when bCheckSum is false.
    if (spec.checkSum) nSum = *spec.checkSum;
    const u32 nSize = spec.size ? *spec.size : static_cast<u32>(payload.size());
    ByteBuilder b;
    b.Text("Corvane File");
    b.U8(spec.orderByte ? *spec.orderByte : (spec.bBigEndian ? 0 : 0xFF)).Zeros(3);
    for (u32 v : {spec.nMark, nSize, nSum}) {
        if (spec.bBigEndian) b.U32Be(v);
        else b.U32Le(v);
    }
    b.Bytes(payload);
    return b.Data();
}
