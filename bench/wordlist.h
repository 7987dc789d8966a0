#pragma once
// The word list of a front-end bench, one word a line, read in place: the
// file is mapped read-only and each line handed over as a range of it. The
// front-end runners and espeak_phonemes read their lists alike, and none of
// them copies the list into fresh memory (whose first touch of each page is
// charged to the process timed) or builds a C++ stream.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

class WordList {
public:
    explicit WordList(const char* szPath)
    {
        const int fd = open(szPath, O_RDONLY);
        if (fd < 0) return;
        struct stat st {};
        if (fstat(fd, &st) == 0 && st.st_size > 0) {
            void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED) {
                m_p = static_cast<const char*>(p);
                m_n = static_cast<size_t>(st.st_size);
            }
        }
        close(fd);
    }
    ~WordList()
    {
        if (m_p != nullptr) munmap(const_cast<char*>(m_p), m_n);
    }
    WordList(const WordList&) = delete;
    WordList& operator=(const WordList&) = delete;

    // False when the file could not be read (or is empty).
    bool Ok() const { return m_p != nullptr; }

    // Calls f(p, n) for each non-empty line, without its line feed, in
    // order; returns the lines handed over.
    template <class F>
    size_t ForEach(F f) const
    {
        size_t nLines = 0;
        for (const char* p = m_p; p != nullptr && p < m_p + m_n;) {
            const void* pFeed = std::memchr(p, '\n', static_cast<size_t>(m_p + m_n - p));
            const char* pEnd = pFeed != nullptr ? static_cast<const char*>(pFeed) : m_p + m_n;
            if (pEnd > p) {
                f(p, static_cast<size_t>(pEnd - p));
                nLines++;
            }
            p = pEnd + 1;
        }
        return nLines;
    }

private:
    const char* m_p = nullptr;
    size_t m_n = 0;
};
