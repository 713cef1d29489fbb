// The camera-distance colour controller: the fade by distance in carrier
// sizes, and the carriers it leaves alone.
#include <gtest/gtest.h>

#include <cmath>

#include "fx/FX_ColorControllers.h"
#include "fx/FX_Particles.h"
#include "fx/SpriteKit.h"

namespace {

// A carrier that answers what the row says.
class TCarrier : public TBaseRenderUnit, public IFXColorTarget, public ISize {
    YORV_BRU_CLASS(TCarrier)
public:
    // The two flags let a row hide an interface, and a hidden one falls through to the base class
    // like any other id. The cast to the interface type is needed because the caller gets a void
    // pointer and casts it back to that same base, whose address may differ from the carrier's
    // own.
    bool QueryInterface(const TGUID& iid, void** out) override
    {
        if (iid == IID_IFXColorTarget && AnswersColor) {
            *out = static_cast<IFXColorTarget*>(this);
            return true;
        }
        if (iid == IID_ISize && AnswersSize) {
            *out = static_cast<ISize*>(this);
            return true;
        }
        return TBaseRenderUnit::QueryInterface(iid, out);
    }
    float GetEndAlpha() override { return 1; }
    void SetColorFactor(float t) override { Factor = t; }
    void SetSize(float s) override { Size = s; }
    float GetSize() override { return Size; }
    // Moves the carrier along x only, so with the eye at the origin the distance is x itself. The
    // transform is refreshed here because the test calls Update straight afterwards.
    void PlaceAt(float x)
    {
        TD3DXMatrix m = IdentityMatrix;
        m._41 = x;
        SetLocalMatrix(m);
        SmartTransform(nullptr);
    }
    bool AnswersColor = true, AnswersSize = true;
    float Size = 10;
    // Lies outside the 0 to 1 that a fade gives, so a value still at -1 shows that SetColorFactor
    // was not called.
    float Factor = -1;  // not set
};

class CameraDistController : public spritekit::TSpriteTest {};

TEST_F(CameraDistController, FadeByDistanceInCarrierSizes)
{
    struct TRow {
        const char* Case;
        float Factor, Size, At;
        bool Color, SizeFace;
        float Expect;  // -1: left alone
    };
    // The rows follow (At - Factor * Size) / Size, clamped to 0..1: for 2, 10 and 25 that is (25 -
    // 20) / 10 = 0.5. With size 0 the quotient is infinite and clamps to 1; with size -10 it is
    // (25 + 20) / -10 = -4.5, hence 0.
    const TRow rows[] = {
        {"inside factor x size", 2, 10, 15, true, true, 0},
        {"at factor x size", 2, 10, 20, true, true, 0},
        {"half way", 2, 10, 25, true, true, 0.5f},
        {"one size beyond", 2, 10, 30, true, true, 1},
        {"far", 2, 10, 500, true, true, 1},
        {"the eye at the carrier", 2, 10, 0, true, true, -1},
        {"no size interface", 2, 10, 25, true, false, -1},
        {"no colour interface", 2, 10, 25, false, true, -1},
        {"size 0", 2, 0, 25, true, true, 1},
        {"size 0, factor 0", 0, 0, 25, true, true, 1},
        {"a negative size", 2, -10, 25, true, true, 0},
    };
    for (const TRow& r : rows) {
        auto* carrier = roottest::MakeUnit<TCarrier>(Root, "carrier");
        carrier->AnswersColor = r.Color;
        carrier->AnswersSize = r.SizeFace;
        carrier->Size = r.Size;
        carrier->PlaceAt(r.At);
        FXCameraDistColorController* c = FXCameraDistColorController::Create(carrier, r.Factor);
        c->Update();
        if (r.Expect < 0)
            EXPECT_EQ(carrier->Factor, -1) << r.Case;
        else
            EXPECT_NEAR(carrier->Factor, r.Expect, 1e-6) << r.Case;
        EXPECT_FALSE(std::isnan(carrier->Factor)) << r.Case;
        // The carrier and its controller are flushed before the next row, so that no row meets
        // units left by the one before.
        carrier->ReleaseSelf();
        Root->CleanAndRemoveZeroElementsFromChildsBRUList();
        EODestroyManager().Process();
    }
}

TEST_F(CameraDistController, CopiesKeepTheFactorOnTheirNewCarrier)
{
    auto* a = roottest::MakeUnit<TCarrier>(Root, "a");
    auto* b = roottest::MakeUnit<TCarrier>(Root, "b");
    FXCameraDistColorController* c = FXCameraDistColorController::Create(a, 3);
    void* face = nullptr;
    ASSERT_TRUE(c->QueryInterface(IID_IClamCopy, &face));
    IClamCopy* made = nullptr;
    static_cast<IClamCopy*>(face)->CopyTo(b, made);
    auto* copy = dynamic_cast<FXCameraDistColorController*>(made);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetCarrier(), b);
    EXPECT_EQ(copy->GetFactor(), 3);
    void* cc = nullptr;
    EXPECT_TRUE(copy->QueryInterface(IID_IColorController, &cc));
    // The id is taken while the copy still lives. After the release the pointer may dangle, and
    // only the look-up by handle can tell that the object is gone.
    const uint32_t id = copy->Handle();
    b->ReleaseSelf();
    Root->CleanAndRemoveZeroElementsFromChildsBRUList();
    EODestroyManager().Process();
    EXPECT_EQ(FindObjectByHandle(id), nullptr) << "the controller goes with its carrier";
}

// Factor 2 and size 10 at x = 25 give (25 - 20) / 10 = 0.5, so the white particle is expected half
// way up from 0.
TEST_F(CameraDistController, AParticleFadesAsTheCameraComesClose)
{
    Run("fx.fog = { id = 'fog', type = 'particle', ColorController = 'CameraDist', CameraDistFactor = '2' } "
        "fxorder = { 'fog' }");
    LoadFxTemplates();
    auto* p = dynamic_cast<FXParticleClass*>(Template("fog"));
    ASSERT_NE(p, nullptr);
    p->SetColors(0xFFFFFFFF);
    p->SetSize(10);
    p->SetLifeTime(100);
    // A copy carries its own controller.
    auto* copy = static_cast<FXParticleClass*>(Root->SpawnEffect(p, nullptr));
    ASSERT_NE(copy->GetColorController(), nullptr);
    copy->SetPosition({25, 0, 0});
    copy->RenderInList(0, PASS_BLENDED);
    copy->Step(20);
    EXPECT_EQ(copy->GetColor(), LerpColor(0, 0xFFFFFFFF, 0.5f));
}

}  // namespace
