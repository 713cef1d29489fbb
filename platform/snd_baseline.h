#pragma once
// A mixer written straight against OpenAL, to measure the sound stand-in
// against: looped mono sources on a loopback device with the stand-in's
// context settings, moved and rendered with the fewest calls OpenAL needs.
// For benchmarks only; it must not be open together with snd's device.
#include <cstdint>
#include <string>
#include <vector>

namespace sndbase {

class TBaseline {
public:
    TBaseline() = default;
    TBaseline(const TBaseline&) = delete;
    TBaseline& operator=(const TBaseline&) = delete;
    ~TBaseline();

    // A loopback device (float stereo, 44100 Hz), the exponent-clamped
    // distance model with rolloff 3, and count sources looping one mono
    // 16-bit buffer, each with the distances given.
    bool Init(const std::vector<int16_t>& mono, uint32_t rate, int count, float minDistance, float maxDistance,
              std::string& error);
    // Left-handed vectors, as snd takes them (z negated on the way in); all
    // source moves of one frame go in one batch.
    void BeginFrame();
    void MoveSource(int i, const float position[3], const float velocity[3]);
    void SetListener(const float position[3]);
    void EndFrame();
    // frames of float stereo into out, in chunks of at most 10 ms.
    void Render(float* out, uint32_t frames);

private:
    void* Device_ = nullptr;
    void* Context_ = nullptr;
    void* RenderFn_ = nullptr;
    void* Defer_ = nullptr;
    void* Process_ = nullptr;
    unsigned Buffer_ = 0;
    std::vector<unsigned> Sources_;
};

}  // namespace sndbase
