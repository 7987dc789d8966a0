/*
 * Turns one WAV file into another, either with noise mixed in or with pitch and length changed
 * together. RunSpeechNoise checks the command line and picks the transformation; rewrite then
 * reads the samples, passes them through AddNoise or Warp, packs them with WavImage and writes the
 * result. AddNoise scales the noise from MakeNoise against the level from ActiveLevel, so both
 * must keep to one unit, the mean squared sample value. The generator's state lives inside
 * MakeNoise, so nothing carries over between calls.
 */
#include "tools/speechnoise/speechnoise.h"

#include "platform/atomicfile.h"
#include "tools/common/wavreader.h"
#include "tools/toolhelp.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <ostream>

namespace speechnoise {

namespace {

constexpr const char* kUsage = "usage: speechnoise white|pink SNR_DB SEED IN.wav OUT.wav\n"
                               "       speechnoise warp FACTOR IN.wav OUT.wav\n";

// Half the width of the interpolation kernel, in input samples at full
// band (twice as many when the band is halved).
constexpr int kHalfTaps = 16;

// splitmix64: a full-period 64-bit generator, enough for noise.
u64 nextRandom(u64& state)
{
    // The odd step makes the state visit all 2^64 values before repeating, so a seed of 0 works as
    // well as another.
    u64 z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A uniform value in (0, 1).
double uniform(u64& state) { return (static_cast<double>(nextRandom(state) >> 11) + 0.5) / 9007199254740992.0; }

// Low byte first, as WAV requires, whatever the byte order of the host.
void putU16(std::vector<u8>& b, u32 v)
{
    b.push_back(static_cast<u8>(v));
    b.push_back(static_cast<u8>(v >> 8));
}
void putU32(std::vector<u8>& b, u32 v)
{
    putU16(b, v & 0xFFFF);
    putU16(b, v >> 16);
}
void putTag(std::vector<u8>& b, const char* tag)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(tag[i]));
}

} // namespace

double ActiveLevel(std::span<const i16> samples)
{
    std::vector<double> power;
    for (size_t at = 0; at < samples.size(); at += kFrameSamples) {
        // The last frame may be short and is averaged over its own length: 200 samples give frames
        // of 80, 80 and 40.
        const size_t n = std::min(kFrameSamples, samples.size() - at);
        double sum = 0;
        for (size_t i = 0; i < n; ++i) sum += static_cast<double>(samples[at + i]) * samples[at + i];
        power.push_back(sum / static_cast<double>(n));
    }
    const double loudest = power.empty() ? 0.0 : *std::max_element(power.begin(), power.end());
    // Without this return, no samples would end in 0 / 0 below.
    if (loudest <= 0) return 0;
    // 30 dB is a factor of 1000 in power: a loudest frame of 1,000,000 sets the floor at 1000,
    // which keeps pauses from pulling the mean down.
    const double floor = loudest * std::pow(10.0, -kActiveRangeDb / 10.0);
    double sum = 0;
    size_t n = 0;
    for (double p : power)
        if (p >= floor) sum += p, ++n;
    // The loudest frame passes its own floor, so n is at least 1.
    return sum / static_cast<double>(n);
}

std::vector<double> MakeNoise(Noise kind, size_t n, u64 seed)
{
    u64 state = seed;
    std::vector<double> out(n);
    // Box-Muller: two uniforms give a Gaussian of unit variance.
    for (double& v : out) v = std::sqrt(-2.0 * std::log(uniform(state))) * std::cos(2.0 * std::numbers::pi * uniform(state));
    if (kind == Noise::Pink) {
        // Paul Kellet's sum of first-order sections: within 0.05 dB of a
        // 3 dB-per-octave fall over the band above a few tens of hertz.
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        for (double& v : out) {
            const double w = v;
            b0 = 0.99886 * b0 + w * 0.0555179;
            b1 = 0.99332 * b1 + w * 0.0750759;
            b2 = 0.96900 * b2 + w * 0.1538520;
            b3 = 0.86650 * b3 + w * 0.3104856;
            b4 = 0.55000 * b4 + w * 0.5329522;
            b5 = -0.7616 * b5 - w * 0.0168980;
            v = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
            // Set after the output is formed, so the sum above uses the value from the previous
            // sample, a delay of one.
            b6 = w * 0.115926;
        }
    }
    // Scales this very run to a mean square of 1, not just the expected one; AddNoise relies on
    // that for an exact ratio, also after the pink filter has changed the power.
    double sum = 0;
    for (double v : out) sum += v * v;
    if (sum > 0)
        for (double& v : out) v *= std::sqrt(static_cast<double>(n) / sum);
    return out;
}

std::vector<i16> AddNoise(std::span<const i16> samples, Noise kind, double snrDb, u64 seed)
{
    std::vector<i16> out(samples.begin(), samples.end());
    const double level = ActiveLevel(samples);
    if (level <= 0) return out;
    // Power ratio turned into an amplitude: a level of 1,000,000 at 20 dB needs noise power
    // 10,000, so gain is 100. A negative snrDb makes the noise stronger than the speech.
    const double gain = std::sqrt(level / std::pow(10.0, snrDb / 10.0));
    const std::vector<double> noise = MakeNoise(kind, samples.size(), seed);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<i16>(std::clamp(std::lround(samples[i] + gain * noise[i]), -32768L, 32767L));
    return out;
}

std::vector<i16> Warp(std::span<const i16> samples, double factor)
{
    // Factor 2 gives cutoff 0.5 and half 32; factor 0.5 keeps cutoff 1 and half 16, since slowing
    // down cannot fold anything back.
    const double cutoff = std::min(1.0, 1.0 / factor);  // of the Nyquist frequency
    const double half = kHalfTaps / cutoff;              // kernel half-width in input samples
    const size_t n = static_cast<size_t>(std::floor(static_cast<double>(samples.size()) / factor));
    std::vector<i16> out(n);
    for (size_t j = 0; j < n; ++j) {
        const double t = static_cast<double>(j) * factor;
        // The kernel is cut at both ends of the input, so samples beyond them count as zero.
        const long first = std::max(0L, static_cast<long>(std::ceil(t - half)));
        const long last = std::min(static_cast<long>(samples.size()) - 1, static_cast<long>(std::floor(t + half)));
        double sum = 0;
        for (long k = first; k <= last; ++k) {
            const double x = t - static_cast<double>(k);
            const double arg = std::numbers::pi * cutoff * x;
            // The limit of sin(arg) / arg at 0, where the division would give NaN; it occurs
            // whenever t falls on an input sample.
            const double sinc = x == 0 ? 1.0 : std::sin(arg) / arg;
            // Blackman window over [-half, half].
            const double w = 0.42 + 0.5 * std::cos(std::numbers::pi * x / half) + 0.08 * std::cos(2 * std::numbers::pi * x / half);
            // The factor cutoff offsets the wider kernel, which sums more samples, and so keeps
            // the loudness about the same.
            sum += samples[static_cast<size_t>(k)] * cutoff * sinc * w;
        }
        // The kernel has negative lobes and can overshoot full scale, so clipping must come before
        // the narrowing cast.
        out[j] = static_cast<i16>(std::clamp(std::lround(sum), -32768L, 32767L));
    }
    return out;
}

std::vector<u8> WavImage(std::span<const i16> samples)
{
    const u32 nData = static_cast<u32>(samples.size() * 2);
    std::vector<u8> b;
    b.reserve(44 + nData);
    putTag(b, "RIFF");
    // Counts what follows this field: 4 for the WAVE tag, 24 for the format chunk, 8 for the data
    // chunk's header, then the samples.
    putU32(b, 36 + nData);
    putTag(b, "WAVE");
    putTag(b, "fmt ");
    putU32(b, 16);
    putU16(b, 1);         // PCM
    putU16(b, 1);         // mono
    putU32(b, 8000);      // samples a second
    putU32(b, 16000);     // bytes a second
    putU16(b, 2);         // bytes a frame
    putU16(b, 16);        // bits a sample
    putTag(b, "data");
    putU32(b, nData);
    for (i16 s : samples) putU16(b, static_cast<u16>(s));
    return b;
}

namespace {

// Reads IN.wav, writes what make gives for its samples as OUT.wav.
int rewrite(const std::string& in, const std::string& out, std::ostream& err,
            const std::function<std::vector<i16>(std::span<const i16>)>& make)
{
    try {
        const esrfeat::WavSamples wav = esrfeat::ReadWav(in);
        // Conversion finishes before the output file is opened, so a failure in reading or
        // converting never reaches it.
        const std::vector<u8> image = WavImage(make(std::span<const i16>(wav.pData, wav.nSamples)));
        platform::AtomicFile file(out);
        file.GetFile().Write(image.data(), image.size());
        file.Commit();
    } catch (const std::exception& e) {
        err << "speechnoise: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

} // namespace

int RunSpeechNoise(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (toolhelp::AnswerHelp(args, out, kUsage)) return 0;
    // The tool takes no options: a word starting with "-" other than a
    // negative number is a mistake, named as such.
    for (const std::string& a : args)
        if (a.size() > 1 && a[0] == '-' && (a[1] < '0' || a[1] > '9') && a[1] != '.')
            return toolhelp::RefuseCommandLine(err, "speechnoise", "unknown option " + a, kUsage);
    // The argument count must be settled before args is indexed further, and args[0] decides which
    // count applies.
    if (args.empty()) return toolhelp::RefuseCommandLine(err, "speechnoise", "", kUsage);
    const bool bWarp = args[0] == "warp";
    if (!bWarp && args[0] != "white" && args[0] != "pink")
        return toolhelp::RefuseCommandLine(err, "speechnoise", "unknown kind \"" + args[0] + "\" (white, pink or warp)",
                                           kUsage);
    const size_t nArgs = bWarp ? 3 : 4;
    if (args.size() != nArgs + 1)
        return toolhelp::RefuseCommandLine(err, "speechnoise",
                                           args[0] + " takes " + std::to_string(nArgs) + " arguments, not " +
                                               std::to_string(args.size() - 1),
                                           kUsage);
    if (bWarp) {
        char* end = nullptr;
        const double factor = std::strtod(args[1].c_str(), &end);
        // An empty word needs its own test because strtod leaves end on its terminating zero, as
        // after a full parse. The negated range test also refuses NaN, which fails both
        // comparisons.
        if (args[1].empty() || *end != 0 || !(factor >= kMinWarp && factor <= kMaxWarp)) {
            err << "speechnoise: FACTOR is a number from " << kMinWarp << " to " << kMaxWarp << '\n' << kUsage;
            return 2;
        }
        return rewrite(args[2], args[3], err, [factor](std::span<const i16> s) { return Warp(s, factor); });
    }
    char* end = nullptr;
    const double snrDb = std::strtod(args[1].c_str(), &end);
    u64 seed = 0;
    // Unlike strtod, from_chars accepts no leading space or plus sign and reports overflow through
    // ec; for "12x" it succeeds but stops at the x, which the test of p catches.
    const auto [p, ec] = std::from_chars(args[2].data(), args[2].data() + args[2].size(), seed);
    // The isfinite test is needed because strtod reads "inf" and "nan" as valid numbers.
    if (args[1].empty() || *end != 0 || !std::isfinite(snrDb) || args[2].empty() || ec != std::errc{} ||
        p != args[2].data() + args[2].size()) {
        err << "speechnoise: SNR_DB is a number of decibels and SEED a whole number\n" << kUsage;
        return 2;
    }
    const Noise kind = args[0] == "white" ? Noise::White : Noise::Pink;
    // Capturing by reference works because rewrite calls the function before it returns.
    return rewrite(args[3], args[4], err, [&](std::span<const i16> s) { return AddNoise(s, kind, snrDb, seed); });
}

} // namespace speechnoise
