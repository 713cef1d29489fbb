#pragma once
// What the video fuzz targets share: a clip opened and played as the
// texture player plays it, with the checks every clip must pass.
#include <cstdlib>
#include <string>

#include "platform/video.h"

namespace fuzzkit {

// Refused with a reason, or opened at most 64 pixels a side and played
// through 40 steps of 50 ms, back to the start, within a bounded work.
inline void PlayClip(const std::string& path)
{
    std::string why;
    if (auto v = video::Open(path, 64, why)) {
        if (v->GetWidth() > 64 || v->GetHeight() > 64) std::abort();
        v->Run();
        for (int step = 0; step < 40; ++step) {
            v->Advance(0.05);
            v->Update();
        }
        v->SetPosition(0);
        v->Update();
        if (v->GetPicture().size() != size_t(v->GetWidth()) * v->GetHeight()) std::abort();
        // 41 updates of at most a packet budget each, and the seeks.
        if (v->GetWorkCount() > 50000000u) std::abort();
    } else if (why.empty()) {
        std::abort();
    }
}

}  // namespace fuzzkit
