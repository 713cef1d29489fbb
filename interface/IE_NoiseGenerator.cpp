/*
 * Flickers through its child images by showing one per tick, with the noise level as their common
 * alpha. A splash starts a countdown that NodeTick runs down, after which the level goes back to
 * BasicNoiseLevel. Level changes go through SetNoiseLevel so that the images follow.
 */
#include "interface/IE_NoiseGenerator.h"

#include <algorithm>
#include <vector>

#include "interface/IE_PolygonNode.h"
#include "platform/rtl.h"

namespace {

// Direct children only, but any class derived from TImageNode counts, labels included.
std::vector<TImageNode*> Images(const TSimpleNode& node)
{
    std::vector<TImageNode*> out;
    for (TSimpleNode* c : node.Children)
        if (auto* image = dynamic_cast<TImageNode*>(c); image && !image->InDestroyList()) out.push_back(image);
    return out;
}

}  // namespace

void TNoiseGenerator::Assign(TSimpleNode* target)
{
    TOpacityNode::Assign(target);
    auto* t = dynamic_cast<TNoiseGenerator*>(target);
    if (!t) return;
    t->BasicNoiseLevel = BasicNoiseLevel;
    // Through the setter, so that the target's own images take on the alpha too.
    t->SetNoiseLevel(NoiseLevel);
    t->SplashTime = SplashTime;
}

bool TNoiseGenerator::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardSetProperty("TNoiseGenerator", *this, k, value, [&] {
        if (k == "BASICNOISELEVEL") BasicNoiseLevel = PropInt(value);
        else if (k == "NOISELEVEL") SetNoiseLevel(PropInt(value));
        else if (k == "SPLASHTIME") SplashTime = PropInt(value);
        else return TOpacityNode::SetProperty(k, value);
        return true;
    });
}

bool TNoiseGenerator::GetProperty(const std::string& key, std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardGetProperty("TNoiseGenerator", *this, k, value, [&] {
        if (k == "BASICNOISELEVEL") value = rtl::IntToStr(BasicNoiseLevel);
        else if (k == "NOISELEVEL") value = rtl::IntToStr(NoiseLevel);
        else if (k == "SPLASHTIME") value = rtl::IntToStr(SplashTime);
        else return TOpacityNode::GetProperty(k, value);
        return true;
    });
}

void TNoiseGenerator::ExeMethod(const std::string& name)
{
    if (name == "SPLASH") Splash();
    else TOpacityNode::ExeMethod(name);
}

void TNoiseGenerator::SetNoiseLevel(int32_t percent)
{
    // An unchanged level touches no image, so one added later keeps its own alpha until the level
    // next changes.
    if (percent == NoiseLevel) return;
    NoiseLevel = percent;
    for (TImageNode* image : Images(*this)) image->SetImageAlpha(percent);
}

void TNoiseGenerator::Splash()
{
    SetNoiseLevel(std::min(100, NoiseLevel));
    // A second splash restarts the countdown instead of adding to it.
    SplashRemaining = SplashTime;
}

void TNoiseGenerator::NodeTick(int32_t dt)
{
    TOpacityNode::NodeTick(dt);
    if (SplashRemaining > 0) {
        SplashRemaining -= dt;
        // With SplashTime 500 and ticks of 200 the rest goes 300, 100, -100; the third tick sets
        // it to 0 and restores the basic level.
        if (SplashRemaining <= 0) {
            SplashRemaining = 0;
            SetNoiseLevel(BasicNoiseLevel);
        }
    }
    // Without images there is nothing to show: the index stays where it is.
    const std::vector<TImageNode*> images = Images(*this);
    if (images.empty()) return;
    // One step per tick, whatever dt is. The index counts live images only, so after removals it
    // may lie past the end and starts again at 0.
    ++FrameIndex;
    if (FrameIndex >= static_cast<int32_t>(images.size())) FrameIndex = 0;
    for (size_t i = 0; i < images.size(); ++i) images[i]->SetVisible(static_cast<int32_t>(i) == FrameIndex);
}
