// esrrec: recognises WAV files against a stored grammar.
#include "tools/esrrec/esrrec.h"

#include <malloc.h>

#include <iostream>

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    // Each file gets a fresh engine, whose large blocks would otherwise be
    // mapped anew and returned to the system every time (a page fault for
    // every page the search touches): keep them in the heap for the next.
    (void)mallopt(M_MMAP_THRESHOLD, 256 << 20);
    (void)mallopt(M_TRIM_THRESHOLD, 512 << 20);
    return esrrec::RunEsrRec(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
