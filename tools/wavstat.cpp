// wavstat: levels of a float32 or 16-bit stereo WAVE file (the loopback
// capture), for the integration cases to match.
//   wavstat FILE [-w MS] [-a AMP] [-t DB] [-r FROM TO]...
// Levels are RMS in dB against a sine of amplitude AMP (default 1), per
// channel, rounded to 0.01; silence prints -inf.
//   default      "window T L=.. R=.." for every window of MS ms (100)
//   -t DB        "rise T" / "fall T" where the louder channel's level of a
//                window crosses DB (T: the window's start, ms)
//   -r FROM TO   "range FROM TO L=.. R=.." over that span, ms
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// Joins bytes with the lowest first: 44 AC 00 00 (hex) gives 0xAC44, 44100. The uint8_t cast keeps
// bytes above 127 from being sign-extended. The caller must make sure the bytes lie within s, and
// ask for at most four.
uint32_t Le(const std::string& s, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(uint8_t(s[at + size_t(i)])) << (8 * i);
    return v;
}

// L and R have equal length, as Read appends to both for every frame.
struct TStereo {
    std::vector<float> L, R;
    uint32_t Rate = 44100;
};

// Walks the chunks and returns at the first data chunk that follows a format chunk; one that comes
// earlier is stepped over like an unknown chunk. Each false return sets error.
bool Read(const std::string& path, TStereo& out, std::string& error)
{
    std::ifstream f(path, std::ios::binary);
    const std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (s.size() < 12 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 4, "WAVE") != 0) {
        error = "not a WAVE file";
        return false;
    }
    uint32_t tag = 0, channels = 0, bits = 0;
    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= s.size();) {
        const std::string id = s.substr(at, 4);
        const size_t size = Le(s, at + 4, 4);
        const size_t body = at + 8;
        // A chunk claiming more bytes than the file holds is cut to what is there, so a truncated
        // capture still gives its samples.
        const size_t n = std::min(size, s.size() - body);
        if (id == "fmt " && n >= 16) {
            tag = Le(s, body, 2);
            channels = Le(s, body + 2, 2);
            out.Rate = Le(s, body + 4, 4);
            bits = Le(s, body + 14, 2);
            haveFormat = true;
        } else if (id == "data" && haveFormat) {
            if (channels < 1 || channels > 2 || !((tag == 3 && bits == 32) || (tag == 1 && bits == 16))) {
                error = "unsupported format";
                return false;
            }
            const size_t width = bits / 8, frame = width * channels;
            // An incomplete last frame is dropped: 10 bytes of 16-bit stereo, at 4 bytes a frame,
            // give 2 frames.
            for (size_t i = body; i + frame <= body + n; i += frame) {
                float v[2];
                for (size_t c = 0; c < channels; ++c) {
                    if (tag == 3) {
                        const uint32_t u = Le(s, i + c * width, 4);
                        std::memcpy(&v[c], &u, 4);
                    } else {
                        // The int16_t cast brings the sign back: 0x8000 becomes -32768, hence
                        // -1.0.
                        v[c] = float(int16_t(Le(s, i + c * width, 2))) / 32768.0f;
                    }
                }
                out.L.push_back(v[0]);
                // Mono counts as the same signal on both sides.
                out.R.push_back(channels == 2 ? v[1] : v[0]);
            }
            return true;
        }
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 6 bytes.
        at = body + size + (size & 1);
        if (at < body) break;  // a size that wraps
    }
    error = "no data chunk";
    return false;
}

// A sine's RMS is its amplitude divided by the square root of 2, so multiplying by M_SQRT2 makes a
// sine of the given amplitude 0 dB and one of half that about -6.02. The span excludes to and is
// clipped to the samples, so a short last window is averaged over what it has. An empty or silent
// span gives minus infinity.
double LevelDb(const std::vector<float>& v, size_t from, size_t to, double amplitude)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = from; i < to && i < v.size(); ++i, ++n) sum += double(v[i]) * v[i];
    if (n == 0 || sum == 0) return -INFINITY;
    return 20.0 * std::log10(std::sqrt(sum / double(n)) * M_SQRT2 / amplitude);
}

std::string Text(double db)
{
    if (!std::isfinite(db) || db < -200) return "-inf";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", db + 0.0);
    // A level such as -0.004 would round to "-0.00"; one spelling of zero keeps text matches
    // steady.
    return std::strcmp(buf, "-0.00") == 0 ? "0.00" : buf;
}

int Usage()
{
    std::fprintf(stderr, "usage: wavstat FILE [-w MS] [-a AMP] [-t DB] [-r FROM TO]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    double windowMs = 100, amplitude = 1;
    bool threshold = false;
    double thresholdDb = 0;
    std::vector<std::pair<double, double>> ranges;
    // An option lacking its value fails the count check and falls through to Usage.
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-w" && i + 1 < argc) windowMs = std::atof(argv[++i]);
        else if (a == "-a" && i + 1 < argc) amplitude = std::atof(argv[++i]);
        else if (a == "-t" && i + 1 < argc) threshold = true, thresholdDb = std::atof(argv[++i]);
        else if (a == "-r" && i + 2 < argc) {
            const double from = std::atof(argv[++i]);
            ranges.emplace_back(from, std::atof(argv[++i]));
        } else return Usage();
    }
    if (windowMs <= 0 || amplitude <= 0) return Usage();
    TStereo s;
    std::string error;
    if (!Read(argv[1], s, error)) {
        std::fprintf(stderr, "wavstat: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    // Frames per millisecond, 44.1 at 44100 Hz; a 100 ms window is then 4410 frames.
    const double perMs = s.Rate / 1000.0;
    std::printf("frames %zu ms %.0f\n", s.L.size(), double(s.L.size()) / perMs);
    for (const auto& [from, to] : ranges) {
        const auto a = size_t(from * perMs), b = size_t(to * perMs);
        std::printf("range %g %g L=%s R=%s\n", from, to, Text(LevelDb(s.L, a, b, amplitude)).c_str(),
                    Text(LevelDb(s.R, a, b, amplitude)).c_str());
    }
    // Ranges replace the window list, but with -t the rises and falls still follow them.
    if (!ranges.empty() && !threshold) return 0;
    // At least one frame, or the loop below would not advance.
    const auto window = std::max<size_t>(1, size_t(windowMs * perMs));
    // Starting below the threshold makes a file that is loud from its first window print "rise 0";
    // one still loud at its end prints no closing "fall".
    bool above = false;
    for (size_t at = 0; at < s.L.size(); at += window) {
        const double l = LevelDb(s.L, at, at + window, amplitude), r = LevelDb(s.R, at, at + window, amplitude);
        const double t = double(at) / perMs;
        if (threshold) {
            const bool now = std::max(l, r) >= thresholdDb;
            if (now != above) std::printf("%s %.0f\n", now ? "rise" : "fall", t);
            above = now;
        } else {
            std::printf("window %.0f L=%s R=%s\n", t, Text(l).c_str(), Text(r).c_str());
        }
    }
    return 0;
}
