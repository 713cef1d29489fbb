/*
 * Builds WAVE and Ogg Vorbis files as byte strings and measures the sound a device renders. A WAVE
 * grows from PutLe through Chunk and FmtBody to Riff and Wave, with Sine16 supplying the samples,
 * while EncodeOgg drives libvorbis from start to finish. Render pulls frames from a device into a
 * TStereo, and Rms, Peak and Db turn a range of those frames into a level. The OpenAL environment
 * is set during static initialisation, and a DeviceKindScope has to be alive before the device it
 * should affect is opened.
 */
#pragma once
// What the sound tests share: the project's OpenAL configuration, a device
// choice for one test, generated WAVE and Ogg Vorbis files, and levels
// measured on what the loopback device renders.
#include <gtest/gtest.h>

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/snd.h"

namespace snd_test {

// Before OpenAL reads any configuration: a developer's own settings must not
// change the figures.
inline const bool ConfigChosen = [] {
    setenv("ALSOFT_CONF", YORV_SOURCE_DIR "/tests/fixtures/sound/alsoft.conf", 1);
    // The last argument 0 keeps a driver list that the environment already holds, while the 1
    // above replaces any value.
    setenv("ALSOFT_DRIVERS", "null", 0);
    return true;
}();

// Chooses the device for one scope and puts the previous choice back.
class DeviceKindScope {
public:
    // Saved_ is read in the initialiser, before the body changes the choice, so nested scopes
    // unwind to the outer one's kind.
    explicit DeviceKindScope(snd::TDeviceKind kind) : Saved_(snd::DeviceKind()) { snd::SetDeviceKind(kind); }
    ~DeviceKindScope() { snd::SetDeviceKind(Saved_); }
    // A copy would put the same saved choice back a second time, perhaps over that of a scope
    // still open.
    DeviceKindScope(const DeviceKindScope&) = delete;
    DeviceKindScope& operator=(const DeviceKindScope&) = delete;

private:
    snd::TDeviceKind Saved_;
};

// --- Files ---------------------------------------------------------------------------

inline void PutLe(std::string& s, uint32_t v, int bytes)
{
    // Low byte first whatever the host's byte order: v = 0x1234 with bytes = 2 appends 34 12.
    // bytes may be at most 4, the width of v.
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// sizeField is written as given and need not match the body, so a header can claim more or less
// than follows.
inline std::string Chunk(const char id[4], const std::string& body, uint32_t sizeField)
{
    std::string s(id, 4);
    PutLe(s, sizeField, 4);
    return s + body;
}

inline std::string Chunk(const char id[4], const std::string& body)
{
    return Chunk(id, body, static_cast<uint32_t>(body.size()));
}

// A "fmt " body of `bytes` bytes (16 or more).
inline std::string FmtBody(uint16_t channels, uint32_t rate, uint16_t bits, size_t bytes = 16)
{
    std::string s;
    // Bytes per frame: 2 channels of 16 bits give 4, and at 44100 Hz a byte rate of 176400.
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    PutLe(s, 1, 2);
    PutLe(s, channels, 2);
    PutLe(s, rate, 4);
    PutLe(s, rate * align, 4);
    PutLe(s, align, 2);
    PutLe(s, bits, 2);
    // The inner max keeps the 16 bytes just written when `bytes` is smaller; a larger value adds
    // zeros.
    s.resize(std::max<size_t>(bytes, s.size()), '\0');
    return s;
}

inline std::string Riff(const std::string& chunks, const char mark[4] = "WAVE")
{
    std::string s = "RIFF";
    // The RIFF size counts the 4 bytes of the mark but not the first 8 of the file. With 400 bytes
    // of data, Wave passes 24 + 408 = 432 bytes of chunks, the field is 436 and the file has 444
    // bytes.
    PutLe(s, static_cast<uint32_t>(chunks.size() + 4), 4);
    return s + std::string(mark, 4) + chunks;
}

inline std::string Wave(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data)
{
    return Riff(Chunk("fmt ", FmtBody(channels, rate, bits)) + Chunk("data", data));
}

// 16-bit samples of a sine at `hz`, amplitude 0..1, interleaved (every
// channel the same).
inline std::string Sine16(uint16_t channels, uint32_t rate, double hz, double amplitude, uint32_t frames)
{
    std::string s;
    s.reserve(size_t(frames) * channels * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        // Scaling by 32767 keeps amplitude 1 inside int16_t; a larger amplitude would not fit the
        // cast.
        const auto v = static_cast<int16_t>(std::lround(32767.0 * amplitude * std::sin(2 * M_PI * hz * i / rate)));
        for (uint16_t c = 0; c < channels; ++c) PutLe(s, static_cast<uint16_t>(v), 2);
    }
    return s;
}

// An Ogg Vorbis stream of a sine, every channel the same.
inline std::string EncodeOgg(int channels, long rate, uint32_t frames, int serial = 1, double hz = 440,
                             double amplitude = 0.5, const std::vector<double>& gains = {})
{
    vorbis_info vi;
    vorbis_info_init(&vi);
    // Channels or a rate the encoder refuses give an empty string; only vi has been set up by
    // then.
    if (vorbis_encode_init_vbr(&vi, channels, rate, 0.1f) != 0) {
        vorbis_info_clear(&vi);
        return {};
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    std::string out;
    ogg_page og;
    ogg_packet op, header, code;
    vorbis_analysis_headerout(&vd, &vc, &op, &header, &code);
    ogg_stream_packetin(&os, &op);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &code);
    // Flushing forces the three header packets out even though their page is not full, so that the
    // audio starts on a page of its own as Vorbis requires.
    while (ogg_stream_flush(&os, &og) != 0) {
        out.append(reinterpret_cast<char*>(og.header), og.header_len);
        out.append(reinterpret_cast<char*>(og.body), og.body_len);
    }
    const uint32_t step = 1024;
    for (uint32_t done = 0;; done += step) {
        // n becomes 0 once all frames are in, which gives one extra round: 2500 frames run as
        // 1024, 1024, 452 and 0.
        const uint32_t n = done < frames ? std::min(step, frames - done) : 0;
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (uint32_t i = 0; i < n; ++i) {
                const float v = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * (done + i) / rate));
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = size_t(c) < gains.size() ? static_cast<float>(v * gains[size_t(c)]) : v;
            }
        }
        // Zero frames tell the encoder that the stream ends, so the loop below also gets its last
        // blocks in that round.
        vorbis_analysis_wrote(&vd, static_cast<int>(n));
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                // Gives only pages that are full; what is left over waits for the flush after the
                // loop.
                while (ogg_stream_pageout(&os, &og) != 0) {
                    out.append(reinterpret_cast<char*>(og.header), og.header_len);
                    out.append(reinterpret_cast<char*>(og.body), og.body_len);
                }
            }
        }
        if (n == 0) break;
    }
    while (ogg_stream_flush(&os, &og) != 0) {
        out.append(reinterpret_cast<char*>(og.header), og.header_len);
        out.append(reinterpret_cast<char*>(og.body), og.body_len);
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    // vi goes last because the encoder state was set up on it.
    vorbis_info_clear(&vi);
    return out;
}

// --- Levels ----------------------------------------------------------------------------

// Float stereo at 44100 Hz, as the loopback device renders it.
struct TStereo {
    std::vector<float> Samples;  // interleaved left, right
    size_t Frames() const { return Samples.size() / 2; }
};

inline double Db(double ratio)
{
    // A finite floor stands for silence, where the logarithm would be minus infinity. A ratio of
    // 0.5 gives about -6.02.
    return ratio > 0 ? 20.0 * std::log10(ratio) : -400.0;
}

// RMS of one channel (0 left, 1 right) over frames [from, from + count).
inline double Rms(const TStereo& s, int channel, size_t from, size_t count)
{
    double sum = 0;
    size_t n = 0;
    // n counts the frames really read, so a range that runs past the end is averaged over what
    // exists, and an empty one gives 0.
    for (size_t i = from; i < from + count && i < s.Frames(); ++i, ++n) {
        const double v = s.Samples[2 * i + channel];
        sum += v * v;
    }
    return n ? std::sqrt(sum / n) : 0.0;
}

inline double Peak(const TStereo& s, int channel, size_t from, size_t count)
{
    double peak = 0;
    for (size_t i = from; i < from + count && i < s.Frames(); ++i)
        peak = std::max(peak, double(std::fabs(s.Samples[2 * i + channel])));
    return peak;
}

inline TStereo Render(snd::IDevice& device, uint32_t frames)
{
    TStereo s;
    s.Samples.resize(size_t(frames) * 2);
    // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function returning
    // void.
    EXPECT_EQ(device.RenderSamples(s.Samples.data(), frames), 0);
    return s;
}

inline uint32_t FramesOfMs(double ms)
{
    // 44.1 frames make a millisecond, so 10 ms are 441 frames.
    return static_cast<uint32_t>(std::lround(ms * 44.1));
}

}  // namespace snd_test
