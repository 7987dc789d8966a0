/*
 * Lays out a WAVE image front to back; the samples are written as 16-bit values whatever format or
 * bit count the spec declares.
 */
#include "support/wavfile.h"

#include "support/bytebuilder.h"

std::vector<u8> BuildWav(const std::vector<i16>& samples, const WavSpec& spec)
{
    ByteBuilder b;
    b.Text("RIFF").U32Le(0).Text("WAVE");
    // The size says 3 though 4 bytes follow, since RIFF does not count the pad byte.
    if (spec.bExtraChunk) b.Text("LIST").U32Le(3).Text("abc").U8(0);
    const u16 nAlign = static_cast<u16>(spec.nChannels * spec.nBits / 8);
    const bool bExtensible = spec.nFormat == 0xFFFE && spec.nSubFormat != 0;
    b.Text("fmt ").U32Le(bExtensible ? 40 : 16);
    b.U16Le(spec.nFormat).U16Le(spec.nChannels).U32Le(spec.nRate).U32Le(spec.nRate * nAlign).U16Le(nAlign);
    b.U16Le(spec.nBits);
    if (bExtensible) {
        b.U16Le(22).U16Le(spec.nBits).U32Le(4).U32Le(spec.nSubFormat);
        for (u8 x : {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B})
            b.U8(x);
        b.U8(spec.bOddGuid ? 0x72 : 0x71);
    }
    b.Text("data").U32Le(spec.nDataSize.value_or(static_cast<u32>(samples.size() * 2)));
    for (i16 s : samples) b.U16Le(static_cast<u16>(s));
    // Replaces the 0 written at offset 4; two plain samples give 48 - 8 = 40.
    b.PatchU32Le(4, static_cast<u32>(b.Size() - 8));
    return b.Data();
}
