#pragma once
// TNoiseGenerator: an animated noise overlay. It shows one of its image
// children per tick in turn, each at the noise level as its alpha; a
// splash holds the level for SPLASHTIME ms, then it returns to
// BASICNOISELEVEL. Children that are not images are passed over.
#include <cstdint>
#include <string>

#include "interface/IE_RectNode.h"

class TNoiseGenerator : public TOpacityNode {
public:
    TNoiseGenerator() = default;
    const char* ClassName() const override { return "TNoiseGenerator"; }

    void Assign(TSimpleNode* target) override;
    bool SetProperty(const std::string& key, const std::string& value) override;
    bool GetProperty(const std::string& key, std::string& value) override;
    // SPLASH.
    void ExeMethod(const std::string& name) override;
    // The fade, the splash's end, then the next image.
    void NodeTick(int32_t dt) override;

    // Gives every image child the level as its alpha when it changes.
    void SetNoiseLevel(int32_t percent);
    void Splash();

    int32_t FrameIndex = 0;  // among the image children
    int32_t BasicNoiseLevel = 5;
    int32_t NoiseLevel = 5;       // per cent
    int32_t SplashTime = 0;       // ms
    int32_t SplashRemaining = 0;  // ms

protected:
    ~TNoiseGenerator() override = default;
};
