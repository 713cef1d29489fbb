#pragma once
// The recording device: resources live in memory, every call is logged as a
// line of text, states behave as on the GL device (same defaults, same
// checks). For tests that check what reaches the device, without a GPU.
//
// Log lines are the call's name and its arguments in decimal, resources by
// name ("vb1", "ib2", "tex3", "surf4", "ps5", "nil"):
//   SetRenderState(22,3)   SetTexture(0,tex3)   DrawIndexedPrimitive(4,0,0,4,0,2)
// Creations add "=name": CreateTexture(64,64,1,0,21,1)=tex3. A destroyed
// resource logs Release(tex3).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gfx.h"

namespace gfx {

class TCallLog {
public:
    void Add(std::string call);
    std::vector<std::string> Calls() const;
    // Lines equal to call.
    size_t Count(const std::string& call) const;
    // Lines that begin with prefix.
    size_t CountPrefix(const std::string& prefix) const;
    void Clear();

private:
    mutable std::mutex Mutex_;
    std::vector<std::string> Calls_;
};

// What the recording driver offers and where it fails, to exercise the
// engine's failure paths.
struct TRecordOptions {
    std::vector<std::string> Adapters = {"Recording adapter"};
    TDisplayMode DisplayMode{1024, 768, 60, D3DFMT_X8R8G8B8};
    uint32_t WindowWidth = 800, WindowHeight = 600;  // the client area a windowed device takes
    bool FailCheckDeviceType = false;
    uint32_t MaxMultiSample = 0;                   // highest type the multisample check accepts
    std::vector<uint32_t> FailingBehaviourFlags;   // CreateDevice fails with these flags
    bool FailDisplayMode = false;
    bool FailGetRenderTarget = false;
    std::vector<uint32_t> FailingRenderStates;     // SetRenderState fails for these states
};

std::shared_ptr<IDriver> CreateRecordDriver(const TRecordOptions& options, std::shared_ptr<TCallLog> log);

// The log of a recording device, so helpers drawing through it can add their
// own calls; nil for any other device.
std::shared_ptr<TCallLog> RecordCallLog(const IDevice* device);

}  // namespace gfx
