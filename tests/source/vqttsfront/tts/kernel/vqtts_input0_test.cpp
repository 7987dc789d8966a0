/*
 * Tests the input that reads text straight from memory, driven through the pInputTable that
 * InstanceRecord sets up. The fixture plants a text pointer and a length in the instance, moves
 * the position with Seek and Consume, and reads it back with Tell and Data.
 */
#include "vqttsfront/tts/kernel/vqtts_input0.h"

#include "instancerecord.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

class MemoryInputTest : public testing::Test {
protected:
    // Stores the caller's pointer without copying, so the text must outlive every read. The
    // position stays where it was.
    void Use(std::string_view text)
    {
        m_rec.p->pInputText = reinterpret_cast<const u8*>(text.data());
        m_rec.p->nInputTextLength = static_cast<u32>(text.size());
    }
    u32 Data(const u8** ppData) { return TtsInput_Data(m_rec.pHolder, &m_rec.p->pInputTable, ppData); }
    u32 Tell() { return TtsInput_Tell(m_rec.pHolder, &m_rec.p->pInputTable); }
    void Seek(u32 n) { TtsInput_Seek(m_rec.pHolder, &m_rec.p->pInputTable, n); }
    void Consume(u32 n) { TtsInput_Consume(m_rec.pHolder, &m_rec.p->pInputTable, n); }

    InstanceRecord m_rec;
};

TEST_F(MemoryInputTest, ServesTheTextFromThePosition)
{
    static constexpr std::string_view kText = "hello";
    Use(kText);
    const u8* pData = nullptr;
    EXPECT_EQ(Data(&pData), 5u);
    // Equal pointers show that the bytes are served in place, not from a copy.
    EXPECT_EQ(pData, reinterpret_cast<const u8*>(kText.data()));
    Consume(2);
    EXPECT_EQ(Tell(), 2u);
    EXPECT_EQ(Data(&pData), 3u);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(pData), 3), "llo");
    Seek(4);
    EXPECT_EQ(Data(&pData), 1u);
    EXPECT_EQ(*pData, 'o');
    Seek(0);
    EXPECT_EQ(Data(&pData), 5u);
}

TEST_F(MemoryInputTest, NeverReportsMoreBytesThanRemain)
{
    static constexpr std::string_view kText = "abc";
    struct Case {
        const char* name;
        u32 nLength;
        u32 nPosition;
        u32 nExpected;
    };
    static const Case kCases[] = {
        {"empty text", 0, 0, 0},
        {"at the end", 3, 3, 0},
        {"one past the end", 3, 4, 0},
        {"far past the end, as a drifting tell can give", 3, 0xFFFFFFFEu, 0},
        {"inside", 3, 1, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        m_rec.p->pInputText = reinterpret_cast<const u8*>(kText.data());
        m_rec.p->nInputTextLength = c.nLength;
        // Seek takes positions past the end, so Data has to compare before it subtracts: 3 -
        // 0xFFFFFFFE wraps to 5 in 32 bits and would report bytes that do not exist.
        Seek(c.nPosition);
        const u8* pData = nullptr;
        EXPECT_EQ(Data(&pData), c.nExpected);
    }
}

TEST_F(MemoryInputTest, ConsumeStopsAtTheEndAndNullTextIsEmpty)
{
    Use("abc");
    Consume(10);
    EXPECT_EQ(Tell(), 3u);
    const u8* pData = nullptr;
    EXPECT_EQ(Data(&pData), 0u);

    // Length 10 and position 0 would leave ten bytes, so only the null pointer can account for the
    // zero.
    m_rec.p->pInputText = nullptr;
    m_rec.p->nInputTextLength = 10;
    Seek(0);
    EXPECT_EQ(Data(&pData), 0u);
}

} // namespace
