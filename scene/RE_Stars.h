#pragma once
// The sky: the sky dome and its skytops from the sky model, the model's
// "STAR_" objects, and a star field generated once per environment — point
// stars and textured star quads, denser where the sky's alpha bitmap is
// bright. Drawn with the eye at the origin and depth testing off.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl.h"
#include "render/RE_BaseRenderUnit.h"

class IEnvironment;
class TRenderObject;

inline constexpr uint64_t BRU_STARS = 0x800ull << 32;

// The alpha bitmap name of a sky texture: "_alpha" before its last four
// characters ("" stays "").
std::string StarsAlphaFileName(const std::string& skyTexture);

// How many stars of the alpha bitmap's density one direction gets (0..1).
float StarsDensity(const rtl::TBitmapImage& alpha, const TD3DXVector3& d);

class TStarsClass : public TBaseRenderUnit {
    YORV_BRU_CLASS(TStarsClass)
public:
    // Its own star objects go with it; the model's belong to the model.
    void Free() override;
    void RenderSelf() override;
    void Init(TBaseRenderUnit* parent) override;
    bool DiscardBRU() override;

    // The sky, skytops and star objects of the sky model, then the star field.
    bool Build(const TCMTreeRef& tree, IEnvironment* environment);
    // Fills the two star objects; seed 0 seeds from the clock. An alpha
    // file that is no bitmap throws.
    void GenerateStars(uint32_t seed, const std::string& skyTexture);
    // Makes the two star objects for n points and m quads (tests and Build).
    void MakeStarObjects(uint32_t points, uint32_t quads);

    TRenderObject* ROStars = nullptr;
    TRenderObject* ROBigStars = nullptr;
    TRenderObject* ROSky = nullptr;
    TRenderObject* ROSkyTops = nullptr;
    TRenderObject* ROStarObject = nullptr;
    int32_t MaxStars = 0;
    int32_t MaxBigStars = 0;
    // Stars actually placed by the last generation (less than asked only
    // when the alpha bitmap let too few candidates through).
    int32_t PlacedStars = 0;
    int32_t PlacedBigStars = 0;
    std::string SkyTextureName;

protected:
    ~TStarsClass() override = default;

private:
    void FreeOwnObjects();
};
