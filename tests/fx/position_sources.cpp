// An effect's position source answers as a position exactly what its object
// casts to, through random binds, takeovers, drops and losses.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fx/FX_Burst.h"
#include "fx/FxKit.h"
#include "scene/RE_DynamicPosition.h"

namespace {

class PositionSources : public fxkit::TFxTest {};

TEST_F(PositionSources, ThePositionIsTheObjectCastOverRandomSteps)
{
    TBaseRenderUnit* ship = brutest::Make<TBaseRenderUnit>(Root, "ship");
    std::mt19937 rng(5);
    std::vector<TFXPositionSource> sources(4);
    for (int step = 0; step < 600; ++step) {
        TFXPositionSource& s = sources[rng() % sources.size()];
        switch (rng() % 6) {
        case 0: s.Bind(Root, ship, ""); break;
        case 1: s.Bind(ship, ship, ""); break;
        case 2: {
            auto* p = new DynamicPositionClass();
            p->Init(Root, "", ship);
            s.Adopt(p);
            break;
        }
        case 3: s.Adopt(new TEngineObject()); break;  // not a position
        case 4: s.Drop(); break;
        default:
            // The source says it is lost: forgotten, and freed by whoever owns it.
            if (TEngineObject* o = s.Object()) {
                EXPECT_TRUE(s.ForgetIf(o));
                o->Free();
            }
            break;
        }
        for (const TFXPositionSource& each : sources)
            ASSERT_EQ(each.Get(), dynamic_cast<IDynamicTargetPosition*>(each.Object())) << "step " << step;
    }
    for (TFXPositionSource& s : sources) s.Drop();
}

// The effect's own source: the position it reads every tick is the one of
// the source last set, until that source says it is gone.
TEST_F(PositionSources, AnEffectsSourceIsTheLastOneSetUntilItGoes)
{
    TBaseRenderUnit* a = brutest::Make<TBaseRenderUnit>(Root, "a");
    TBaseRenderUnit* b = brutest::Make<TBaseRenderUnit>(Root, "b");
    auto* fx = dynamic_cast<FXBaseClass*>(brutest::Make<FXBaseClass>(Root, "fx"));
    ASSERT_NE(fx, nullptr);
    std::mt19937 rng(9);
    TBaseRenderUnit* want = nullptr;
    for (int step = 0; step < 400; ++step) {
        switch (rng() % 4) {
        case 0: want = rng() % 2 ? a : b; fx->SetSourcePosition(want); break;
        case 1:
            if (IDynamicTargetPosition* p = fx->GetSourcePosition()) {
                fx->Message(dynamic_cast<TEngineObject*>(p), EM_SENDER_IS_NO_LONGER_EXISTS, 0);
                // The holder forgot it: it is the caller's to free now.
                dynamic_cast<TEngineObject*>(p)->Free();
                want = nullptr;
            }
            break;
        case 2: fx->Message(a, EM_SENDER_IS_NO_LONGER_EXISTS, 0); break;  // not the source
        default: break;
        }
        IDynamicTargetPosition* p = fx->GetSourcePosition();
        ASSERT_EQ(p != nullptr, want != nullptr) << "step " << step;
        if (!p) continue;
        ASSERT_EQ(p, dynamic_cast<IDynamicTargetPosition*>(dynamic_cast<TEngineObject*>(p)));
        TBaseRenderUnit* unit = nullptr;
        ASSERT_TRUE(p->GetHelperBRU(unit));
        ASSERT_EQ(unit, want) << "step " << step;
    }
}

}  // namespace
