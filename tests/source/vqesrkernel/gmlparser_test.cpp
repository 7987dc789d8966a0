// Tests of the GML parser and its lexical layer: grammar texts in each
// encoding, the tree they give, and the error each bad text gets (code, log
// line and host message with its line number).

#include "vqesrkernel/gmlparser.h"

#include "buildengine.h"
#include "support/checksumref.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const char* const kHead = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<ESRGrammar>\n";

const char* const kV1 =
    "<?xml version=\"1.0\" encoding=\"GBK\"?>\n"
    "<ESRGrammar>\n"
    "<list name=\"rooms\">\n"
    "<word ID=\"1\">kitchen</word>\n"
    "<word ID=\"2\" text=\"hall\"/>\n"
    "</list>\n"
    "<scene name=\"home\">\n"
    "<sentence ID=\"10\">\n"
    "open`switch on\n"
    "<listref ref=\"rooms\"/>\n"
    "</sentence>\n"
    "{(close`shut) [rooms]}:\"11\"\n"
    "</scene>\n"
    "</ESRGrammar>\n";

// Gives the first of the two results of CheckSumReference, the one that node IDs are compared
// with.
u32 RefSum(const std::vector<u8>& bytes)
{
    u32 nSum = 0, nCount = 0;
    CheckSumReference(bytes, &nSum, &nCount);
    return nSum;
}
std::vector<u8> Bytes(const std::string& s) { return std::vector<u8>(s.begin(), s.end()); }
// Widens each byte to a little-endian unit with a zero high byte, so it suits ASCII text alone. No
// terminator is added.
std::vector<u8> Utf16Bytes(const std::string& s)
{
    std::vector<u8> out;
    for (char c : s) out.insert(out.end(), {static_cast<u8>(c), 0});
    return out;
}

// A parse on a build engine; the text is copied with a terminator of two
// zero bytes so that UTF-16 texts end too.
struct GmlEnv {
    // GrmParserGml takes no length and has to find the end by the terminator. The copy is kept in
    // a member because the parser holds pointers into the text, which must not dangle after this
    // function returns.
    u32 Parse(const std::vector<u8>& text)
    {
        std::vector<u8> t = text;
        t.insert(t.end(), {0, 0});
        buf = t;
        // Messages from creating the engine are dropped, so the tests see those of the parse.
        e.host.ClearMessages();
        return GrmParserGml(&parser, buf.data(), e.pObj);
    }
    u32 Parse(const std::string& text) { return Parse(Bytes(text)); }
    // Runs before the members are destroyed, so the engine still exists. The result is ignored
    // because a refused text leaves a parser without a buffer.
    ~GmlEnv() { (void)GmlParserFree(&parser); }

    // Nodes refer to one another by number and not by pointer; a number means something only
    // together with the parser's buffer.
    const GmlNode* Node(u32 n) const { return GmlTreeNode(parser.pGmlParBuf, n); }
    const GmlNode* Root() const { return Node(parser.nRoot); }
    std::vector<const GmlNode*> Children(const GmlNode* p) const
    {
        std::vector<const GmlNode*> out;
        // nChild gives the first child and nNext the following sibling, until kGmlNone ends the
        // chain. The result is in the order of the text.
        for (u32 c = p->nChild; c != kGmlNone; c = Node(c)->nNext) out.push_back(Node(c));
        return out;
    }
    // Items as "id:text".
    std::vector<std::string> Items(const GmlNode* p) const
    {
        std::vector<std::string> out;
        for (const GmlCmdDesc* i = GmlTreeItem(parser.pGmlParBuf, p->nFirstItem); i != nullptr;
             i = GmlTreeItem(parser.pGmlParBuf, i->nNext)) {
            // nText is an offset from the start of the buffer, and the length comes from nLen, so
            // no terminator is relied on.
            const char* t = reinterpret_cast<const char*>(parser.pGmlParBuf + i->nText);
            out.push_back(std::to_string(i->nId) + ":" + std::string(t, i->nLen));
        }
        return out;
    }
    // The line of each item's text.
    std::vector<u32> ItemLines(const GmlNode* p) const
    {
        std::vector<u32> out;
        for (const GmlCmdDesc* i = GmlTreeItem(parser.pGmlParBuf, p->nFirstItem); i != nullptr;
             i = GmlTreeItem(parser.pGmlParBuf, i->nNext))
            out.push_back(i->nLine);
        return out;
    }
    static std::string Name(const GmlNode* p)
    {
        std::string s;
        // A name that fills the whole field has no zero after it, so the loop is bounded by the
        // field size too. The cast keeps the low byte of a unit, which is enough for the ASCII
        // names used here.
        for (u32 i = 0; i < kGmlNameUnits && p->szName[i] != 0; ++i) s.push_back(static_cast<char>(p->szName[i]));
        return s;
    }

    BuildEngine e;
    GmlParser parser{};
    std::vector<u8> buf;
};

TEST(GmlParser, V1GivesTheTreeInSixHundredEightyBytes)
{
    GmlEnv env;
    // The 7 nodes are the grammar, the list, the scene, two sentences and two text slots; the 2
    // references are the uses of rooms. Texts of exactly 4 bytes, such as hall, take 4 and not 8,
    // so no terminator is stored with them.
    ASSERT_EQ(env.Parse(kV1), vqErr_Success);
    EXPECT_EQ(env.parser.nCodePage, 936);
    // 7 nodes of 56, 2 references of 64, words of 20 + text rounded to 4
    // (kitchen 8, hall 4, open 4, switch on 12, close 8, shut 4).
    EXPECT_EQ(env.parser.nBufBytes, 7 * 56u + 2 * 64u + 6 * 20u + 8 + 4 + 4 + 12 + 8 + 4);
    EXPECT_EQ(env.parser.nBufBytes, 680u);
    // The buffer is filled to its last byte, so the computed size and the space really used must
    // stay in step.
    EXPECT_EQ(env.parser.nFill, 680u);

    const GmlNode* root = env.Root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->nKind, GmlNode_Grammar);
    const auto top = env.Children(root);
    ASSERT_EQ(top.size(), 2u);
    const GmlNode* rooms = top[0];
    EXPECT_EQ(rooms->nKind, GmlNode_List);
    EXPECT_EQ(GmlEnv::Name(rooms), "rooms");
    // A list's ID is the checksum of its name as UTF-16 units, although the text itself is in an
    // 8-bit encoding.
    EXPECT_EQ(rooms->nId, RefSum(Utf16Bytes("rooms")));
    // The literal value pins the checksum independently of the reference function.
    EXPECT_EQ(rooms->nId, 0x0004F446u);
    EXPECT_EQ(env.Items(rooms), (std::vector<std::string>{"1:kitchen", "2:hall"}));
    EXPECT_EQ(env.ItemLines(rooms), (std::vector<u32>{4, 5}));

    const GmlNode* home = top[1];
    EXPECT_EQ(home->nKind, GmlNode_Scene);
    EXPECT_EQ(GmlEnv::Name(home), "home");
    const auto sentences = env.Children(home);
    ASSERT_EQ(sentences.size(), 2u);
    EXPECT_EQ(sentences[0]->nKind, GmlNode_Sentence);
    EXPECT_EQ(sentences[0]->nId, 10u);
    // The form in braces gives a node kind of its own, with the number after the colon as its ID.
    EXPECT_EQ(sentences[1]->nKind, GmlNode_SimpleSentence);
    EXPECT_EQ(sentences[1]->nId, 11u);

    const auto s10 = env.Children(sentences[0]);
    ASSERT_EQ(s10.size(), 2u);
    EXPECT_EQ(s10[0]->nKind, GmlNode_TextSlot);
    // A text slot has no name, so its ID is the checksum of the line's bytes, back-quote included.
    // The alternatives are numbered from 1.
    EXPECT_EQ(s10[0]->nId, RefSum(Bytes("open`switch on")));
    EXPECT_EQ(s10[0]->nId, 0x014762CCu);
    EXPECT_EQ(env.Items(s10[0]), (std::vector<std::string>{"1:open", "2:switch on"}));
    EXPECT_EQ(env.ItemLines(s10[0]), (std::vector<u32>{9, 9}));
    EXPECT_EQ(s10[1]->nKind, GmlNode_ListRef);
    // A reference carries the ID of the list it names and leads to the same items, with the list's
    // own word IDs.
    EXPECT_EQ(s10[1]->nId, rooms->nId);
    EXPECT_EQ(env.Items(s10[1]), (std::vector<std::string>{"1:kitchen", "2:hall"}));

    const auto s11 = env.Children(sentences[1]);
    ASSERT_EQ(s11.size(), 2u);
    // The parentheses are not part of the summed text.
    EXPECT_EQ(s11[0]->nId, RefSum(Bytes("close`shut")));
    EXPECT_EQ(s11[0]->nId, 0x001017B1u);
    EXPECT_EQ(env.Items(s11[0]), (std::vector<std::string>{"1:close", "2:shut"}));
    EXPECT_EQ(env.ItemLines(s11[0]), (std::vector<u32>{12, 12}));
    EXPECT_EQ(GmlEnv::Name(s11[1]), "rooms");
    EXPECT_EQ(env.Items(s11[1]).size(), 2u);

    u32 n = 0;
    EXPECT_EQ(GrmGeLexNumNoName(env.parser.pGmlParBuf, home, &n), vqErr_Success);
    // Two text slots and one for silence make 3. The slots that refer to rooms add nothing,
    // because that list has a name.
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(GrmGeLexNumNoName(env.parser.pGmlParBuf, rooms, &n), vqErr_Success);
    EXPECT_EQ(n, 0u);
    u32 nBytes = 0;
    EXPECT_EQ(GmlGetCmdsSizeNum(env.parser.pGmlParBuf, rooms->nFirstItem, &n, &nBytes), vqErr_Success);
    EXPECT_EQ(n, 2u);
    // Text bytes are counted without rounding: kitchen has 7 and hall 4.
    EXPECT_EQ(nBytes, 11u);
}

TEST(GmlParser, V4InstantAutoIdsAndForwardReference)
{
    GmlEnv env;
    // The scene refers to songs before that list is defined, so the items can be attached only
    // once the list has been read. The ID 4294967295 is the largest that fits 32 bits and sets up
    // the wrap of the next automatic ID.
    ASSERT_EQ(env.Parse("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<ESRGrammar>\n<scene name=\"music\">\n"
                        "<sentence name=\"play\" ID=\"4294967295\">\n<instant>\n<word ID=\"7\" text=\"play\"/>\n"
                        "<word ID=\"8\">start</word>\n</instant>\n<listref ref=\"ZetoNumb\"/>\n<listref ref=\"songs\"/>\n"
                        "</sentence>\n{(stop`pause)}\n{[songs] (please)}:\"20\"\n{(more)}\n</scene>\n"
                        "<list name=\"songs\">\n<word ID=\"100\" text=\"yesterday\"/>\n</list>\n</ESRGrammar>\n"),
              vqErr_Success);
    const GmlNode* music = env.Children(env.Root())[0];
    const auto s = env.Children(music);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(GmlEnv::Name(s[0]), "play");
    EXPECT_EQ(s[0]->nId, 0xFFFFFFFFu);
    const auto slots = env.Children(s[0]);
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(slots[0]->nKind, GmlNode_Instant);
    // An instant is summed over the texts of its words joined without a separator, unlike a text
    // line, whose back-quotes count.
    EXPECT_EQ(slots[0]->nId, RefSum(Bytes("playstart")));
    // Words keep the IDs given in the text, whether the word stands in the attribute or between
    // the tags.
    EXPECT_EQ(env.Items(slots[0]), (std::vector<std::string>{"7:play", "8:start"}));
    EXPECT_EQ(env.Items(slots[1]).size(), 0u);  // ZetoNumb is no list
    EXPECT_EQ(env.Items(slots[2]), (std::vector<std::string>{"100:yesterday"}));
    EXPECT_EQ(s[1]->nId, 0u);   // 4294967295 + 1 wraps
    EXPECT_EQ(s[2]->nId, 20u);
    EXPECT_EQ(s[3]->nId, 21u);  // after 20
    // The slots of a simple sentence keep their written order, here the reference before the text.
    EXPECT_EQ(env.Children(s[2])[0]->nKind, GmlNode_ListRef);
    EXPECT_EQ(env.Items(env.Children(s[2])[0]), (std::vector<std::string>{"100:yesterday"}));
    u32 n = 0;
    EXPECT_EQ(GrmGeLexNumNoName(env.parser.pGmlParBuf, music, &n), vqErr_Success);
    // The sum is 12, with 7 of it for ZetoNumb alone. The two references to songs add nothing,
    // since it is a named list.
    EXPECT_EQ(n, 1u + 1 + 1 + 1 + 7 + 1);  // instant, three slots, ZetoNumb, silence
}

TEST(GmlParser, EncodingsAndTheirSlotChecksums)
{
    // One grammar in four encodings must give the same tree, while the ID of the slot follows the
    // bytes of the text.
    const std::string body = "<ESRGrammar>\n<scene name=\"s1\">\n<sentence ID=\"1\">\nhello\n</sentence>\n</scene>\n"
                             "</ESRGrammar>\n";
    struct Case {
        const char* name;
        std::vector<u8> text;
        u16 nCodePage;
        u32 nSlotId;
    };
    std::vector<u8> utf8 = {0xEF, 0xBB, 0xBF};
    const std::vector<u8> utf8Body = Bytes("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + body);
    utf8.insert(utf8.end(), utf8Body.begin(), utf8Body.end());
    // Without a byte order mark the parser has to recognise UTF-16LE from the text itself.
    const std::vector<u8> le = Utf16Bytes("<?xml version=\"1.0\" encoding=\"UTF-16LE\"?>\n" + body);
    std::vector<u8> leBom = {0xFF, 0xFE};
    leBom.insert(leBom.end(), le.begin(), le.end());
    std::vector<u8> be = {0xFE, 0xFF};
    for (char c : "<?xml version=\"1.0\" encoding=\"UTF-16BE\"?>\n" + body) be.insert(be.end(), {0, static_cast<u8>(c)});
    be.resize(be.size() - 2);  // the loop took the string's terminator
    const std::vector<Case> cases = {
        {"UTF-8 with BOM, lower-case name", utf8, 65001, RefSum(Bytes("hello"))},
        {"UTF-16LE without BOM", le, 1200, RefSum(Utf16Bytes("hello"))},
        {"UTF-16LE with BOM", leBom, 1200, RefSum(Utf16Bytes("hello"))},
        {"UTF-16BE with BOM", be, 1201, RefSum({0, 'h', 0, 'e', 0, 'l', 0, 'l', 0, 'o'})},
    };
    // The same word sums to different values as 5 single bytes and as 10 bytes of UTF-16. Slot IDs
    // built from one encoding therefore do not match those from another.
    EXPECT_EQ(RefSum(Bytes("hello")), 0x3950u);
    EXPECT_EQ(RefSum(Utf16Bytes("hello")), 0x0004CCF8u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GmlEnv env;
        ASSERT_EQ(env.Parse(c.text), vqErr_Success);
        EXPECT_EQ(env.parser.nCodePage, c.nCodePage);
        const GmlNode* scene = env.Children(env.Root())[0];
        // The name is stored in units of one fixed byte order, so it reads the same even when the
        // text was big-endian.
        EXPECT_EQ(GmlEnv::Name(scene), "s1");
        const GmlNode* slot = env.Children(env.Children(scene)[0])[0];
        EXPECT_EQ(slot->nId, c.nSlotId);
        EXPECT_EQ(env.Items(slot).size(), 1u);
    }
}

// One bad text: the code, the first syntax line logged and the host message.
struct BadCase {
    const char* name;
    std::string text;
    u32 nCode;
    const char* szLog;   // null: no line of its own
    const char* szHost;  // null: no host message
};

// Parses each text with a fresh engine and checks four things: the code, that no buffer is left,
// the line in the log and the message to the host. It then checks which stage of the parser
// reported the failure.
void RunBadCases(const std::vector<BadCase>& cases)
{
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        GmlEnv env;
        EXPECT_EQ(env.Parse(c.text), c.nCode);
        EXPECT_EQ(env.parser.pGmlParBuf, nullptr) << "a refused text keeps no buffer";
        const std::vector<std::string> lines = env.e.Lines();
        std::vector<std::string> errors = env.e.host.Errors();
        // Line ends are cut from the host messages so that the tables can hold the bare text.
        for (std::string& l : errors)
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        if (c.szLog != nullptr) {
            std::string want = c.szLog;
            while (!want.empty() && (want.back() == '\n' || want.back() == '\r')) want.pop_back();
            // The logged line must begin with the wanted text and may be at most one character
            // longer, so a longer message with the same beginning does not pass.
            EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                                   [&](const std::string& l) { return l.rfind(want, 0) == 0 && l.size() <= want.size() + 1; }),
                      lines.end())
                << want;
        }
        // The two null strings differ in strength: a null szHost requires that no host message was
        // sent at all, while a null szLog just skips the check of the log.
        if (c.szHost != nullptr) EXPECT_NE(std::find(errors.begin(), errors.end(), c.szHost), errors.end()) << c.szHost;
        else EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
        const bool bDecl = std::find(lines.begin(), lines.end(), "GmlParseText: GmlParseDecl failure!") != lines.end();
        const bool bBody =
            std::find(lines.begin(), lines.end(), "GmlParseText: GmlParseInstanceSet failure!") != lines.end();
        // Exactly one of the two stages must have failed, either the declaration or the body. A
        // declaration error must stop the parse before the body is tried.
        EXPECT_TRUE(bDecl != bBody);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "GrmParserGml: GmlParseText error!"), lines.end());
    }
}

std::string H(const std::string& rest) { return kHead + rest; }
const std::string kScene = "<scene name=\"s\">\n";
const std::string kSent = kScene + "<sentence ID=\"1\">\n";
const std::string kTail = "</sentence>\n</scene>\n</ESRGrammar>\n";

TEST(GmlParser, DeclarationErrors)
{
    RunBadCases({
        {"E1 no declaration", "<ESRGrammar>\n", 12, "GmlParseDecl: the begin of text is not \"<?xml\"!",
         "The begin of text is not \"<?xml\"!"},
        {"E2 8-bit text declaring UTF-16", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n", 12,
         "GmlCheckEncoding: encoding error in line 1!", "Encoding error in line 1!"},
        {"E33 8-bit text declaring UTF-16LE", "<?xml version=\"1.0\" encoding=\"UTF-16LE\"?>\n<ESRGrammar>\n", 12,
         "GmlParseDecl: encoding doesn't accord with text actual encoding!",
         "Encoding doesn't accord with text actual encoding!"},
        {"E3 UTF-8 BOM declaring GB2312", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"GB2312\"?>\n", 12,
         "GmlCheckEncoding: encoding error in line 1!", "Encoding doesn't accord with text actual encoding!"},
        {"E4 empty version", "<?xml version=\"\" encoding=\"GBK\"?>\n", 12,
         "GmlParseDecl: version=\"\" in line 1 is wrong!", "version=\"\" in line 1 is wrong!"},
        {"no version", "<?xml encoding=\"GBK\"?>\n", 12, "GmlParseDecl: no version=\"...\" in line 1!",
         "No version=\"...\" in line 1!"},
        {"no attribute", "<?xml ?>\n", 12, "GmlParseDecl: error in line 2 !", "There is no xx=\"xx\" in line 2 !"},
        {"no attribute on line 65,538", "<?xml" + std::string(65536, '\n') + " ?>\n", 12,
         "GmlParseDecl: error in line 65538 !", "There is no xx=\"xx\" in line 65538 !"},
        {"E5 third attribute", "<?xml version=\"1.0\" encoding=\"GBK\" standalone=\"yes\"?>\n", 12,
         "GmlParseDecl: can't find \"?>\" in line 1!", "Can't find \"?>\" in line 1!"},
        {"E6 no encoding", "<?xml version=\"1.0\"?>\n<ESRGrammar>\n", 12,
         "GmlParseDecl: no encoding=\"...\" in line 2!", "No encoding=\"...\" in line 2!"},
        {"17-byte encoding value", "<?xml version=\"1.0\" encoding=\"GBKGBKGBKGBKGBKGB\"?>\n", 12,
         "GmlCheckEncoding: encoding error in line 1!", "Encoding error in line 1!"},
        {"E32 empty text", "", 12, "GmlParseDecl: the begin of text is not \"<?xml\"!",
         "The begin of text is not \"<?xml\"!"},
        {"broken UTF-8 mark", "\xEF\xBB\x41<?xml", 12, "GmlParseDecl: GmlInitEncoding failure!", nullptr},
    });
}

// Messages are matched letter by letter, including their spelling and the blank that some have
// before the exclamation mark. A change to a message in the parser needs the same change here.
TEST(GmlParser, ElementErrors)
{
    RunBadCases({
        {"E7 lower-case root", "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<esrgrammar>\n", 12,
         "GmlProcTagFmtStr: format error in line 2!", "Format error in line 2!"},
        {"E8 reserved list name", H("<list name=\"ZetoFM1\">\n"), 12, "GmlProcTagList: name is \"ZetoFM\" 3!",
         "Name should be not the same as \"ZetoFM\" 3!"},
        {"E9 scene name too long", H("<scene name=\"livingroom\">\n"), 12,
         "GmlProcTagScene: the length of name is too long in line 3!", "The length of name is too long in line 3!"},
        {"E10 scene name with underscore", H("<scene name=\"my_home\">\n"), 12,
         "GmlProcTagScene: name is not char or num in line 3 !", "Name is not char or num in line 3 !"},
        {"E11 empty grammar", H("</ESRGrammar>\n"), 12, "GmlPorcEndTag: Grammar is empty in line 3!",
         "Grammar is empty in line 3!"},
        {"E12 empty sentence", H(kSent + kTail), 12, "GmlPorcEndTag: Sentence is empty in line 5!",
         "Sentence is empty in line 5!"},
        {"E13 empty scene", H(kScene + "</scene>\n</ESRGrammar>\n"), 12, "GmlPorcEndTag: Scene is empty in line 4!",
         "Scene is empty in line 4!"},
        {"E14 empty alternative", H(kSent + "on``off\n" + kTail), 12, "GmlProcTagFmtStr: cmd is invalid in line 5!",
         "Cmd is invalid in line 5!"},
        {"E15 repeated ID", H(kSent + "a\n</sentence>\n<sentence ID=\"1\">\nb\n" + kTail), 12,
         "GmlProcTagSentence: Simple Sentence ID is repeat in line 7!", "Simple Sentence ID is repeat in line 7!"},
        {"E16 ID of 2^32", H(kScene + "<sentence ID=\"4294967296\">\n"), 12,
         "GmlProcTagSentence: ID is not less than 2^32 in line 4!", "ID is not less than 2^32 in line 4!"},
        {"E17 negative ID", H(kScene + "<sentence ID=\"-1\">\n"), 12,
         "GmlProcTagSentence: ID is not unsigned integer in line 4 !", "ID is not unsigned integer in line 4 !"},
        // Lines are counted past 65,535.
        {"E17 negative ID on line 70,004", H(kScene + std::string(70000, '\n') + "<sentence ID=\"-1\">\n"), 12,
         "GmlProcTagSentence: ID is not unsigned integer in line 70004 !", "ID is not unsigned integer in line 70004 !"},
        {"E18 ID before name", H(kScene + "<sentence ID=\"1\" name=\"a\">\n"), 12,
         "GmlProcTagSentence: error in line 4 !", "Error in line 4 !"},
        {"E19 name without ID", H(kScene + "<sentence name=\"a\">\n"), 12,
         "GmlProcTagSentence: no ID=\"...\" in line 5 !", "No ID=\"...\" in line 5 !"},
        {"E20 text in a scene", H(kScene + "hello\n"), 12, "GmlProcTagFmtStr: format error in line 4!",
         "Format error in line 4!"},
        {"E21 repeated automatic ID", H(kScene + "{(yes)}\n{(no)}\n{(maybe)}:\"1\"\n</scene>\n</ESRGrammar>\n"), 12,
         "GmlProcTagSimpGrm: Simple Sentence ID is repeat in line 6!", "Simple Sentence ID is repeat in line 6!"},
        {"E22 no closing brace", H(kScene + "{(yes)\n"), 12, "GmlProcTagSimpGrm: error in line 4!", "Eror in line 4!"},
        {"E23 empty braces", H(kScene + "{}\n</scene>\n</ESRGrammar>\n"), 12, "GmlPorcTagSimpGrm: Sentence is empty in line 4!",
         "Sentence is empty in line 4!"},
        {"E24 simple ID of 2^32", H(kScene + "{(a)}:\"4294967296\"\n"), 12,
         "GmlProcTagSimpGrm: ID is less than 0 or more than 2^32 in line 4!",
         "ID is less than 0 or more than 2^32 in line 4!"},
        {"E25 word in a scene", H(kScene + "<word ID=\"1\" text=\"x\"/>\n</scene>\n</ESRGrammar>\n"), 12,
         "GmlProcTagWord: GmlTreeInsertCmdDesc error!", nullptr},
        {"E26 word with a bracket", H("<list name=\"l\">\n<word ID=\"1\" text=\"a[b\"/>\n"), 12,
         "GmlPorcTagWord: cmd is invalid in line 4!", "Cmd is invalid in line 4!"},
        {"E27 reference name too long", H(kSent + "<listref ref=\"roomsroom\"/>\n"), 12,
         "GmlProcTagListref: the length of name is too long in line 5!", "The length of name is too long in line 5!"},
        {"E28 list in a scene", H(kScene + "<list name=\"x\">\n"), 12, "GmlProcTagList: format error in line 4!",
         "Format error in line 4!"},
        {"E29 empty instant", H(kSent + "<instant>\n</instant>\n" + kTail), 12, "GmlPorcEndTag: Instant is empty in line 6!",
         "Instant is empty in line 6!"},
        {"E30 text line at the end", H(kSent + "open"), 12, nullptr, nullptr},
        {"E31 text after the root", H("<list name=\"l\">\n</list>\n</ESRGrammar>\nfoo\n"), 12,
         "GmlProcEndTag: error in line 6 !", "Error in line 6 !"},
        {"simple ID not digits", H(kScene + "{(a)}:\"1x\"\n"), 12,
         "GmlProcTagSimpGrm: ID is not unsigned integer in line 4!", "ID is not unsigned integer in line 4!"},
        {"reference without ]", H(kScene + "{(a) [rooms)}\n"), 12, "GmlProcTagSimpGrm: error in line 4!",
         "Error in line 4!"},
        {"reference with a blank", H(kScene + "{[ro oms]}\n"), 12, "GmlProcTagSimpGrm: error in line 4 !",
         "Error in line 4 !"},
        // A slot that opens with neither "(" nor "[" is named with its line.
        {"unknown slot opener", H(kScene + "{<a>}\n"), 12, "GmlProcTagSimpGrm: error in line 4!", "Error in line 4!"},
        {"braces in braces", H(kScene + "{{(\xB4\xF2\xBF\xAA)}}\n"), 12, "GmlProcTagSimpGrm: error in line 4!",
         "Error in line 4!"},
        {"empty reference", H(kScene + "{(a) []}\n"), 12, "GmlProcTagSimpGrm: error in line 4!", "Error in line 4!"},
        {"end tag without >", H("</ESRGrammar\n"), 12, "GmlPorcEndTag: no \">\" in line 4!", "No \">\" in line 4!"},
        {"end tag at the wrong depth", H("<list name=\"l\">\n</sentence>\n"), 12,
         "GmlProcEndTag: format error in line 4!", "Format error in line 4!"},
        {"word without ID", H("<list name=\"l\">\n<word text=\"a\"/>\n"), 12, "GmlProcTagWord: no ID=\"...\" in line 4!",
         "No ID=\"...\" in line 4!"},
        {"word content without end tag", H("<list name=\"l\">\n<word ID=\"1\">a</wort>\n"), 12,
         "GmlProcTagWord: the end is not </word> in line 4!", "The end is not </word> in line 4!"},
        {"word with another attribute", H("<list name=\"l\">\n<word ID=\"1\" txt=\"a\"/>\n"), 12,
         "GmlProcTagWord: no text=\"...\" in line 4!", "No text=\"...\" in line 4!"},
        {"empty list reference", H(kSent + "<listref ref=\"\"/>\n"), 12, "GmlProcTagListref: error in line 5!", nullptr},
        {"second root", "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<ESRGrammar>\n<ESRGrammar>\n", 12,
         "GmlProcTagESRGrammar: format error in line 3!", "Format error in line 3!"},
    });
}

// What our parser refuses beyond the language's own rules.
TEST(GmlParser, RefusalsOfUnsafeTexts)
{
    RunBadCases({
        {"text ends inside the root", H("<list name=\"l\">\n</list>\n"), 12,
         "GmlParseInstanceSet: the text ends before </ESRGrammar> in line 5!",
         "The text ends before </ESRGrammar> in line 5!"},
        {"V6: the text stops after a >", H("<list name\n=\"rooms\">\n</scene>"), 12,
         "GmlParseInstanceSet: the text ends before </ESRGrammar> in line 5!",
         "The text ends before </ESRGrammar> in line 5!"},
        {"no root at all", "<?xml version=\"1.0\" encoding=\"GBK\"?>\n", 12,
         "GmlParseInstanceSet: the text ends before </ESRGrammar> in line 2!",
         "The text ends before </ESRGrammar> in line 2!"},
        {"scene and list of one name", H("<list name=\"home\">\n</list>\n<scene name=\"home\">\n</scene>\n</ESRGrammar>\n"), 12,
         "GmlProcTagScene: the name is used by another scene or list in line 5!",
         "The name is used by another scene or list in line 5!"},
        {"two lists of one name", H("<list name=\"a\">\n</list>\n<list name=\"a\">\n</list>\n</ESRGrammar>\n"), 12,
         "GmlProcTagList: the name is used by another scene or list in line 5!",
         "The name is used by another scene or list in line 5!"},
        {"sentence in a list", H("<list name=\"l\">\n<sentence ID=\"1\">\na\n</sentence>\n</list>\n</ESRGrammar>\n"), 12,
         "GmlProcTagSentence: sentence outside a scene in line 4!", "Sentence outside a scene in line 4!"},
        {"simple sentence in a list", H("<list name=\"l\">\n{(a)}\n</list>\n</ESRGrammar>\n"), 12,
         "GmlProcTagSimpGrm: sentence outside a scene in line 4!", "Sentence outside a scene in line 4!"},
    });
}

// Sentence IDs are unique within a scene, not across scenes; explicit and
// automatic IDs meet in one index.
TEST(GmlParser, SentenceIdsAreUniquePerScene)
{
    struct Case {
        const char* szName;
        std::string body;
        u32 nCode;
        const char* szHost;
    };
    const std::vector<Case> cases = {
        {"one ID in two scenes", "<scene name=\"a\">\n{(x)}:\"1\"\n</scene>\n<scene name=\"b\">\n<sentence ID=\"1\">\ny\n"
                                 "</sentence>\n</scene>\n",
         vqErr_Success, nullptr},
        {"automatic IDs in two scenes", "<scene name=\"a\">\n{(x)}\n{(y)}\n</scene>\n<scene name=\"b\">\n{(x)}\n{(y)}\n</scene>\n",
         vqErr_Success, nullptr},
        {"an ID repeated in the second scene",
         "<scene name=\"a\">\n{(x)}:\"5\"\n</scene>\n<scene name=\"b\">\n{(x)}:\"5\"\n{(y)}:\"5\"\n</scene>\n", vqErr_SyntaxError,
         "Simple Sentence ID is repeat in line 8!"},
        {"an automatic ID meeting an explicit one", "<scene name=\"a\">\n<sentence ID=\"3\">\nx\n</sentence>\n{(y)}:\"2\"\n{(z)}\n</scene>\n",
         vqErr_SyntaxError, "Simple Sentence ID is repeat in line 8!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        GmlEnv env;
        EXPECT_EQ(env.Parse(std::string(kHead) + c.body + "</ESRGrammar>\n"), c.nCode);
        std::vector<std::string> errors = env.e.host.Errors();
        for (std::string& l : errors)
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        if (c.szHost == nullptr) {
            // The macro evaluates the streamed text on failure alone, so errors[0] is not touched
            // while the vector is empty.
            EXPECT_TRUE(errors.empty()) << errors[0];
        } else {
            EXPECT_NE(std::find(errors.begin(), errors.end(), c.szHost), errors.end()) << c.szHost;
        }
    }
}

TEST(GmlParser, QuirksOfTheLanguageAreKept)
{
    struct Case {
        const char* name;
        std::string text;
    };
    // All of these must parse. In the first, a scene's end tag closes a list; both stand directly
    // under the root, whereas a sentence's end tag in that place is refused in ElementErrors.
    const std::vector<Case> cases = {
        {"attribute name broken across lines, scene end tag closing a list",
         H("<list name\n=\"rooms\">\n</scene>\n" + kSent + "a\n" + kTail)},
        {"white space after the root's end tag", H(kSent + "a\n" + kTail + "  \n\n")},
        {"no line feed at the very end", H(kSent + "a\n</sentence>\n</scene>\n</ESRGrammar>")},
        {"word without text adds nothing", H(kSent + "turn on\n<word ID=\"1\"/>\n" + kTail)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GmlEnv env;
        EXPECT_EQ(env.Parse(c.text), vqErr_Success);
    }
    GmlEnv env;
    // A word tag after a text line joins that line's slot instead of opening a new one.
    ASSERT_EQ(env.Parse(H(kSent + "turn on\n<word ID=\"5\" text=\"light up\"/>\n" + kTail)), vqErr_Success);
    const GmlNode* slot = env.Children(env.Children(env.Children(env.Root())[0])[0])[0];
    EXPECT_EQ(env.Items(slot), (std::vector<std::string>{"1:turn on", "5:light up"}));
    // The slot's ID was taken from the text line and does not change when the word is added.
    EXPECT_EQ(slot->nId, RefSum(Bytes("turn on")));
    EXPECT_EQ(env.parser.nLine, 10u);  // one more than the text's lines: its last line feed was passed
}

TEST(GmlLexical, StrToUint)
{
    struct Case {
        const char* text;
        u32 bOk;
        u32 nValue;
    };
    // The limit is 10 digits as well as 32 bits: 0000000001 is accepted, while 00000000001 has 11
    // digits and is refused although its value is 1.
    const Case cases[] = {
        {"4294967295", kGmlTrue, 4294967295u}, {"1000000009", kGmlTrue, 1000000009u}, {"0", kGmlTrue, 0},
        {"4294967296", 0, 0},                  {"00000000001", 0, 0},                  {"0000000001", kGmlTrue, 1},
    };
    for (const Case& c : cases) {
        // The start value 77 shows that a refused number still writes the output and sets it to 0.
        u32 v = 77;
        const std::string s = c.text;
        EXPECT_EQ(GmlStrToUint(936, reinterpret_cast<const u8*>(s.data()), static_cast<u32>(s.size()), &v), c.bOk) << s;
        EXPECT_EQ(v, c.nValue) << s;
    }
    const std::vector<u8> wide = Utf16Bytes("123");
    u32 v = 0;
    // The length is given in bytes, so three UTF-16 digits are passed as 6.
    EXPECT_EQ(GmlStrToUint(1200, wide.data(), 6, &v), kGmlTrue);
    EXPECT_EQ(v, 123u);
}

TEST(GmlLexical, CheckCmdCutsAtCharacterBoundaries)
{
    struct Case {
        const char* name;
        u16 nCodePage;
        std::vector<u8> text;
        u32 bOk;
        u32 nLen;
    };
    // 200 bytes are cut to 128, which ends exactly after the 64th character.
    std::vector<u8> gb200;  // 100 GB characters
    for (int i = 0; i < 100; ++i) gb200.insert(gb200.end(), {0xD6, 0xD0});
    // The leading letter shifts the pairs by one, so a pair covers bytes 128 and 129. The cut
    // moves back to 127 to keep it whole.
    std::vector<u8> gbOdd = {'a'};  // a, then GB characters: byte 128 is a lead byte
    for (int i = 0; i < 70; ++i) gbOdd.insert(gbOdd.end(), {0xD6, 0xD0});
    // The long character takes bytes 127 to 129, so none of it may stay and 126 bytes are left.
    std::vector<u8> utf8(126, 'a');  // 126 letters and a 3-byte character across byte 128
    utf8.insert(utf8.end(), {0xE4, 0xB8, 0xAD, 'b'});
    // UTF-16 text is limited to 128 units. The surrogate pair takes units 128 and 129, so the cut
    // falls before it, at 127 units or 254 bytes.
    std::vector<u8> u16(2 * 127, 0);  // 127 units, then a surrogate pair
    for (size_t i = 0; i < u16.size(); i += 2) u16[i] = 'w';
    u16.insert(u16.end(), {0x3D, 0xD8, 0x00, 0xDE});
    // The length is both input and output. A refused text keeps its length, as the back-quote case
    // shows with 3 of 3 bytes. Empty text is refused too. In the last case the low byte 0x60
    // equals a back-quote, but the whole unit is 0x4E60 and is accepted.
    const std::vector<Case> cases = {
        {"200 GB bytes", 936, gb200, kGmlTrue, 128},
        {"GB pair across the limit", 936, gbOdd, kGmlTrue, 127},
        {"UTF-8 character across the limit", 65001, utf8, kGmlTrue, 126},
        {"UTF-16 pair across the limit", 1200, u16, kGmlTrue, 254},
        {"back-quote", 936, {'a', '`', 'b'}, 0, 3},
        {"bracket", 936, {'a', '['}, 0, 2},
        {"every reserved character", 936, {'<'}, 0, 1},
        {"empty", 936, {}, 0, 0},
        // The second byte of a GB character equal to a reserved one is not looked at.
        {"GB trail byte 0x60", 936, {0x81, 0x60}, kGmlTrue, 2},
        {"UTF-16 unit with a high byte", 1200, {0x60, 0x4E}, kGmlTrue, 2},
    };
    for (const Case& c : cases) {
        u32 n = static_cast<u32>(c.text.size());
        EXPECT_EQ(GmlCheckCmd(c.nCodePage, c.text.data(), &n), c.bOk) << c.name;
        EXPECT_EQ(n, c.nLen) << c.name;
    }
    // Each reserved character is placed second, so the check has to go on past an allowed first
    // byte.
    for (const char r : std::string("<>\"`\\[]{}")) {
        const u8 t[] = {'x', static_cast<u8>(r)};
        u32 n = 2;
        EXPECT_EQ(GmlCheckCmd(65001, t, &n), 0u) << r;
    }
}

TEST(GmlLexical, FindCharStepsOverDoubleByteCharacters)
{
    // The second byte, 0x60, has the value of a back-quote but belongs to the double-byte
    // character begun by 0x81. The real back-quote is the third byte.
    const u8 gb[] = {0x81, 0x60, '`', 'x'};
    EXPECT_EQ(GmlFindChar(936, gb, 4, '`'), gb + 2);
    // Code page 65001 has no such pairs, so the same byte at offset 1 is taken as a match.
    EXPECT_EQ(GmlFindChar(65001, gb, 4, '`'), gb + 1);
    // With a length of 2 only the double-byte character is in range, and its second byte must not
    // match.
    EXPECT_EQ(GmlFindChar(936, gb, 2, '`'), nullptr);
}

TEST(GmlLexical, GetTagTypeTrimsTextLines)
{
    GmlEnv env;
    const std::string text = "  open door \t\r\nlast";
    std::vector<u8> t = Bytes(text);
    t.push_back(0);
    // The parser is initialised without a text and its cursor fields are then set by hand, so a
    // single step of the lexical layer can be run without a declaration or a grammar.
    ASSERT_EQ(GmlParserInit(&env.parser, nullptr, 0, env.e.pObj), vqErr_Success);
    env.parser.pText = env.parser.pCur = t.data();
    // pEnd points at the added zero byte, just past the last character of the text.
    env.parser.pEnd = t.data() + text.size();
    env.parser.nCodePage = 936;
    EXPECT_EQ(GmlGetTagType(&env.parser), GmlTag_TextLine);
    // The token runs from pToken to pCur and has no terminator. The blanks in front and the blank,
    // tab and carriage return behind are left out, while the blank between the words stays.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(env.parser.pToken),
                          static_cast<size_t>(env.parser.pCur - env.parser.pToken)),
              "open door");
    EXPECT_EQ(GmlGetTagType(&env.parser), GmlTag_None);  // a last line without a line feed
    // One line feed has been passed, so the counter stands at 2.
    EXPECT_EQ(env.parser.nLine, 2u);
}

TEST(GmlParser, NullArguments)
{
    GmlEnv env;
    // GrmParserGml answers a null argument with vqErr_InvCall, while GmlParserInit and
    // GmlParserFree answer a null parser with vqErr_InvArg; callers that compare codes depend on
    // the difference.
    EXPECT_EQ(GrmParserGml(nullptr, reinterpret_cast<const u8*>("x"), env.e.pObj), vqErr_InvCall);
    EXPECT_EQ(GrmParserGml(&env.parser, nullptr, env.e.pObj), vqErr_InvCall);
    EXPECT_EQ(GmlParserFree(nullptr), vqErr_InvArg);
    EXPECT_EQ(GmlParserInit(nullptr, nullptr, 0, env.e.pObj), vqErr_InvArg);
}

}  // namespace
