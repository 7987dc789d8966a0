#pragma once
// The resource file as C source (g_pGrmResBuf.c), for firmware that links
// the resource into its image: its length as "const int g_pGrmResBufLen",
// then every byte as "0x%x, " in "const char g_pGrmResBuf[]", 32 to a line.

#include "platform/file.h"
#include "resforge/globals.h"

inline constexpr const char* kCArrayFileName = "g_pGrmResBuf.c";
inline constexpr u32 kCArrayBytesPerLine = 32;

// Writes the C text of every byte of in (In, read from its start) to out
// (Out, at its position), reading and writing in pieces. With a name
// szSourceName (In, optional) a first line names the file the bytes come
// from and its CRC and length as the POSIX cksum command prints them:
//   /* vqResource.vrf: cksum 1234567890 3644 (the POSIX CRC and the length of its bytes) */
// so that a user can tell which resource file a C copy was made from.
// Throws platform::FileError when either fails.
void WriteCArrayText(platform::File& in, platform::File& out, const char* szSourceName = nullptr);

// The CRC of the POSIX cksum command over every byte of in (In, read from
// its start), its length included. Throws platform::FileError.
u32 PosixCksum(platform::File& in);

// Writes the C text of the file szIn (In) to szOut, which appears only once
// it is complete. Returns -1; after "Error:open file %s failed.\r\n" or
// "Error:new file %s failed.\r\n" returns 0 and leaves szOut as it was.
i32 WriteBinToCArray(const char* szIn, const char* szOut);
