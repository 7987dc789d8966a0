// Read-only file mapping: the bytes as written, empty files and refusals.
#include "platform/mappedfile.h"

#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

TEST(MappedFileTest, MapsTheBytes)
{
    ScratchDir dir;
    const std::string bytes("\x01\x02\x00\xFFtail", 8);
    dir.WriteFile("a.bin", bytes);
    platform::MappedFile m(dir.Join("a.bin"));
    ASSERT_EQ(m.Size(), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Data()), m.Size()), bytes);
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
