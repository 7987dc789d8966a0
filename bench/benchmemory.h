#pragma once
// Memory figures of the benchmark process, for the benchmarks' counters.

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

// Resident set of the process now, in bytes.
inline double residentBytes()
{
    long pages = 0, resident = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (f) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Largest resident set the process has had, in bytes.
inline double peakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}
