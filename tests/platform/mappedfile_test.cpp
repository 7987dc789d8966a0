// Read-only file mapping: the bytes as written, empty files and refusals.
#include "platform/mappedfile.h"

#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

TEST(MappedFileTest, MapsTheBytes)
{
    ScratchDir dir;
    // A small file (read into a buffer) and files either side of 256 KB
    // (the largest read, the smallest mapped).
    std::string patterned(256 * 1024 + 1, '\0');
    for (size_t i = 0; i < patterned.size(); ++i) patterned[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    for (const std::string& bytes :
         {std::string("\x01\x02\x00\xFFtail", 8), patterned.substr(0, 256 * 1024 - 1), patterned}) {
        dir.WriteFile("a.bin", bytes);
        platform::MappedFile m(dir.Join("a.bin"));
        ASSERT_EQ(m.Size(), bytes.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Data()), m.Size()), bytes);
    }
}

TEST(MappedFileTest, EmptyFileHasNoBytes)
{
    ScratchDir dir;
    dir.WriteFile("e.bin", "");
    platform::MappedFile m(dir.Join("e.bin"));
    EXPECT_EQ(m.Size(), 0u);
    EXPECT_EQ(m.Data(), nullptr);
}

TEST(MappedFileTest, RefusesWhatCannotBeMapped)
{
    ScratchDir dir;
    for (const std::string& path : {dir.Join("missing.bin"), dir.Path()}) {
        try {
            platform::MappedFile m(path);
            ADD_FAILURE() << path << " was mapped";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), path + ": cannot open");
        }
    }
}
