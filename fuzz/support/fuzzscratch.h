#pragma once
// A scratch directory for fuzz targets whose reader takes a file name: made
// once per process in /dev/shm (a file system in memory) where it can be,
// under $TMPDIR (or /tmp) otherwise, made the current directory, and
// removed when the process ends. Inputs are written into it by name.

#include <cstddef>
#include <cstdint>
#include <string>

// The directory's path; the first call creates it and changes into it.
// Aborts when it cannot be made (a fuzz run without it would test nothing).
const std::string& FuzzScratchDir();

// Writes nSize bytes of pData (In) to szName inside the scratch directory,
// replacing an older file of that name.
void FuzzWriteFile(const std::string& szName, const uint8_t* pData, size_t nSize);
void FuzzWriteFile(const std::string& szName, const std::string& szBytes);

// Removes everything inside the scratch directory, so that one input's
// outputs cannot change how the next input is read.
void FuzzClearScratch();
