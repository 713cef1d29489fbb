/*
 * Keeps the render frame number, times named activities and tallies live render units by class. A
 * timing runs from Start to Stop with the stamp held by the caller, so a counter stores only its
 * sum and number of measurements. Report lines carry the current frame number, which ties the
 * timing side to the frame counter.
 */
#include "render/RE_Counters.h"

#include <map>

#include "core/Errors.h"
#include "core/misc.h"
#include "render/RE_BaseRenderUnit.h"

// CurrentRenderFrame dereferences this without a null check, so initialisers of other globals must
// not rely on it.
RenderFrameCounterClass* RenderFrameCounter = new RenderFrameCounterClass();
DebugOpsClass* DebugOps = new DebugOpsClass();
int32_t LiveBRUCount = 0;
ObjCounterNodesClass* ObjCounterNodes = nullptr;

bool RenderFrameCounterClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IRenderFrameCounter) {
        *out = this;
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

// --- Performance counters ------------------------------------------------------

bool PerfomanceCounterClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IPerfomanceCounter) {
        *out = static_cast<IPerfomanceCounter*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void PerfomanceCounterClass::Clear()
{
    Total_ = 0;
    Count_ = 0;
}

void PerfomanceCounterClass::Start(int64_t& stamp)
{
    StartTimer(stamp);
}

void PerfomanceCounterClass::Stop(int64_t stamp)
{
    // Overlapping measurements each add their full time: two spanning the same 50 microseconds add
    // 100.
    Total_ += ElapsedMicroSec(stamp);
    ++Count_;
}

std::string PerfomanceCounterClass::LogLine() const
{
    return "  " + Name_ + "[" + IntToStr32(Count_) + "](" + std::to_string(CurrentRenderFrame()) + "):\t" +
           FloatToStrSci(Total_);
}

void PerfomanceCounterClass::Log()
{
    WriteLog(LogLine());
}

// --- Debug counters -------------------------------------------------------------

namespace {
// Indexed by the enum in DebugOpsClass, so both orders must match.
const char* const CounterNames[DebugOpsClass::CounterCount] = {
    "BulletsPC", "JetsPC",      "ParticlesPC", "BurstPC",   "ShieldsPC", "GlowPC",  "CollisionPC",
    "Smokes",    "Morph",       "Animator",    "JetsLinesPC", "ShipsPC", "TurretsPC", "DustsPC",
    "LampsPC",   "SoundsPC",    "User9PC",     "User10PC",  "User11PC"};
}

DebugOpsClass::DebugOpsClass()
{
    for (int32_t i = 0; i < CounterCount; ++i) Counters_[i] = new PerfomanceCounterClass(CounterNames[i]);
}

bool DebugOpsClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IDebugOps) {
        *out = this;
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void DebugOpsClass::Free()
{
    for (auto*& c : Counters_) {
        if (c) c->Free();
        // After Free the getters return nullptr.
        c = nullptr;
    }
    TEngineObject::Free();
}

// --- Object counter ----------------------------------------------------------------

void ObjCounterNodesClass::Add(TBaseRenderUnit* unit)
{
    if (Nodes_.size() > 15000) Dump();
    // The class name is stored as a string, so Dump never touches the unit.
    Nodes_.push_back({unit->ClassName(), unit});
}

void ObjCounterNodesClass::Remove(TBaseRenderUnit* unit)
{
    for (auto it = Nodes_.begin(); it != Nodes_.end(); ++it) {
        if (it->Unit == unit) {
            Nodes_.erase(it);
            // The erase invalidates the iterator, so the loop must end here.
            return;
        }
    }
}

void ObjCounterNodesClass::Dump()
{
    std::map<std::string, int32_t> byClass;
    for (const auto& n : Nodes_) ++byClass[n.ClassName];
    for (const auto& [name, count] : byClass) WriteLog(name + ": " + IntToStr32(count));
}
