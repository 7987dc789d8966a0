#include "support/fuzzcefront.h"

#include "common/vqfileheader.h"
#include "data/builtindata.h"
#include "platform/builtinres.h"
#include "support/fuzzhost.h"
#include "tools/kores/koresreader.h"
#include "vqttsfront/tts/engine/kt-ce/kocefront_chsnamerule.h"
#include "vqttsfront/tts/engine/kt-ce/kocefrontdriver.h"
#include "vqttsfront/tts/kernel/vqheap.h"
#include "vqttsfront/tts/kernel/vqtts_inst.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

struct IdLess {
    bool operator()(const vqResID& a, const vqResID& b) const { return std::memcmp(&a, &b, sizeof a) < 0; }
};

const std::map<vqResID, std::vector<u8>, IdLess>& builtinImage()
{
    static const auto* pEntries = [] {
        auto* p = new std::map<vqResID, std::vector<u8>, IdLess>;
        RegisterBuiltinData();
        const platform::BuiltinResource* pImage = platform::FindBuiltinFile("grm.vrf");
        if (pImage == nullptr) std::abort();
        const kores::Container c = kores::ReadContainer(std::span<const u8>(pImage->pData, pImage->nSize));
        for (const kores::EntryInfo& e : c.entries) {
            const std::span<const u8> data = c.Data(e);
            (*p)[e.id] = std::vector<u8>(data.begin(), data.end());
        }
        return p;
    }();
    return *pEntries;
}

// GBK sentences: surnames before given names (单, 曾 and 朴 after 小 and 老),
// the lexicon's 重庆, dictionary words of two to five characters, and a full
// stop.
const std::vector<std::vector<u8>>& sentences()
{
    static const std::vector<std::vector<u8>> texts = {
        {0xB5, 0xA5, 0xC3, 0xF7, 0xD2, 0xF8, 0xD0, 0xD0, 0xD6, 0xD8, 0xC7, 0xEC, 0xB0, 0xA1},  // 单明银行重庆啊
        {0xD4, 0xF8, 0xD0, 0xA1, 0xC3, 0xF7, 0xCB, 0xB5, 0xD6, 0xD8, 0xC7, 0xEC, 0xD2, 0xF8,
         0xD0, 0xD0, 0xBA, 0xDC, 0xBA, 0xC3, 0xA1, 0xA3},  // 曾小明说重庆银行很好。
        {0xD0, 0xA1, 0xB5, 0xA5, 0xC3, 0xF7, 0xCC, 0xEC, 0xC8, 0xA5, 0xB3, 0xA4, 0xC9, 0xB3,
         0xC0, 0xD6, 0xB6, 0xBC, 0xC7, 0xF8},  // 小单明天去长沙乐都区
        {0xC0, 0xCF, 0xC6, 0xD3, 0xBA, 0xCD, 0xBD, 0xE2, 0xB7, 0xC5, 0xBE, 0xFC, 0xB6, 0xBC,
         0xC0, 0xB4, 0xC1, 0xCB},  // 老朴和解放军都来了
        {0xD6, 0xD0, 0xBB, 0xAA, 0xC8, 0xCB, 0xC3, 0xF1, 0xB9, 0xB2, 0xBA, 0xCD, 0xB9, 0xFA,
         0xB3, 0xC9, 0xC1, 0xA2, 0xC1, 0xCB},  // 中华人民共和国成立了
    };
    return texts;
}

struct Work {
    CeSentence sentence;
    CeSegment seg;
};

void checkWords(const TtsWordRecord* pWords, u8 nWords)
{
    // Alternatives lie back to back; the session adds one separator between
    // two when it writes the words, and the whole must fit the record's ids.
    if (nWords > 128) __builtin_trap();
    for (u32 w = 0; w < nWords; w++) {
        if (pWords[w].nAlternatives < 1 || pWords[w].nLength + pWords[w].nAlternatives - 1 > 128u) __builtin_trap();
        for (u32 i = 0; i < pWords[w].nLength; i++)
            if (pWords[w].aIds[i] > 80) __builtin_trap();  // only Mandarin phone ids (no separators yet)
    }
}

// Appends text as Chinese runs (and a run of letters between two
// sentences), writing the pending words out whenever the front end asks.
void readText(TtsHeapHolder* pHolder, CeFrontEnd* pFront, Work* pWork, TtsWordRecord* pWords, u8* pnWords,
              const std::vector<u8>& text, u8 nKind)
{
    size_t nAt = 0;
    for (int guard = 0; nAt < text.size() && guard < 64; guard++) {
        const u32 n = CeFrontEnd_Append(pHolder, pFront, &pWork->seg, nKind, text.data() + nAt,
                                        static_cast<u32>(text.size() - nAt));
        if (n > text.size() - nAt) __builtin_trap();
        CeFrontEnd_Flush(pHolder, pFront, &pWork->seg);
        checkWords(pWords, *pnWords);
        if (n == 0) {
            CeFrontEnd_EndSentence(pHolder, pFront, &pWork->seg, &pWork->sentence, 0, 0);
            CeFrontEnd_Reset(&pWork->seg, &pWork->sentence);
            *pnWords = 0;
        }
        nAt += n;
    }
}

void readAll(vqResGroup* pGroup, const std::vector<u8>& picked)
{
    // Work areas of the process, cleared for each reading: under the
    // sanitizers, blocks allocated afresh for each input cost more in new
    // pages than the reading itself.
    static std::vector<u8> heap(64 * 1024);
    static const auto work = std::make_unique<Work>();
    static const auto words = std::make_unique<TtsWordRecord[]>(128);
    std::fill(heap.begin(), heap.end(), 0);
    *work = Work{};
    std::fill_n(words.get(), 128, TtsWordRecord{});
    TtsHeapHolder* pHolder = nullptr;
    if (TtsHeapHolder_Create(&pHolder, heap.data(), static_cast<u32>(heap.size())) != 0) std::abort();
    CeFrontEnd front = {};
    CeFrontEnd_Create(pHolder, &front, pGroup, nullptr);
    u8 nWords = 0;
    u32 nStatus = 0;
    CeFrontEnd_Reset(&work->seg, &work->sentence);
    work->seg.pWords = words.get();
    work->seg.pnWordCount = &nWords;
    work->seg.pnWordStatus = &nStatus;
    const u32 nFree = TtsHeap_TempFree(pHolder->pHeap);

    std::vector<std::vector<u8>> texts = sentences();
    texts.push_back(picked);
    std::vector<u8> all;  // every sentence in one text: runs longer than the segment buffer
    for (const auto& t : sentences()) all.insert(all.end(), t.begin(), t.end());
    texts.push_back(all);
    static const std::vector<u8> kLetters = {'I', 'B', 'M', '\'', 's'};
    for (const auto& text : texts) {
        readText(pHolder, &front, work.get(), words.get(), &nWords, text, kCeKindChinese);
        readText(pHolder, &front, work.get(), words.get(), &nWords, kLetters, kCeKindLetters);
        CeFrontEnd_EndSentence(pHolder, &front, &work->seg, &work->sentence, 0, 0);
        CeFrontEnd_Reset(&work->seg, &work->sentence);
        nWords = 0;
    }
    if (TtsHeap_TempFree(pHolder->pHeap) != nFree) __builtin_trap();  // a temporary block kept
    CeFrontEnd_Destroy(pHolder, &front);
    (void)TtsHeapHolder_Destroy(pHolder);
}

} // namespace

const std::vector<u8>& FuzzBuiltinResource(const vqResID& id)
{
    static const std::vector<u8> kNone;
    const auto& image = builtinImage();
    const auto it = image.find(id);
    return it == image.end() ? kNone : it->second;
}

namespace {

const u16 kOwnName[] = {'z', 'h', '.', 'v', 'r', 'f', 0};
const u16 kFuzzName[] = {'f', 'u', 'z', 'z', '.', 'v', 'r', 'f', 0};
const u16 kPatchName[] = {'p', 'a', 't', 'c', 'h', '.', 'v', 'r', 'f', 0};

// The process's two hosts (mapped, read), each serving the built-in Chinese
// resources other than id as "zh.vrf". A process fuzzes one resource: the
// first call's id is the one left out.
FuzzHost* chineseHosts(const vqResID& id)
{
    static FuzzHost* pHosts = [&id] {
        std::vector<kores::Entry> entries;
        for (const vqResID& own : {MandarinDictionaryId, WordLexiconId, NameModelId})
            if (std::memcmp(&own, &id, sizeof id) != 0) entries.push_back({own, FuzzBuiltinResource(own), "built-in"});
        const std::vector<u8> image = kores::WrapDataFile(kores::WriteContainer(entries, kores::Layout::Engine), false, false);
        auto* p = new FuzzHost[2]{FuzzHost(true), FuzzHost(false)};  // lives for the process
        for (int i = 0; i < 2; i++) {
            p[i].PutFile("zh.vrf", image);
            // A reading allocates hundreds of small blocks, more so through
            // reads (a private copy of every list looked up).
            p[i].RecycleBlocks();
        }
        return p;
    }();
    return pHosts;
}

// Opens the front end over "zh.vrf" and szFuzzFile in each host and reads.
void readInHosts(FuzzHost* pHosts, const u16* szFuzzFile, const std::vector<u8>& picked)
{
    for (int i = 0; i < 2; i++) {
        FuzzHost& host = pHosts[i];
        UserSystemState* pSys = host.Start();
        if (pSys == nullptr) std::abort();  // the host alone always starts
        const u16* names[] = {kOwnName, szFuzzFile};
        vqResGroup* pGroup = nullptr;
        if (vqResGroup_Create(pSys, names, 2, &pGroup) == 0) {
            readAll(pGroup, picked);
            vqResGroup_Destroy(pGroup);
        }
        host.Stop(pSys);
    }
}

} // namespace

void FuzzReadChinese(const vqResID& id, std::span<const u8> bytes, const std::vector<u8>& picked)
{
    FuzzHost* pHosts = chineseHosts(id);
    std::vector<u8> image;
    try {
        image = kores::WrapDataFile(
            kores::WriteContainer({{id, std::vector<u8>(bytes.begin(), bytes.end()), "fuzz"}}, kores::Layout::Engine),
            false, false);
    } catch (const std::runtime_error&) {
        return;  // an empty resource: no container to serve
    }
    for (int i = 0; i < 2; i++) pHosts[i].PutFile("fuzz.vrf", image);
    readInHosts(pHosts, kFuzzName, picked);
}

void FuzzReadChinesePatched(const vqResID& id, u32 nAt, std::span<const u8> patch, const std::vector<u8>& picked)
{
    FuzzHost* pHosts = chineseHosts(id);
    const std::vector<u8>& builtin = FuzzBuiltinResource(id);
    if (nAt > builtin.size() || patch.size() > builtin.size() - nAt) std::abort();  // the caller's bounds
    // The built-in resource alone in a data file, made once; nDataAt is where
    // its bytes start in the file.
    static const u32 nDataAt = [&] {
        const std::vector<u8> image = kores::WrapDataFile(
            kores::WriteContainer({{id, builtin, "built-in"}}, kores::Layout::Engine), false, false);
        const kores::Container c = kores::ReadContainer(image);
        const u32 n = kFileHeaderBytes + c.entries.at(0).nOffset;
        if (n + builtin.size() > image.size() || std::memcmp(image.data() + n, builtin.data(), builtin.size()) != 0)
            std::abort();
        for (int i = 0; i < 2; i++) pHosts[i].PutFile("patch.vrf", image);
        return n;
    }();
    for (int i = 0; i < 2; i++) std::copy(patch.begin(), patch.end(), pHosts[i].File("patch.vrf")->begin() + nDataAt + nAt);
    readInHosts(pHosts, kPatchName, picked);
    for (int i = 0; i < 2; i++)
        std::copy_n(builtin.begin() + nAt, patch.size(), pHosts[i].File("patch.vrf")->begin() + nDataAt + nAt);
}

std::vector<u8> FuzzPickedText(std::span<const u8> bytes)
{
    std::vector<u8> text;
    const size_t nFrom = bytes.size() > 16 ? bytes.size() - 16 : 0;
    for (size_t i = nFrom; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<u8>(0xB0 + bytes[i] % 72));
        text.push_back(static_cast<u8>(0xA1 + bytes[i + 1] % 94));
    }
    return text;
}
