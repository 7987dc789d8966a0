#pragma once
// Output files that are never seen half-written: the data goes to a
// temporary file beside the target, and Commit() renames it into place in
// one step. Until then the target keeps its old content (or stays absent);
// an output that is abandoned, by an error or an exception, leaves nothing
// behind. The rename makes the new file visible whole; it does not force it
// to disk, so a power failure may still lose it.

#include "platform/file.h"

#include <string>

namespace platform {

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files of the
// AtomicFiles that are open at that moment before the process ends as the
// signal asks, so an interrupted writer leaves nothing behind. A signal that
// the process ignores stays ignored. Call once, early in main.
void RemoveTemporariesOnSignals();

class AtomicFile {
public:
    // Prepares to write szPath and creates the temporary file. Throws
    // FileError naming szPath when the target cannot be written: an empty
    // name, a directory, a device or pipe, an existing file without write
    // permission, or a directory that does not exist or refuses new files. A target that is
    // a symbolic link is written through: the file it points at is replaced
    // and the link stays. A replaced file keeps its permission bits.
    // The temporary file is ".~<name>.<pid>.<n>.tmp" beside the target.
    // Temporary files of the same target that a killed writer left behind
    // (their process no longer exists) are removed first.
    explicit AtomicFile(const std::string& szPath);
    // Removes the temporary file unless Commit() succeeded.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The temporary file, open for writing at position 0.
    File& GetFile() { return m_file; }
    const std::string& GetPath() const { return m_szPath; }
    const std::string& GetTempPath() const { return m_szTempPath; }

    // Closes the temporary file and renames it onto the target. Throws
    // FileError when either fails; the temporary file is then removed and
    // the target is as it was. Calling it again after success does nothing.
    void Commit();

    // Removes the file that Commit() would replace (through a link, the
    // file it points at; the link stays), so that until Commit() there is
    // none: for an output that must not stay beside a partner file that is
    // put in place before it. An absent target is fine. Throws FileError.
    void RemoveTarget();

private:
    std::string m_szPath;     // the target as the caller named it
    std::string m_szRealPath; // the file that is replaced (a link's target), by its system name
    std::string m_szTempPath; // the temporary file beside m_szRealPath
    File m_file;              // open on m_szTempPath until Commit()
    bool m_bCommitted = false;
    int m_nSignalSlot = -1;   // its place among the files a signal removes, -1 for none
};

} // namespace platform
