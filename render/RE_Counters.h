#pragma once
// Frame, performance and debug counters of the render engine.
//
// - the render frame number: the clock of once-per-frame caches and of the
//   scene roots' tick rule;
// - named timing counters for the effects engine (their report goes to the
//   engine log, which writes nothing);
// - the live render-unit count and the optional per-class object counter.
#include <cstdint>
#include <string>
#include <vector>

#include "core/eClasses.h"

class TBaseRenderUnit;

inline constexpr TGUID IID_IRenderFrameCounter = {
    0x9F3F3E8A, 0xDA1F, 0x4D6C, {0xB4, 0x28, 0x1C, 0x5A, 0xC2, 0x3B, 0x2B, 0x43}};
inline constexpr TGUID IID_IPerfomanceCounter = {
    0x88B9BB14, 0xD9F4, 0x4B6F, {0xB4, 0xCF, 0xF8, 0x02, 0xA0, 0x54, 0x04, 0xCF}};
inline constexpr TGUID IID_IDebugOps = {0x7B505F8B, 0xADE9, 0x4903, {0xAD, 0x88, 0x8B, 0x51, 0xEA, 0x55, 0x99, 0xE8}};

// The render frame number, 0 at creation; the core adds 1 after presenting.
class RenderFrameCounterClass : public TEngineObject {
public:
    const char* ClassName() const override { return "RenderFrameCounterClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;

    uint64_t GetFrame() const { return Frame_; }
    void IncFrame() { ++Frame_; }

protected:
    ~RenderFrameCounterClass() override = default;

private:
    uint64_t Frame_ = 0;
};

// Made at module initialisation; lives for the whole process.
extern RenderFrameCounterClass* RenderFrameCounter;
// RenderFrameCounter->GetFrame(); inline: once-a-frame caches (bounds, spheres)
// ask on every call.
inline uint64_t CurrentRenderFrame()
{
    return RenderFrameCounter->GetFrame();
}

class IPerfomanceCounter {
public:
    virtual void Clear() = 0;
    // stamp := the performance counter now.
    virtual void Start(int64_t& stamp) = 0;
    // Adds the microseconds since stamp and counts one measurement.
    virtual void Stop(int64_t stamp) = 0;
    // Microseconds.
    virtual float GetTotal() = 0;
    // One line to the engine log.
    virtual void Log() = 0;

protected:
    virtual ~IPerfomanceCounter() = default;
};

// Time spent in one named activity.
class PerfomanceCounterClass : public TEngineObject, public IPerfomanceCounter {
public:
    explicit PerfomanceCounterClass(std::string name) : Name_(std::move(name)) {}
    const char* ClassName() const override { return "PerfomanceCounterClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;

    void Clear() override;
    void Start(int64_t& stamp) override;
    void Stop(int64_t stamp) override;
    float GetTotal() override { return Total_; }
    void Log() override;
    // The line Log writes.
    std::string LogLine() const;

    int32_t GetCount() const { return Count_; }
    const std::string& GetName() const { return Name_; }

protected:
    ~PerfomanceCounterClass() override = default;

private:
    float Total_ = 0;  // microseconds
    int32_t Count_ = 0;
    std::string Name_;
};

// The nineteen diagnostic counters of the effects engine.
class DebugOpsClass : public TEngineObject {
public:
    enum : int32_t {
        BulletsPC, JetsPC, ParticlesPC, BurstPC, ShieldsPC, GlowPC, CollisionPC, Smokes, Morph, Animator,
        JetsLinesPC, ShipsPC, TurretsPC, DustsPC, LampsPC, SoundsPC, User9PC, User10PC, User11PC, CounterCount
    };

    DebugOpsClass();
    const char* ClassName() const override { return "DebugOpsClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Free() override;

    IPerfomanceCounter* GetBulletsPC() { return Counters_[BulletsPC]; }
    IPerfomanceCounter* GetJetsPC() { return Counters_[JetsPC]; }
    IPerfomanceCounter* GetParticlesPC() { return Counters_[ParticlesPC]; }
    IPerfomanceCounter* GetBurstPC() { return Counters_[BurstPC]; }
    IPerfomanceCounter* GetShieldsPC() { return Counters_[ShieldsPC]; }
    IPerfomanceCounter* GetGlowPC() { return Counters_[GlowPC]; }
    DebugOpsClass* GetDebugOpsObject() { return this; }
    IPerfomanceCounter* GetSoundsPC() { return Counters_[SoundsPC]; }

    // Any counter by its index above (for the dump of all counters).
    PerfomanceCounterClass* GetCounter(int32_t index) const { return Counters_[index]; }

protected:
    ~DebugOpsClass() override = default;

private:
    PerfomanceCounterClass* Counters_[CounterCount] = {};
};

// Made at module initialisation; lives for the whole process.
extern DebugOpsClass* DebugOps;

// Render units alive: +1 in InitBRU, -1 in a unit's Free and when a pooled
// effect goes back to its pool. Nothing reads it.
extern int32_t LiveBRUCount;

// The optional list of live units by class, for leak hunting. No instance is
// made in this program, so its hooks (ObjCounterNodes == nullptr) do nothing.
struct ObjNodeStruct {
    std::string ClassName;
    TBaseRenderUnit* Unit = nullptr;
};

class ObjCounterNodesClass {
public:
    // Dumps the list first when it already holds more than 15000 records.
    void Add(TBaseRenderUnit* unit);
    // The first record of the unit goes.
    void Remove(TBaseRenderUnit* unit);
    // Counts by class name into the engine log.
    void Dump();
    size_t Count() const { return Nodes_.size(); }

private:
    std::vector<ObjNodeStruct> Nodes_;
};

extern ObjCounterNodesClass* ObjCounterNodes;
