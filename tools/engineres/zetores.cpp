/*
 * Builds the number grammar and the band lexicons from a text description. ParseZetoSpec turns the
 * text into a checked ZetoSpec, and the later steps rely on its limits instead of testing again.
 * WriteZetoResources creates one engine over the directory that already holds the state tree,
 * sends each word list through buildLexicon, joins the number lexicons with LayNumbGrammar and
 * writes the files once everything is built. Lexicons and grammar nodes are tied together by
 * checksum, so the checksums must be distinct.
 */
#include "tools/engineres/zetores.h"

#include "common/vqbyteorder.h"
#include "common/vqchecksum.h"
#include "common/vqerrorcode.h"
#include "common/vqmem.h"
#include "platform/atomicfile.h"
#include "platform/builtinres.h"
#include "platform/codepage.h"
#include "tools/common/gmlchost.h"
#include "tools/kores/koreswriter.h"
#include "vqesrkernel/esrobj.h"
#include "vqesrkernel/esrsession.h"
#include "vqesrkernel/grmengine.h"
#include "vqesrkernel/grmgrm.h"
#include "vqesrkernel/grmhmmidgen.h"
#include "vqesrkernel/grmlex.h"
#include "vqesrkernel/grmlexicon.h"
#include "vqesrkernel/vqesrapi.h"

#include <algorithm>
#include <charconv>
#include <sstream>

static constexpr char kNumbFile[] = "vqNumb.vrf";

// Takes decimal or 0x-prefixed hex and demands that the whole string is used: "0x1F" gives 31,
// while "12a", "-1", an empty string and a value beyond 32 bits are refused. *pOut can be changed
// even on failure, since "12a" stores 12 before the leftover is noticed.
static bool parseU32(const std::string& s, u32* pOut)
{
    int base = 10;
    const char* b = s.data();
    // from_chars does not accept the prefix itself, so it is skipped by hand. A bare "0x" is too
    // short for this branch and fails as decimal, stopping at the x.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) base = 16, b += 2;
    const char* e = s.data() + s.size();
    auto [p, ec] = std::from_chars(b, e, *pOut, base);
    return ec == std::errc() && p == e && b != e;
}

// A node link: a number, "final" (the node after the last inner one, known
// only at the end: kept as a sentinel) or 0.
static constexpr u32 kLinkFinal = 0xFFFFFFFFu;
static bool parseLink(const std::string& s, u32* pOut)
{
    if (s == "final") {
        *pOut = kLinkFinal;
        return true;
    }
    return parseU32(s, pOut);
}

bool ParseZetoSpec(std::string_view text, ZetoSpec* pSpec, std::string* pError)
{
    pError->clear();
    // Filled locally and moved out at the end, so *pSpec is untouched when the text is refused.
    ZetoSpec spec;
    bool aHave[14] = {};  // digits 0-9, ten, hundred, thousand, point
    std::istringstream in{std::string(text)};
    std::string line;
    u32 nLine = 0;
    std::vector<u32> bandLines;  // the line of each band, for its words' check
    // Reads nLine at the time of the call. Checks after the reading loop therefore report the last
    // line read, unless they set nLine first.
    auto fail = [&](const std::string& why) {
        *pError = "zetores.txt line " + std::to_string(nLine) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++nLine;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A # starts a comment anywhere in a line, so no label, reading or word can contain one.
        const size_t nHash = line.find('#');
        if (nHash != std::string::npos) line.resize(nHash);
        std::istringstream ws(line);
        std::vector<std::string> w;
        for (std::string t; ws >> t;) w.push_back(t);
        if (w.empty()) continue;
        // Keyword and word count are matched together; a known keyword with the wrong number of
        // words falls through to the "unknown line" error.
        if (w[0] == "reading" && w.size() == 3) {
            const std::u16string t = platform::Utf8ToUtf16(w[2]);
            // A reading is a word of its own (the digits) and a piece of the
            // band words: it is held to a word's length.
            if (t.size() > kGrmLexMaxTextUnits) return fail("a reading longer than 128 characters");
            u32 v = 0;
            std::u16string* pSlot = nullptr;
            u32 nSlot = 0;
            // nSlot is the reading's place in aHave, which is how a missing reading is found
            // later. A second reading of the same number replaces the first.
            if (w[1] == "point") pSlot = &spec.szPoint, nSlot = 13;
            else if (!parseU32(w[1], &v)) return fail("a reading of \"" + w[1] + "\"");
            else if (v < 10) pSlot = &spec.aDigit[v], nSlot = v;
            else if (v == 10) pSlot = &spec.szTen, nSlot = 10;
            else if (v == 100) pSlot = &spec.szHundred, nSlot = 11;
            else if (v == 1000) pSlot = &spec.szThousand, nSlot = 12;
            else return fail("a reading of \"" + w[1] + "\"");
            *pSlot = t;
            aHave[nSlot] = true;
        } else if (w[0] == "numblex" && w.size() >= 3) {
            std::vector<ZetoWord> words;
            for (size_t i = 2; i < w.size(); ++i) {
                const size_t eq = w[i].find('=');
                ZetoWord word;
                if (eq == std::string::npos || !parseU32(w[i].substr(0, eq), &word.nId) || eq + 1 == w[i].size())
                    return fail("a word is <id>=<text>: \"" + w[i] + "\"");
                word.text = platform::Utf8ToUtf16(w[i].substr(eq + 1));
                if (word.text.size() > kGrmLexMaxTextUnits) return fail("a word longer than 128 characters");
                words.push_back(std::move(word));
            }
            // Labels must be unique because numbnode lines find their lexicon by label.
            for (const std::string& l : spec.numbLabels)
                if (l == w[1]) return fail("the lexicon \"" + w[1] + "\" is given twice");
            if (spec.numbLexicons.size() == kGrmNumbMaxLexicons)
                return fail("the number grammar has room for " + std::to_string(kGrmNumbMaxLexicons) + " lexicons");
            spec.numbLabels.push_back(w[1]);
            spec.numbLexicons.push_back(std::move(words));
        } else if (w[0] == "numbnode" && w.size() == 5) {
            // Nodes are numbered by the order of their lines, the first being 1. The lexicon is
            // looked up among those read so far, so its numblex line has to come earlier.
            ZetoNode node{};
            size_t k = 0;
            while (k < spec.numbLabels.size() && spec.numbLabels[k] != w[1]) ++k;
            if (k == spec.numbLabels.size()) return fail("no lexicon \"" + w[1] + "\" before this node");
            node.nLexicon = static_cast<u32>(k);
            if (w[2] != "end" && w[2] != "-") return fail("\"end\" or \"-\" expected");
            node.bEnd = w[2] == "end";
            // Links are only parsed here. Their range is checked after the last line, since a link
            // can point to a node not yet read and the final node's number depends on the count.
            if (!parseLink(w[3], &node.nNext) || !parseLink(w[4], &node.nAlt)) return fail("a link is a node, final or 0");
            spec.numbNodes.push_back(node);
        } else if (w[0] == "band" && w.size() == 7) {
            ZetoBand band;
            band.szFile = w[1];
            // These limits protect BandWords and ReadNumber: a zero step would stay on one ID for
            // ever, and ReadNumber handles four digits. With scale 10 the last ID may be 99999,
            // which is read as 9999 and one decimal. The scale is tested before it is used as a
            // divisor.
            if (!parseU32(w[2], &band.nCrc) || !parseU32(w[3], &band.nFirst) || !parseU32(w[4], &band.nLast) ||
                !parseU32(w[5], &band.nStep) || !parseU32(w[6], &band.nScale) || band.nStep == 0 ||
                band.nFirst > band.nLast || (band.nScale != 1 && band.nScale != 10) ||
                band.nLast / band.nScale > 9999)
                return fail("band <file> <checksum> <first> <last> <step> <1|10>, within 0 to 9999");
            spec.bands.push_back(band);
            bandLines.push_back(nLine);
        } else {
            return fail("unknown line \"" + w[0] + "\"");
        }
    }
    for (bool b : aHave)
        if (!b) return fail("the readings of 0 to 9, 10, 100, 1000 and point are needed");
    // A band word strings readings together: each must still fit a lexicon
    // word. It holds at most 14 of them (a zero, a digit and a unit for each
    // of four places, then the point and a digit), so the words are made
    // and measured only when a reading is long enough to matter.
    size_t nLongest = spec.szTen.size();
    for (const std::u16string* p : {&spec.szHundred, &spec.szThousand, &spec.szPoint})
        nLongest = std::max(nLongest, p->size());
    for (const std::u16string& d : spec.aDigit) nLongest = std::max(nLongest, d.size());
    // With a limit of 128, readings of up to 9 units skip this loop (14 * 9 = 126), while one of
    // 10 units (140) has all the band words made and measured.
    for (size_t b = 0; nLongest * 14 > kGrmLexMaxTextUnits && b < spec.bands.size(); ++b)
        for (const ZetoWord& word : BandWords(spec, spec.bands[b]))
            if (word.text.size() > kGrmLexMaxTextUnits) {
                // Points the message back at the band's own line, as reading has long passed it.
                nLine = bandLines[b];
                return fail("the band word of " + std::to_string(word.nId) + " is longer than 128 characters");
            }
    // The links: inside the grammar, never to node 1, and acyclic (every
    // link goes to a later node, as in the networks the builder makes).
    const u32 nInner = static_cast<u32>(spec.numbNodes.size());
    // Node 0 is the start, 1 to nInner are the nodes read, and nFinal closes the grammar, so there
    // are nInner + 2 nodes. At the limit of 254 inner nodes the final one is 255, the largest
    // number that fits the byte-wide links LayNumbGrammar writes.
    const u32 nFinal = nInner + 1;
    nLine = 0;
    if (nInner == 0 || nFinal + 1 > kZetoNumbMaxNodes) return fail("the number grammar needs 1 to 254 nodes");
    std::vector<bool> used(spec.numbLexicons.size(), false);
    for (u32 j = 1; j <= nInner; ++j) {
        ZetoNode& node = spec.numbNodes[j - 1];
        // The sentinel is replaced in place before the range test, so later code sees plain node
        // numbers. A link of 0 passes here as "none", but nNext may not be 0.
        for (u32* pLink : {&node.nNext, &node.nAlt}) {
            if (*pLink == kLinkFinal) *pLink = nFinal;
            if (*pLink != 0 && (*pLink < 2 || *pLink > nFinal))
                return fail("node " + std::to_string(j) + " links to " + std::to_string(*pLink) +
                            ": links go to a node from 2 to final");
        }
        if (node.nNext == 0) return fail("node " + std::to_string(j) + " leads nowhere");
        used[node.nLexicon] = true;
    }
    // No cycle: removing nodes nothing links to must use them all up.
    std::vector<u32> nIn(nFinal + 1, 0);
    for (const ZetoNode& node : spec.numbNodes)
        for (u32 l : {node.nNext, node.nAlt}) ++nIn[l];
    std::vector<u32> ready;
    // Node 1 is in this first set, since no link may lead to it.
    for (u32 j = 1; j <= nInner; ++j)
        if (nIn[j] == 0) ready.push_back(j);
    u32 nRemoved = 0;
    // Example: with links 1 to 2, 2 to 3 and 3 back to 2, node 2 starts with a count of 2.
    // Removing node 1 lowers it to 1, nothing else becomes ready, and 1 removed node against 3
    // shows the cycle.
    while (!ready.empty()) {
        const ZetoNode& node = spec.numbNodes[ready.back() - 1];
        ready.pop_back();
        ++nRemoved;
        for (u32 l : {node.nNext, node.nAlt})
            if (l != 0 && l != nFinal && --nIn[l] == 0) ready.push_back(l);
    }
    if (nRemoved != nInner) return fail("the number grammar has a cycle");
    // LayNumbGrammar depends on this: each lexicon having a node of its own means there are at
    // least two more nodes than lexicons.
    for (size_t k = 0; k < used.size(); ++k)
        if (!used[k]) return fail("the lexicon \"" + spec.numbLabels[k] + "\" is not used");
    *pSpec = std::move(spec);
    return true;
}

// Walks the digits from the highest nonzero place down. A zero only sets a flag, and the next
// nonzero digit puts out one zero for the whole run, so trailing zeros stay silent. For 1080 the
// places give 一千, then a pending zero, then 零八十, then a zero that nothing follows. n must not
// exceed 9999, as higher digits are dropped.
std::u16string ReadNumber(const ZetoSpec& spec, u32 n)
{
    // Handled apart because the search for the top digit needs a nonzero one to stop at.
    if (n == 0) return spec.aDigit[0];
    const std::u16string* aUnit[4] = {nullptr, &spec.szTen, &spec.szHundred, &spec.szThousand};
    u32 aDigits[4] = {n % 10, n / 10 % 10, n / 100 % 10, n / 1000 % 10};
    int top = 3;
    while (aDigits[top] == 0) --top;
    std::u16string out;
    bool bZero = false;
    for (int p = top; p >= 0; --p) {
        const u32 d = aDigits[p];
        if (d == 0) {
            bZero = true;
            continue;
        }
        if (bZero) out += spec.aDigit[0];
        bZero = false;
        // The digit is left out only when the tens are the top place: 15 is 十五, but 110 is 一百一十.
        if (!(p == 1 && d == 1 && p == top)) out += spec.aDigit[d];  // 十五, not 一十五
        if (p > 0) out += *aUnit[p];
    }
    return out;
}

// With scale 10 an ID is split into a whole part and one decimal: 1017 reads as 101, point, 7. An
// ID ending in 0 yields two words under the same ID, so 1010 can be said as 101 point 0 or as
// plain 101.
std::vector<ZetoWord> BandWords(const ZetoSpec& spec, const ZetoBand& band)
{
    std::vector<ZetoWord> words;
    for (u32 id = band.nFirst; id <= band.nLast; id += band.nStep) {
        if (band.nScale == 1) {
            words.push_back({id, ReadNumber(spec, id)});
            continue;
        }
        const std::u16string whole = ReadNumber(spec, id / 10);
        words.push_back({id, whole + spec.szPoint + spec.aDigit[id % 10]});
        if (id % 10 == 0) words.push_back({id, whole});
    }
    return words;
}

u32 WordsChecksum(const std::vector<ZetoWord>& words)
{
    // The running sum and count are handed from call to call, so the list is summed as one stream
    // of texts and IDs.
    u32 nSum = 0, nCount = 0;
    for (const ZetoWord& w : words) {
        std::vector<u8> bytes;
        // Split by hand, low byte first, so the checksum does not depend on the machine's byte
        // order.
        for (char16_t c : w.text) bytes.insert(bytes.end(), {static_cast<u8>(c), static_cast<u8>(c >> 8)});
        CalcCheckSum(bytes.data(), static_cast<u32>(bytes.size()), &nSum, &nCount);
        u8 aId[4];
        vqWrU32Le(aId, w.nId);
        CalcCheckSum(aId, 4, &nSum, &nCount);
    }
    return nSum;
}

// Each blob must be a finished lexicon, as its checksum is read from it, and blobs must be indexed
// like spec.numbLexicons, because nodes refer to them by that index.
std::vector<u8> LayNumbGrammar(const ZetoSpec& spec, const std::vector<std::vector<u8>>& blobs, u32 nModelType)
{
    const u32 M = static_cast<u32>(spec.numbNodes.size()) + 2;
    const u32 nNodesAt = kGrmHeaderBytes + 4 * M;
    // Also the offset of the first blob; the loop at the end moves it on from blob to blob.
    u32 nSize = nNodesAt + kGrmNodeBytes * M;
    std::vector<u8> out(nSize, 0);
    for (const std::vector<u8>& b : blobs) out.insert(out.end(), b.begin(), b.end());
    // Taken after the blobs are appended, since growing the vector may move its storage.
    u8* p = out.data();
    vqWrU32Le(p + kGrmKindAt, kGrmKindGrammar);
    vqWrU32Le(p + kGrmNodeArrayAt, nNodesAt);
    vqWrU32Le(p + kGrmNodeCountAt, M);
    vqWrU32Le(p + kGrmRateAt, EsrSampleRateTag);
    vqWrU32Le(p + kGrmModelTypeAt, nModelType);
    auto node = [&](u32 i) { return p + nNodesAt + kGrmNodeBytes * i; };
    // The start node always leads to node 1 and, like the final node, carries the checksum
    // kZetoSilCrc instead of that of a number lexicon.
    node(0)[kGrmNodeNextAt] = 1;
    vqWrU32Le(node(0) + kGrmNodeLexAt, kZetoSilCrc);
    for (u32 j = 1; j + 1 < M; ++j) {
        const ZetoNode& n = spec.numbNodes[j - 1];
        u8* q = node(j);
        q[kGrmNodeIndexAt] = static_cast<u8>(j);
        // The narrowing loses nothing, because ParseZetoSpec limits the grammar to 256 nodes.
        q[kGrmNodeNextAt] = static_cast<u8>(n.nNext);
        q[kGrmNodeAltAt] = static_cast<u8>(n.nAlt);
        q[kGrmNodeKindAt] = GrmNode_Number;
        q[kGrmNodeEndAt] = n.bEnd ? 1 : 0;
        vqWrU32Le(q + kGrmNodeLexAt, vqRdU32Le(blobs[n.nLexicon].data() + kLexCrcAt));
    }
    u8* pFinal = node(M - 1);
    pFinal[kGrmNodeIndexAt] = static_cast<u8>(M - 1);
    pFinal[kGrmNodeJoinAt] = 1;
    vqWrU32Le(pFinal + kGrmNodeLexAt, kZetoSilCrc);
    // Blob b's offset goes into node b, whichever lexicon that node uses. The last nodes keep the
    // 0 that ends the list, as there are fewer blobs than nodes.
    for (u32 b = 0; b < blobs.size(); ++b) {
        vqWrU32Le(node(b) + kGrmNodeSyntaxAt, nSize);
        nSize += static_cast<u32>(blobs[b].size());
    }
    return out;
}

namespace {

// An engine object for building over a host that reads the state tree
// from the resource directory and keeps the engine's log.
struct BuildEngine {
    explicit BuildEngine(const std::string& szDir) : host(szDir, szDir), record(host.Record()) {}
    // Destroying the engine here covers the early error returns of WriteZetoResources. The body
    // runs before the members are destroyed, so host and record still exist at that point.
    ~BuildEngine()
    {
        if (pObj != nullptr) EsrDestroy(pObj);
    }
    // Declared before record, which is initialised from it; members are built in declaration
    // order.
    GmlcHost host;
    vqPCUserOS record;
    EsrObj* pObj = nullptr;
};

}  // namespace

// Adds the host's log lines below the return code, so it has to be called while the engine's host
// still exists.
static std::string engineError(const BuildEngine& e, const std::string& what, u32 rc)
{
    std::string s = what + " failed with " + vqErrorString(rc) + " (" + std::to_string(rc) + ")";
    for (const std::string& l : e.host.LogLines()) s += "\n" + l;
    return s;
}

// One unnamed lexicon of the words under nCrc, through the engine's own
// text-to-state path and lexicon builder. Every word must get states.
static bool buildLexicon(BuildEngine& e, const std::vector<ZetoWord>& words, u32 nCrc, std::vector<u8>* pOut,
                         std::string* pError)
{
    GrmEngine* pEng = e.pObj->pGrmEngine;
    const u32 nType = e.pObj->nModelType;
    // The builder is told the total text size and word count up front; each UTF-16 unit counts as
    // two bytes.
    u32 nTextBytes = 0;
    for (const ZetoWord& w : words) nTextBytes += static_cast<u32>(2 * w.text.size());
    static constexpr u16 kNoName[] = {0};
    u32 rc = GrmHmmIdGen_Init(&pEng->tHmmIdGen, e.pObj, nType);
    if (rc == vqErr_Success)
        rc = GrmLexInit(&pEng->tGrmLex, e.pObj, kNoName, nCrc, nTextBytes, static_cast<u32>(words.size()), 1200, nType);
    // Follows the current step, so that the message at the end can name it.
    std::string what = "GrmLexInit";
    for (size_t i = 0; rc == vqErr_Success && i < words.size(); ++i) {
        const ZetoWord& w = words[i];
        const u32 nBytes = static_cast<u32>(2 * w.text.size());
        // bNew is all ones for the first call on a word and 0 for the following ones. While bMore
        // comes back nonzero the same word is asked again, and each state list is added as an
        // entry with the same text and ID.
        u32 bMore = 0, bNew = 0xFFFFFFFFu;
        do {
            // Goes in as the room in the list and comes out as the number of states, so it is set
            // again on each pass.
            u16 nStates = kGrmStateIdListStates;
            rc = GrmGetHMMStateLstFromText(pEng, w.text.data(), nBytes, 1200, 0, pEng->m_pLexStateIDList, &nStates,
                                           bNew, &bMore);
            bNew = 0;
            what = "the states of \"" + platform::Utf16ToUtf8(w.text) + "\"";
            // Success with no states would add a word that cannot be matched. Setting rc ends both
            // loops and still reaches the cleanup below.
            if (rc == vqErr_Success && nStates == 0) {
                *pError = "the model gives \"" + platform::Utf16ToUtf8(w.text) + "\" no pronunciation";
                rc = vqErr_Failed;
                break;
            }
            if (rc == vqErr_Success)
                rc = GrmLexAddOne(&pEng->tGrmLex, pEng->m_pLexStateIDList, nStates, w.text.data(),
                                  static_cast<u16>(nBytes), w.nId);
        } while (rc == vqErr_Success && bMore != 0);
    }
    void* pLex = nullptr;
    u32 nSize = 0;
    if (rc == vqErr_Success) {
        what = "GrmLexBuild";
        rc = GrmLexBuild(&pEng->tGrmLex, &pLex, &nSize);
    }
    if (rc == vqErr_Success) {
        const u8* q = static_cast<const u8*>(pLex);
        // The result is copied so that the engine's buffer can go back to the engine's own
        // allocator at once.
        pOut->assign(q, q + nSize);
        vqFree(EsrSys(e.pObj), pLex);
    }
    (void)GrmLexUninit(&pEng->tGrmLex);
    (void)GrmHmmIdGen_Uninit(&pEng->tHmmIdGen);
    // A message set above, such as a missing pronunciation, is more precise and is kept. This
    // works only if the caller passes an empty *pError.
    if (rc != vqErr_Success && pError->empty()) *pError = engineError(e, what, rc);
    return rc == vqErr_Success;
}

static bool writeDataFile(const std::string& path, const std::vector<u8>& payload, std::string* pError)
{
    const std::vector<u8> file = kores::WrapDataFile(payload, false, true);
    // Commit comes last, so an error while writing is thrown before the new file takes its place.
    try {
        platform::AtomicFile out(path);
        out.GetFile().Write(file.data(), file.size());
        out.Commit();
    } catch (const platform::FileError&) {
        *pError = path + " cannot be written";
        return false;
    }
    return true;
}

bool WriteZetoResources(const ZetoSpec& spec, const std::string& szDir, u32 nModelType,
                        std::vector<std::string>* pWritten, std::string* pError)
{
    // buildLexicon tells by an empty *pError that no message has been set yet.
    pError->clear();
    if (nModelType != EsrModel_CE) return true;
    BuildEngine e(szDir);
    u32 rc = EsrCreateForBuild(&e.pObj, &e.record);
    if (rc != vqErr_Success) {
        *pError = engineError(e, "EsrCreateForBuild", rc);
        return false;
    }
    // buildLexicon takes the model type from the object, so this must be set before the first
    // lexicon.
    e.pObj->nModelType = nModelType;
    // Every lexicon is built before anything is written: a failure leaves
    // the directory as it was.
    std::vector<std::pair<std::string, std::vector<u8>>> files;
    std::vector<std::vector<u8>> blobs(spec.numbLexicons.size());
    std::vector<u32> crcs;
    for (size_t k = 0; k < spec.numbLexicons.size(); ++k) {
        const u32 nCrc = WordsChecksum(spec.numbLexicons[k]);
        // A node names its lexicon by checksum alone, so two equal ones could not be told apart.
        for (u32 c : crcs)
            if (c == nCrc) {
                *pError = "two number lexicons have one checksum";
                return false;
            }
        // These values already stand for the start and final nodes and for the two band lexicons.
        if (nCrc == kZetoSilCrc || nCrc == kZetoFMCrc || nCrc == kZetoAMCrc) {
            *pError = "the number lexicon \"" + spec.numbLabels[k] + "\" has a reserved checksum";
            return false;
        }
        crcs.push_back(nCrc);
        // Stored at the lexicon's own index, which LayNumbGrammar uses to resolve each node's
        // nLexicon.
        if (!buildLexicon(e, spec.numbLexicons[k], nCrc, &blobs[k], pError)) return false;
    }
    files.emplace_back(kNumbFile, LayNumbGrammar(spec, blobs, nModelType));
    for (const ZetoBand& band : spec.bands) {
        std::vector<u8> lex;
        // A band's checksum comes from the description and is not computed from its words, unlike
        // that of a number lexicon.
        if (!buildLexicon(e, BandWords(spec, band), band.nCrc, &lex, pError)) return false;
        files.emplace_back(band.szFile, std::move(lex));
    }
    // If a write fails, files written before it stay, and *pWritten lists exactly those.
    for (const auto& [name, payload] : files) {
        const std::string path = szDir + "/" + name;
        if (!writeDataFile(path, payload, pError)) return false;
        pWritten->push_back(path);
    }
    return true;
}

// The view points straight at the built-in bytes without a copy. If the resource is not registered
// the view is empty, and ParseZetoSpec then refuses it for its missing readings.
std::string_view BuiltinZetoSpecText()
{
    const platform::BuiltinResource* p = platform::FindBuiltinFile("zetores.txt");
    if (p == nullptr) return {};
    return {reinterpret_cast<const char*>(p->pData), p->nSize};
}
