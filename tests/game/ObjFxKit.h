#pragma once
// Effect objects on ships with hand-made bodies, a spawner that records what
// it was asked and gives a fresh unit each time, and the table fx with the
// templates "smoke" and "boom". Ticks of 125 ms; each tick ends with the
// deferred destruction, as the core's frame does.
#include <string>
#include <vector>

#include "ObjectsKit.h"
#include "game/ge_objfx.h"

namespace objfxtest {

struct TSpawnRecord {
    std::vector<std::string> Calls;  // one call's list, joined by "|"
    std::vector<uint32_t> Units;     // the units given, by handle
};

inline TSpawnRecord& Record()
{
    static TSpawnRecord r;
    return r;
}

inline TBaseRenderUnit* RecordingSpawn(const std::vector<std::string>& list)
{
    std::string joined;
    for (size_t i = 0; i < list.size(); ++i) joined += (i ? "|" : "") + list[i];
    Record().Calls.push_back(joined);
    auto* u = new ShipClass();
    u->InitBRU(nullptr);
    Record().Units.push_back(u->Handle());
    return u;
}

class ObjFxKit : public objtest::BodiesKit {
protected:
    void SetUp() override
    {
        BodiesKit::SetUp();
        Record() = {};
        Saved = GameFxSpawner();
        GameFxSpawner() = &RecordingSpawn;
        Smoke = Body(nullptr, 1);
        Boom = Body(nullptr, 1);
        M.RunCommand("fx = { smoke = { hex = '" + std::to_string(Smoke->Handle()) + "' }, boom = { hex = '" +
                     std::to_string(Boom->Handle()) + "' } }");
        SetPoorFx(0);
    }
    void TearDown() override
    {
        FreeGlobalObjects();
        // The spawned units nobody freed: released with their objects or not.
        for (uint32_t h : Record().Units)
            if (auto* u = FindObjectByHandleAs<TBaseRenderUnit>(h)) Units.push_back(u);
        GameFxSpawner() = Saved;
        BodiesKit::TearDown();
    }
    void Tick(float dt = 125)
    {
        ObjectsKit::Tick(dt);
        EODestroyManager().Process();
    }
    void SetPoorFx(int32_t v)
    {
        TBaseGameObject* ini = GetRootList("ini");
        TBaseGameObject* p = ini->Find("poorfx");
        if (!p) p = NewGameNode<TGameObjectIntParam>("poorfx", ini);
        p->stringUpdate(std::to_string(v));
    }
    // The unit the n-th spawn gave, or nullptr once freed.
    TBaseRenderUnit* SpawnedUnit(size_t n)
    {
        return n < Record().Units.size() ? FindObjectByHandleAs<TBaseRenderUnit>(Record().Units[n]) : nullptr;
    }
    // The effect of the n-th spawn ends by itself.
    void EndEffect(size_t n)
    {
        if (TBaseRenderUnit* u = SpawnedUnit(n))
            if (u->DiscardBRU()) u->Free();
    }
    std::string Handle(const TEngineObject* o) { return std::to_string(o->Handle()); }
    // The live children of list whose names start with prefix.
    std::vector<TBaseGameObject*> Named(TBaseGameObject* list, const std::string& prefix)
    {
        std::vector<TBaseGameObject*> out;
        int32_t it;
        list->FirstChild(it);
        TBaseGameObject* c;
        while (list->NextChild(it, c))
            if (!c->IsDeleted() && c->Name().rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }

    TGameFxSpawner Saved = nullptr;
    ShipClass* Smoke = nullptr;
    ShipClass* Boom = nullptr;
};

}  // namespace objfxtest
