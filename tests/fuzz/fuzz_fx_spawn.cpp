// FXSpawn lists from any bytes, one item a line: "T<n>" stands for the
// handle of template n, "U<n>" for that of unit n, "G" for a unit already
// freed, anything else is passed as it is. No crash, no read of a freed or
// foreign object; every refusal is a report.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/CoreServices.h"
#include "core/Errors.h"
#include "core/misc.h"
#include "fx/FX_Base.h"
#include "fx/FX_Jets.h"
#include "fx/FX_Library.h"
#include "fx/FX_Particles.h"
#include "render/RE_TEngine.h"
#include "scene/RE_Helper.h"

namespace {

std::vector<TReportRecord> Reports;

struct TWorld {
    std::vector<TBaseRenderUnit*> Templates;
    std::vector<TBaseRenderUnit*> Units;
    uint32_t Gone = 0;
};

TWorld& World()
{
    static TWorld* w = [] {
        SetReportRecorder(&Reports);
        SetCoreShutdownHandler([](int) { throw EShutdownRequested(); });
        RE_InstallHelperMakers();
        auto* world = new TWorld();
        TEngine = static_cast<TEngineClass*>(TEngineClass::Class().Init(nullptr));
        new BRUManClass();
        for (const TBRUClass* cls :
             {&FXShieldClass::Class(), &FXBurstClass::Class(), &FXSoundClass::Class(), &FXLaserClass::Class(),
              &FXSphereClass::Class(), &FXSmokeClass::Class(), &FXMeshClass::Class(), &FXDirectedMeshClass::Class(),
              &FXParticleClass::Class(), &FXJetClass::Class(), &FXGlowClass::Class()}) {
            TBaseRenderUnit* t = BRUMan->CreateUnit(*cls, nullptr);
            t->SetName(cls->Name);
            FXTemplateList().push_back(t);
            world->Templates.push_back(t);
        }
        TBaseRenderUnit* ship = TBaseRenderUnit::Class().Init(TEngine);
        ship->_Set(BRU_SHIP);
        TEngine->AddChild(ship);
        TBaseRenderUnit* helper = UniHelperClass::Class().Init(TEngine);
        TEngine->AddChild(helper);
        world->Units = {ship, helper, TEngine};
        TBaseRenderUnit* gone = TBaseRenderUnit::Class().Init(nullptr);
        world->Gone = gone->Handle();
        gone->Free();
        return world;
    }();
    return *w;
}

std::string Item(const TWorld& w, const std::string& line)
{
    auto pick = [&line](const std::vector<TBaseRenderUnit*>& list) {
        const size_t i = line.size() > 1 ? static_cast<size_t>(line[1] - '0') : 0;
        return i < list.size() ? IntToStr32(static_cast<int32_t>(list[i]->Handle())) : line;
    };
    if (line.size() <= 2 && !line.empty() && line[0] == 'T') return pick(w.Templates);
    if (line.size() <= 2 && !line.empty() && line[0] == 'U') return pick(w.Units);
    if (line == "G") return IntToStr32(static_cast<int32_t>(w.Gone));
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TWorld& w = World();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> list;
    size_t pos = 0;
    while (pos <= bytes.size() && list.size() < 16) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) end = bytes.size();
        list.push_back(Item(w, bytes.substr(pos, end - pos)));
        pos = end + 1;
    }
    try {
        FXSpawn(list);
    } catch (const EShutdownRequested&) {
        // a fatal report: the game would end here
    }
    // Spawned copies of the kinds still to come are dead at once: the
    // clean-up of a drawn frame takes them away.
    TEngine->CleanAndRemoveZeroElementsFromChildsBRUList();
    for (TBaseRenderUnit* u : w.Units) u->CleanAndRemoveZeroElementsFromChildsBRUList();
    TEngine->PackChilds();
    EODestroyManager().Process();
    if (Reports.size() > 4) std::abort();
    Reports.clear();
    return 0;
}
