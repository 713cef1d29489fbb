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

}  // namespace
