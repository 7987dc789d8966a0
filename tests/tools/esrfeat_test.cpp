// esrfeat over WAV files written by the test: the same events, vectors and
// analysed frames as the front end driven directly, and clear refusals of
// other audio formats and bad files.
#include "tools/esrfeat/esrfeatcli.h"
#include "tools/common/wavreader.h"

#include "common/vqbyteorder.h"
#include "support/bytebuilder.h"
#include "support/datafile.h"
#include "support/frontrig.h"
#include "support/scratchdir.h"
#include "support/signalgen.h"
#include "support/wavfile.h"
#include "vqesrkernel/esrfront/esrfront.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace signalgen;

namespace {

// The script holds a long tone and a 60 ms one, each followed by 1500 ms of silence, so the front
// end meets bursts of very different length in one recording. Noise is mixed in last and sized
// from the finished signal, so it covers the silences as well as the tones.
std::vector<i16> scripted()
{
    std::vector<i16> s = Silence(Ms(1000));
    s = Concat(s, Tone(1000, 8000, Ms(1000)));
    s = Concat(s, Silence(Ms(1500)));
    s = Concat(s, Tone(1000, 8000, Ms(60)));
    s = Concat(s, Silence(Ms(1500)));
    return Mix(s, Noise(100, s.size(), 1));
}

// Holds what one run of the tool left behind: its return code and the complete text of both
// streams, so a test can query the same run several times.
struct ToolRun {
    int rc;
    std::string out, err;
    // Picks lines from the standard output only and keeps their order, which the comparisons with
    // the front end's event and vector lists depend on. Warnings and errors are in err and are not
    // searched.
    std::vector<std::string> Lines(const std::string& prefix) const
    {
        std::vector<std::string> lines;
        std::istringstream in(out);
        // Calling rfind with position 0 can match only at the start of the line, so this is a
        // prefix test that doesn't scan the rest. The returned lines keep their prefix, and
        // callers cut it off by its length.
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        return lines;
    }
};

// Calls the tool's entry function in this process with string streams in place of the console, so
// args holds only the arguments and no program name.
ToolRun runTool(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int rc = esrfeat::RunEsrFeat(args, out, err);
    return {rc, out.str(), err.str()};
}

// The stream closes when the function returns, so the file is complete before the tool opens it.
// Binary mode matters because a byte 0x0A inside samples or headers must not be turned into a
// line-end pair on Windows.
void writeBytes(const std::string& path, const std::vector<u8>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Formats an event code the way the tool prints it, upper case and without padding: 0x403 gives
// "0x403". The longest result, "0x" with eight digits and the terminator, takes 11 of the 16
// bytes.
std::string hex(u32 v)
{
    char b[16];
    std::snprintf(b, sizeof(b), "0x%X", v);
    return b;
}

} // namespace

// Runs one signal through the tool and through a directly driven front end, then compares event
// codes, speech log lines and vectors, first from the text output and then from the binary file.
TEST(EsrFeat, SameEventsAndVectorsAsTheFrontEnd)
{
    ScratchDir dir;
    const std::vector<i16> s = scripted();
    writeBytes(dir.Join("a.wav"), BuildWav(s, {.bExtraChunk = true}));
    writeBytes(dir.Join("m.vrf"), ModelHeaderFile({}));
    // 4294967295 is 0xFFFFFFFF, the value set on the rig below. Both sides need equal time-outs,
    // or their event lists could differ for reasons unrelated to the tool.
    const ToolRun t = runTool({"-m", dir.Join("m.vrf"), "--response-timeout", "4294967295", "--speech-timeout",
                               "4294967295", dir.Join("a.wav")});
    ASSERT_EQ(t.rc, 0) << t.err;

    FrontRig rig;
    rig.front.EnhanceVAD = 1;  // the engine's default, which the tool keeps
    ASSERT_EQ(EsrFrontSetResponseTimeout(&rig.front, 0xFFFFFFFFu), 0u);
    ASSERT_EQ(EsrFrontSetSpeechTimeout(&rig.front, 0xFFFFFFFFu), 0u);
    const FrontRunResult r = rig.Run(s);

    std::vector<std::string> events;
    for (const FrontEventRec& e : r.events) events.push_back(hex(e.nEvent));
    std::vector<std::string> toolEvents;
    // Skips the six characters of "event " and takes the text up to the next space, so "event
    // 0x403 SpeechFlushEnd analysed 32" yields "0x403". The event's name and the rest of the line
    // are not compared here.
    for (const std::string& line : t.Lines("event ")) toolEvents.push_back(line.substr(6, line.find(' ', 6) - 6));
    EXPECT_EQ(toolEvents, events);
    std::vector<std::string> logs;
    for (const std::string& line : r.speechLines) logs.push_back("log: " + line);
    // The prefix limits the comparison to log lines that begin with "Speech"; other log output
    // from the tool does not affect this test.
    EXPECT_EQ(t.Lines("log: Speech"), logs);
    const std::vector<std::string> vecs = t.Lines("vec ");
    // Must be fatal: the loop below indexes r.vectors by the tool's line count.
    ASSERT_EQ(vecs.size(), r.vectors.size());
    for (size_t i = 0; i < vecs.size(); ++i) {
        // A line is "vec ", a frame number and then 16 components. The frame number has to be read
        // to reach the components, but it is not checked here; EachVectorCarriesItsOwnFrame does
        // that.
        std::istringstream in(vecs[i].substr(4));
        int frame = 0;
        in >> frame;
        for (int k = 0; k < 16; ++k) {
            int v = 0;
            in >> v;
            ASSERT_EQ(v, r.vectors[i][k]) << "vector " << i;
        }
    }

    // -o writes the same vectors as little-endian i16.
    const ToolRun tb = runTool({"-m", dir.Join("m.vrf"), "--response-timeout", "4294967295", "--speech-timeout",
                                "4294967295", "-o", dir.Join("v.bin"), dir.Join("a.wav")});
    ASSERT_EQ(tb.rc, 0) << tb.err;
    // With -o the vectors go to the file instead of the text output, so no "vec " line may remain.
    EXPECT_TRUE(tb.Lines("vec ").empty());
    const std::string bin = dir.ReadFile("v.bin");
    // 16 components of 2 bytes make 32 bytes a vector, and the exact size also shows that the file
    // has no header or trailer. It has to hold before the loop indexes into bin.
    ASSERT_EQ(bin.size(), r.vectors.size() * 32);
    for (size_t i = 0; i < r.vectors.size(); ++i)
        for (int k = 0; k < 16; ++k) {
            // Vectors lie back to back: component 3 of vector 1 starts at 1 * 32 + 3 * 2 = 38.
            const size_t at = i * 32 + k * 2;
            // The casts to u8 come first because char may be signed; a low byte of 0xFE would
            // otherwise extend to a negative int and overwrite the high byte. Bytes FE FF combine
            // to 0xFFFE, which is -2 as i16.
            const i16 v = static_cast<i16>(static_cast<u8>(bin[at]) | (static_cast<u8>(bin[at + 1]) << 8));
            ASSERT_EQ(v, r.vectors[i][k]);
        }
}

// Checks the rows printed by --raw against windows analysed one at a time with the front end's own
// functions, and then the frame counts in the closing event.
TEST(EsrFeat, RawRowsAreTheAnalysedFrames)
{
    ScratchDir dir;
    const std::vector<i16> s = Tone(900, 5000, Ms(300));
    writeBytes(dir.Join("a.wav"), BuildWav(s));
    writeBytes(dir.Join("m.vrf"), ModelHeaderFile({}));
    const ToolRun t = runTool({"-m", dir.Join("m.vrf"), "--raw", "--disable-vad", dir.Join("a.wav")});
    ASSERT_EQ(t.rc, 0) << t.err;
    const std::vector<std::string> raw = t.Lines("raw ");
    // Counts the full 200-sample windows at a step of 80. For 300 ms at 8000 Hz that is 2400
    // samples: 2200 / 80 truncates to 27, plus the first window makes 28.
    const size_t nWindows = (s.size() - 200) / 80 + 1;
    // The tool analyses four frames beyond the full windows, so 28 windows give 32 rows. The
    // comparison below covers the rows of the full windows; the extra four are checked by number
    // only.
    ASSERT_EQ(raw.size(), nWindows + 4);

    // The same windows analysed one by one.
    FrontRig rig;
    rig.front.EnhanceVAD = 1;
    for (size_t w = 0; w < nWindows; ++w) {
        // Each window gets its own EsrFrontInit2 and EsrFrontFreeFFT around the analysis.
        ASSERT_EQ(EsrFrontInit2(&rig.front), 0u);
        // Window w starts at sample 80 * w. The last of 28 starts at 2160 and ends at 2360, inside
        // the 2400 samples, so no padding is needed.
        EsrFrontAnalyseFrame(&rig.front, s.data() + 80 * w);
        // The count is advanced by hand because the analysis function is called directly; the loop
        // below reads frame f back from its own slot, so each window needs a new number.
        ++rig.front.nFramesAnalysed;
        EsrFrontFreeFFT(&rig.front);
    }
    // Results sit in a ring of 128 frames, hence f & 127. The 28 windows stay below 128, so none
    // has been overwritten by the time they are read.
    for (i32 f = 0; f < rig.front.nFramesAnalysed; ++f) {
        std::ostringstream expected;
        expected << "raw " << f << ' ' << rig.front.m_pFrameEnergy[f & 127];
        // The coefficients form one flat array with 8 to a frame: coefficient 2 of frame 3 is at 3
        // * 8 + 2 = 26.
        for (int i = 0; i < 8; ++i) expected << ' ' << rig.front.m_ppMFCC[(f & 127) * 8 + i];
        EXPECT_EQ(raw[f], expected.str());
    }
    // Comparing whole lists also proves that this is the only event. With 28 windows the line
    // reads "analysed 32 written 24".
    EXPECT_EQ(t.Lines("event "), std::vector<std::string>{"event 0x403 SpeechFlushEnd analysed " +
                                                            std::to_string(nWindows + 4) + " written " +
                                                            std::to_string(nWindows - 4)});
}

// Each case changes a few header fields and expects the full message, which must name what was
// found as well as what is accepted.
TEST(EsrFeat, RefusesOtherAudio)
{
    struct Case {
        const char* name;
        WavSpec spec;
        const char* message;
    };
    // Fields not named in a case keep the WavSpec defaults, which show in the messages as 8000 Hz,
    // 1 channel, 16-bit and format 1. Code 0xFFFE appears in decimal as 65534, followed by its
    // sub-format. The bytes C2 B5 are the micro sign in UTF-8.
    static const Case cases[] = {
        {"stereo", {.nChannels = 2}, "8000 Hz, 2 channels, 16-bit, format 1 (PCM); expected 8000 Hz, 1 channel, 16-bit PCM"},
        {"16 kHz", {.nRate = 16000}, "16000 Hz, 1 channel, 16-bit, format 1 (PCM); expected 8000 Hz, 1 channel, 16-bit PCM"},
        {"8-bit", {.nBits = 8}, "8000 Hz, 1 channel, 8-bit, format 1 (PCM); expected 8000 Hz, 1 channel, 16-bit PCM"},
        {"float", {.nFormat = 3, .nBits = 32}, "8000 Hz, 1 channel, 32-bit, format 3 (float); expected 8000 Hz, 1 channel, 16-bit PCM"},
        {"A-law", {.nFormat = 6, .nBits = 8}, "8000 Hz, 1 channel, 8-bit, format 6 (A-law); expected 8000 Hz, 1 channel, 16-bit PCM"},
        {"mu-law", {.nFormat = 7, .nBits = 8},
         "8000 Hz, 1 channel, 8-bit, format 7 (\xC2\xB5-law); expected 8000 Hz, 1 channel, 16-bit PCM"},
        {"extensible stereo PCM", {.nFormat = 0xFFFE, .nChannels = 2, .nSubFormat = 1},
         "8000 Hz, 2 channels, 16-bit, format 65534 (extensible), sub-format 1 (PCM); expected 8000 Hz, 1 channel, 16-bit PCM"},
        {"extensible float", {.nFormat = 0xFFFE, .nBits = 32, .nSubFormat = 3},
         "8000 Hz, 1 channel, 32-bit, format 65534 (extensible), sub-format 3 (float); expected 8000 Hz, 1 channel, 16-bit PCM"},
        {"extensible mu-law", {.nFormat = 0xFFFE, .nBits = 8, .nSubFormat = 7},
         "8000 Hz, 1 channel, 8-bit, format 65534 (extensible), sub-format 7 (\xC2\xB5-law); expected 8000 Hz, 1 channel, 16-bit PCM"},
        {"extensible of an unknown GUID", {.nFormat = 0xFFFE, .nSubFormat = 1, .bOddGuid = true},
         "8000 Hz, 1 channel, 16-bit, format 65534 (extensible), sub-format not a format code; expected 8000 Hz, 1 channel, 16-bit PCM"},
        // The common 16 bytes alone cannot say what the samples are.
        {"extensible without a sub-format", {.nFormat = 0xFFFE}, "extensible fmt chunk of 16 bytes has no sub-format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)esrfeat::ParseWav(BuildWav({1, 2, 3}, c.spec));
            // Reached only if ParseWav did not throw. The failure is non-fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// Plain PCM and its extensible form read the same samples; a data chunk
// that claims more than the file holds, or the size 0xFFFFFFFF that a
// streaming writer leaves, is read to the end of the file with a warning.
TEST(EsrFeat, ReadsPcmWhateverItsHeaderAndCutDataToTheEnd)
{
    // Five samples make the 10 bytes named in the warnings, and the mixed signs show that values
    // are read as signed.
    const std::vector<i16> s = {1, -2, 3, -4, 5};
    struct Case {
        const char* name;
        WavSpec spec;
        size_t nSamples;
        const char* warning;
    };
    // An empty warning means the declared size was usable. 255 and 0xFFFFFFFF both exceed the 10
    // bytes present, yet the second has its own wording because it marks a size never filled in.
    const Case cases[] = {
        {"PCM", {}, 5, ""},
        {"extensible PCM", {.nFormat = 0xFFFE, .nSubFormat = 1}, 5, ""},
        {"data past the end", {.nDataSize = 255}, 5,
         "data chunk of 255 bytes runs past the end of the file; reading the 10 bytes to the end"},
        {"unset data size", {.nFormat = 0xFFFE, .nSubFormat = 1, .nDataSize = 0xFFFFFFFFu}, 5,
         "data chunk size 0xFFFFFFFF is unset; reading the 10 bytes to the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<u8> bytes = BuildWav(s, c.spec);
        const esrfeat::WavData d = esrfeat::LocateWav(bytes);
        EXPECT_EQ(d.nSamples, c.nSamples);
        EXPECT_EQ(d.warning, c.warning);
        EXPECT_EQ(esrfeat::ParseWav(bytes), s);
    }
    // A last odd byte is no sample.
    std::vector<u8> odd = BuildWav(s, {.nDataSize = 0xFFFFFFFFu});
    // The data is now 11 bytes long, which is five whole samples and a single byte that must be
    // dropped.
    odd.push_back(0x7F);
    EXPECT_EQ(esrfeat::ParseWav(odd), s);

    // The tool reads such a file and says so.
    ScratchDir dir;
    const std::vector<i16> audio = Noise(30, Ms(500), 2);
    writeBytes(dir.Join("cut.wav"), BuildWav(audio, {.nDataSize = 0xFFFFFFFFu}));
    writeBytes(dir.Join("m.vrf"), ModelHeaderFile({}));
    const ToolRun t = runTool({"-m", dir.Join("m.vrf"), "--disable-vad", dir.Join("cut.wav")});
    EXPECT_EQ(t.rc, 0) << t.err;
    // Compares the whole error output, so the warning must be its only line. The byte count is
    // twice the sample count because samples are 16-bit.
    EXPECT_EQ(t.err, "esrfeat: warning: " + dir.Join("cut.wav") + ": data chunk size 0xFFFFFFFF is unset; reading the " +
                         std::to_string(2 * audio.size()) + " bytes to the end\n");
    EXPECT_FALSE(t.Lines("vec ").empty());
}

// Each input breaks the RIFF structure in one way, and the exact message shows which check stopped
// it.
TEST(EsrFeat, RefusesDamagedFiles)
{
    std::vector<u8> good = BuildWav({1, 2, 3, 4});
    std::vector<u8> longFmt = good;
    longFmt[16] = 0xFF;  // fmt size 255 bytes: the chunk runs past the end
    // 36 bytes are the 12 of the RIFF header and the 24 of the fmt chunk, so the cut falls exactly
    // where the data chunk would begin.
    std::vector<u8> noData(good.begin(), good.begin() + 36);
    ByteBuilder dataFirst;
    dataFirst.Text("RIFF").U32Le(12).Text("WAVE").Text("data").U32Le(0);
    ByteBuilder shortFmt;
    // The fmt chunk really holds the 4 bytes it declares, so it passes the bounds check and is
    // refused for its length.
    shortFmt.Text("RIFF").U32Le(20).Text("WAVE").Text("fmt ").U32Le(4).U32Le(1);
    struct Case {
        const char* name;
        std::vector<u8> bytes;
        const char* message;
    };
    const Case cases[] = {
        {"empty", {}, "not a RIFF WAVE file"},
        {"not RIFF", std::vector<u8>(44, 'x'), "not a RIFF WAVE file"},
        {"fmt past the end", longFmt, "chunk \"fmt \" runs past the end of the file"},
        {"no data chunk", noData, "no data chunk"},
        {"data before fmt", dataFirst.Data(), "data chunk before the fmt chunk"},
        {"short fmt", shortFmt.Data(), "fmt chunk of 4 bytes is too short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)esrfeat::ParseWav(c.bytes);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // The undamaged file must still parse, which ties the refusals above to the damage and not to
    // the base file.
    EXPECT_EQ(esrfeat::ParseWav(good), (std::vector<i16>{1, 2, 3, 4}));
}

// Return codes separate the causes: 2 for a bad command line, 1 for a file that cannot be used, 0
// for success.
TEST(EsrFeat, CommandLineAndFileErrors)
{
    ScratchDir dir;
    writeBytes(dir.Join("a.wav"), BuildWav(Silence(400), {.nRate = 11025}));
    writeBytes(dir.Join("m.vrf"), ModelHeaderFile({}));
    writeBytes(dir.Join("good.wav"), BuildWav(Noise(30, Ms(500), 2)));
    // vqCMNParam.vrf with a wrong tag, and a good one.
    ByteBuilder bad, cmn;
    // Two words and 32 zero bytes give the same 40-byte payload as the good mean file, so the size
    // is right and the sample-rate tag is what gets refused.
    bad.U32Le(16000).U32Le(1).Zeros(32);
    cmn.U32Le(8000).U32Le(2);
    // Negative means are stored as two's complement words: i = 3 stores -3000 as 0xFFFFF448.
    for (int i = 0; i < 8; ++i) cmn.U32Le(static_cast<u32>(-1000 * i));
    writeBytes(dir.Join("bad.vrf"), BuildDataFile(bad.Data()));
    writeBytes(dir.Join("cmn.vrf"), BuildDataFile(cmn.Data()));
    // Both files with a stored checksum one off the payload's, and with none.
    const std::vector<u8> model = ModelHeaderFile({});
    // The payload starts at byte 28, after the header whose word at byte 24 is the checksum.
    // Rebuilding from the same payload leaves the checksum as the thing under test.
    const std::vector<u8> modelPayload(model.begin() + 28, model.end());
    const u32 nModelSum = vqRdU32Le(model.data() + 24), nCmnSum = vqRdU32Le(BuildDataFile(cmn.Data()).data() + 24);
    DataFileSpec modelOff, cmnOff, none;
    // Adding one differs from the right sum for every value, even when it wraps to 0.
    modelOff.checkSum = nModelSum + 1;
    cmnOff.checkSum = nCmnSum + 1;
    none.bCheckSum = false;
    writeBytes(dir.Join("m-sum.vrf"), BuildDataFile(modelPayload, modelOff));
    writeBytes(dir.Join("cmn-sum.vrf"), BuildDataFile(cmn.Data(), cmnOff));
    writeBytes(dir.Join("m-none.vrf"), BuildDataFile(modelPayload, none));
    writeBytes(dir.Join("cmn-none.vrf"), BuildDataFile(cmn.Data(), none));
    ByteBuilder longer(cmn);
    // One more word makes the payload 44 bytes, though its first 40 are those of the good file.
    longer.U32Le(0);
    writeBytes(dir.Join("long.vrf"), BuildDataFile(longer.Data()));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int rc;
        std::string err;  // the first line of the error output
    };
    // The time-out cases pin the limit from both sides: 999 is refused and 1000 accepted. Cases
    // that expect code 0 also expect an empty first error line.
    const Case cases[] = {
        {"no arguments", {}, 2, "esrfeat: no WAV file"},
        {"no model", {dir.Join("good.wav")}, 2, "esrfeat: no model file (-m)"},
        {"unknown option", {"-x"}, 2, "esrfeat: unknown option -x"},
        {"bad number", {"--skip", "ten", "x.wav"}, 2, "esrfeat: --skip needs a number, not \"ten\""},
        {"enhance-vad not a switch", {"--enhance-vad", "5", "x.wav"}, 2, "esrfeat: --enhance-vad is 0 or 1, not \"5\""},
        {"other audio", {"-m", dir.Join("m.vrf"), dir.Join("a.wav")}, 1,
         "esrfeat: " + dir.Join("a.wav") + ": 11025 Hz, 1 channel, 16-bit, format 1 (PCM); expected 8000 Hz, 1 channel, 16-bit PCM"},
        {"missing wav", {"-m", dir.Join("m.vrf"), dir.Join("none.wav")}, 1, "esrfeat: " + dir.Join("none.wav") + ": cannot open"},
        {"model not a data file", {"-m", dir.Join("good.wav"), dir.Join("good.wav")}, 1,
         "esrfeat: " + dir.Join("good.wav") +
             ": not a readable engine data file (error 8): Error! File is NOT Correct Corvane File: vqModel.vrf"},
        // Payload checksums are checked as the recogniser checks them.
        {"model with a wrong checksum", {"-m", dir.Join("m-sum.vrf"), dir.Join("good.wav")}, 1,
         "esrfeat: " + dir.Join("m-sum.vrf") +
             ": not a readable engine data file (error 8): Error! File CRC check NOT correct, It may be Damaged: "
             "vqModel.vrf"},
        {"mean file with a wrong checksum", {"-m", dir.Join("m.vrf"), "-c", dir.Join("cmn-sum.vrf"), dir.Join("good.wav")},
         1,
         "esrfeat: " + dir.Join("cmn-sum.vrf") +
             ": not a readable engine data file (error 8): Error! File CRC check NOT correct, It may be Damaged: "
             "vqCMNParam.vrf"},
        {"files without a checksum", {"-m", dir.Join("m-none.vrf"), "-c", dir.Join("cmn-none.vrf"), dir.Join("good.wav")},
         0, ""},
        {"wrong mean file", {"-m", dir.Join("m.vrf"), "-c", dir.Join("bad.vrf"), dir.Join("good.wav")}, 1,
         "esrfeat: " + dir.Join("bad.vrf") + ": sample-rate tag 16000, expected 8000"},
        // A time-out the front end refuses is bad usage, refused before any
        // file is read.
        {"short speech time-out", {"--speech-timeout", "999", "none.wav"}, 2,
         "esrfeat: --speech-timeout must be at least 1000 ms, not 999"},
        {"no speech time-out", {"--speech-timeout", "0", "none.wav"}, 2,
         "esrfeat: --speech-timeout must be at least 1000 ms, not 0"},
        {"short response time-out", {"--response-timeout", "500", "none.wav"}, 2,
         "esrfeat: --response-timeout must be at least 1000 ms, not 500"},
        {"shortest time-outs", {"-m", dir.Join("m.vrf"), "--speech-timeout", "1000", "--response-timeout", "1000",
                                dir.Join("good.wav")}, 0, ""},
        // The model file also begins with 8000 and a model type.
        {"model file as mean file", {"-m", dir.Join("m.vrf"), "-c", dir.Join("m.vrf"), dir.Join("good.wav")}, 1,
         "esrfeat: " + dir.Join("m.vrf") + ": payload of 112 bytes, expected the 40 of vqCMNParam.vrf"},
        {"mean file with more", {"-m", dir.Join("m.vrf"), "-c", dir.Join("long.vrf"), dir.Join("good.wav")}, 1,
         "esrfeat: " + dir.Join("long.vrf") + ": payload of 44 bytes, expected the 40 of vqCMNParam.vrf"},
        {"good mean file", {"-m", dir.Join("m.vrf"), "-c", dir.Join("cmn.vrf"), dir.Join("good.wav")}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun t = runTool(c.args);
        EXPECT_EQ(t.rc, c.rc);
        // If there is no line break, find returns npos and substr keeps the whole text, so an
        // empty error output compares equal to "". Anything after the first line is ignored.
        EXPECT_EQ(t.err.substr(0, t.err.find('\n')), c.err);
    }
}

// Each vector is labelled with the frame it was made from: an utterance's
// vectors run over consecutive frames from 25 before its speech begin. At
// the end of the audio the frames not yet heard are flushed as one more
// utterance, which ends 4 frames before the last analysed one.
TEST(EsrFeat, EachVectorCarriesItsOwnFrame)
{
    ScratchDir dir;
    std::vector<i16> s = Silence(Ms(1000));
    // Adds two 800 ms tones, at 700 and 1000 Hz, each followed by 1500 ms of silence, so that two
    // separate utterances are found.
    for (int k = 0; k < 2; ++k) s = Concat(Concat(s, Tone(700 + 300 * k, 8000, Ms(800))), Silence(Ms(1500)));
    s = Mix(s, Noise(100, s.size(), 4));
    writeBytes(dir.Join("a.wav"), BuildWav(s));
    writeBytes(dir.Join("m.vrf"), ModelHeaderFile({}));
    const ToolRun t = runTool({"-m", dir.Join("m.vrf"), "--response-timeout", "4294967295", "--speech-timeout",
                               "4294967295", dir.Join("a.wav")});
    ASSERT_EQ(t.rc, 0) << t.err;
    std::vector<int> begins;
    // "log: Speech begin: " is 19 characters long, and stoi stops at the first character after the
    // number.
    for (const std::string& line : t.Lines("log: Speech begin: ")) begins.push_back(std::stoi(line.substr(19)));
    ASSERT_EQ(begins.size(), 2u);
    const std::vector<std::string> flush = t.Lines("event 0x403 SpeechFlushEnd analysed ");
    ASSERT_EQ(flush.size(), 1u);
    // The prefix searched for above is 36 characters long, so the number starts right there.
    const int nAnalysed = std::stoi(flush[0].substr(36));
    // The frames of the vectors, cut into runs of consecutive frames.
    std::vector<std::vector<int>> runs;
    for (const std::string& line : t.Lines("vec ")) {
        const int frame = std::stoi(line.substr(4));
        // Starts a new run when the frame does not follow the previous one: 75, 76, 77, 200 gives
        // two runs. The empty test must come first, since back() on an empty vector is undefined.
        if (runs.empty() || frame != runs.back().back() + 1) runs.emplace_back();
        runs.back().push_back(frame);
    }
    // Two spoken utterances and the final flush make three runs; the indexing below relies on it.
    ASSERT_EQ(runs.size(), 3u) << t.out;
    EXPECT_EQ(runs[0].front(), begins[0] - 25);
    EXPECT_EQ(runs[1].front(), begins[1] - 25);
    // Frames count from 0, so the last analysed one is nAnalysed - 1, and four before it is
    // nAnalysed - 5. With 100 analysed frames the run ends at 95.
    EXPECT_EQ(runs[2].back(), nAnalysed - 5);
    // Event 0x402 comes once for each of the two utterances; the flushed run ends with 0x403 and
    // adds no third.
    EXPECT_EQ(t.Lines("event 0x402 ").size(), 2u);
}
