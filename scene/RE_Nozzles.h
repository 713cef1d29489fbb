#pragma once
// The engine exhaust of a ship or wing: one nozzle per record of the
// model's "nozzles" list, each a helper point with an optional engine jet
// spawned at it and, unless reduced effects are asked for, a glow lamp
// following it.
//
// NozzlesController:
// - makes the jets and lamps (CreateNozzles) and keeps them in nozzle order;
// - switches single jets on and off by jet name;
// - scales every jet and lamp with the engine thrust (SetThrust);
// - takes over a wing's jets and lamps while the wing is attached, listing
//   them without owning them.
// Jets and lamps are known by handle id and kept linked: a jet hangs under
// the root, and a kill or a scene clear hands it back to its pool for
// another ship; the link tells the controller to let go of it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "render/RE_CMTree.h"
#include "render/RE_TickAhead.h"
#include "scene/RE_PhysicOps.h"

class INozzleJet;
class TBaseRenderUnit;
class TLampClass;

// One nozzle's jet.
class TBRUFXStruct {
public:
    TBRUFXStruct() = default;
    TBRUFXStruct(const TBRUFXStruct&) = delete;
    TBRUFXStruct& operator=(const TBRUFXStruct&) = delete;
    ~TBRUFXStruct() { ++Version_; }

    uint8_t Enabled = 0;
    uint32_t Owner = 0;      // handle of the controller that made it
    std::string EffectName;  // the nozzle's "fx_name"
    std::string JetName;     // "helper_name" + the nozzle's index ("jet2")
    std::string HelperName;  // the nozzle's "helper_name"

    // The jet while it is still this record's (nullptr once it died or went
    // back to its pool).
    TBaseRenderUnit* GetJet() const;
    uint32_t JetHandle() const { return Jet_; }
    TBaseRenderUnit* JetUnit() const { return JetUnit_; }
    INozzleJet* JetFace() const { return JetFace_; }
    // The jet spawned for this nozzle, and letting go of it once it is freed.
    void SetJet(TBaseRenderUnit* jet, INozzleJet* face);
    void LetGoOfJet();
    // Moves whenever a record's jet is set or let go of, or a record goes:
    // while it stays, what a controller copied from its records holds.
    static uint64_t Version() { return Version_; }

private:
    uint32_t Jet_ = 0;  // handle of the jet unit (an FXJetClass)
    // Kept by the owner, which is linked with the jet and clears them when
    // the jet is freed or handed back to its pool; spares a handle look-up
    // for every jet every tick.
    TBaseRenderUnit* JetUnit_ = nullptr;
    INozzleJet* JetFace_ = nullptr;
    static inline uint64_t Version_ = 1;
};

// Moves with every write that changes a nozzle jet's lifetime, spawn
// interval or their bases (fx/FX_Jets.h): while it stands, the jets a
// controller drove still hold what it gave them.
struct TNozzleJetScales {
    static inline uint64_t Writes = 1;
};

// Listed records; only the creating controller holds them strongly.
using TNozzleJetList = std::vector<std::weak_ptr<TBRUFXStruct>>;
// Listed lamps by handle id.
using TNozzleLampList = std::vector<uint32_t>;

inline constexpr TGUID IID_INozzles = {0xAA266E60, 0x0C22, 0x4C02, {0xB9, 0x52, 0x9C, 0xBD, 0x92, 0xC2, 0x9A, 0xA5}};

class INozzles {
public:
    // A nozzle for every record of the model's list "nozzles" (model: a
    // mesh-table record), at the helpers of the unit.
    virtual void CreateNozzles(TEngineObject* model, const TCMTreeRef& tree) = 0;
    // The first jet named jetName (any case) starts or stops emitting; no
    // such jet is fatal.
    virtual void EnableJet(const std::string& jetName, bool on) = 0;
    // A record nobody owns yet becomes this controller's.
    virtual void AddJet(const std::shared_ptr<TBRUFXStruct>& record) = 0;
    virtual void AddLamp(TLampClass* lamp) = 0;
    // The jets of these records stop and die out; the records leave the list.
    virtual void RemoveJets(const TNozzleJetList& list) = 0;
    // These lamps are released and leave the list.
    virtual void RemoveLamps(const TNozzleLampList& list) = 0;
    virtual const TNozzleJetList& GetJets() = 0;
    virtual const TNozzleLampList& GetLamps() = 0;
    // nullptr: nothing.
    virtual void AddJets(const TNozzleJetList* list) = 0;
    virtual void AddLamps(const TNozzleLampList* list) = 0;

protected:
    virtual ~INozzles() = default;
};

// Blocks that start on a cache line: a list SetThrust reads every tick then
// takes the fewest lines its size allows.
template <class T>
struct TLineAllocator {
    using value_type = T;
    static constexpr std::align_val_t Line{64};
    TLineAllocator() = default;
    template <class U>
    TLineAllocator(const TLineAllocator<U>&)
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), Line)); }
    void deallocate(T* p, size_t) { ::operator delete(p, Line); }
    template <class U>
    bool operator==(const TLineAllocator<U>&) const
    {
        return true;
    }
};

class NozzlesController : public TEngineObject, public INozzles, public INozzlesControl {
public:
    // On a line of its own: what SetThrust reads of it fills the second and
    // third lines.
    static void* operator new(size_t bytes) { return ::operator new(bytes, std::align_val_t{64}); }
    static void operator delete(void* p) { ::operator delete(p, std::align_val_t{64}); }
    const char* ClassName() const override { return "NozzlesController"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    // Empty lists, linked with unit when given.
    void Init(TBaseRenderUnit* unit);
    // Code 1 from the unit: the unit is forgotten and the controller
    // releases itself once; from a jet: its records let go of it.
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    // Disposes of the records it made; the jets live on and stop through
    // their own links, the lamps die with their unit.
    void Free() override;
    // Queues the release once.
    void ReleaseOnce();

    // INozzles
    void CreateNozzles(TEngineObject* model, const TCMTreeRef& tree) override;
    void EnableJet(const std::string& jetName, bool on) override;
    void AddJet(const std::shared_ptr<TBRUFXStruct>& record) override;
    void AddLamp(TLampClass* lamp) override;
    void RemoveJets(const TNozzleJetList& list) override;
    void RemoveLamps(const TNozzleLampList& list) override;
    const TNozzleJetList& GetJets() override { return Jets_; }
    const TNozzleLampList& GetLamps() override { return Lamps_; }
    void AddJets(const TNozzleJetList* list) override;
    void AddLamps(const TNozzleLampList* list) override;

    // INozzlesControl: spawn interval x spawn, lifetime x life, lamp
    // intensity x lamp; nothing under "poorfx" 1.
    void SetThrust(float lamp, float life, float spawn) override;
    void SetJetsVisible(bool on) override;

    TBaseRenderUnit* GetUnit() const { return Unit_; }
    bool IsReleased() const { return Released_ != 0; }

protected:
    ~NozzlesController() override = default;

private:
    void CreateNozzle(TEngineObject* nozzle, int32_t index);
    std::string UnitName() const;
    TLampClass* LampAt(uint32_t handle) const;
    void ListLamp(uint32_t handle);
    // The jets SetThrust drives, copied from the live records of Jets_.
    void CopyDriven();
    // SetThrust reads the copies of the records and the lamps: asked for
    // ahead along the order controllers set the thrust in
    // (render/RE_TickAhead.h). The jets it drives follow from the copies,
    // whose lines are asked for with the controller's, so nothing is noted.
    using TTickReads = TTickAhead<NozzlesController, 0>::TReads;
    friend class TTickAhead<NozzlesController, 0>;
    void AskForLines() const;
    void AskForReads(const TTickReads&) const;

    // What SetThrust reads, then the tick order's notes, side by side.
    // A live record's jet with a face as of DrivenVersion_ (0: Jets_ changed
    // since), the face as its distance from the jet: two records a line.
    struct TDriven {
        TBaseRenderUnit* Unit;
        uint32_t Jet;
        int32_t FaceAt;
        INozzleJet* Face() const
        {
            return reinterpret_cast<INozzleJet*>(reinterpret_cast<uintptr_t>(Unit) + uintptr_t(intptr_t(FaceAt)));
        }
    };
    std::vector<TDriven, TLineAllocator<TDriven>> Driven_;
    uint64_t DrivenVersion_ = 0;
    // The lamps of Lamps_, linked with this controller and cleared when one
    // is freed: spares a handle look-up for every lamp every tick.
    std::vector<TLampClass*, TLineAllocator<TLampClass*>> LampUnits_;
    TTickAhead<NozzlesController, 0> TickAhead_;
    // A record's face lies too far from its jet for FaceAt: SetThrust reads
    // the records. Beside the tick order's links, on the line SetThrust
    // reads for them.
    bool DrivesFromRecords_ = false;
    // Every copy's face is its jet's own (the one it answers itself).
    bool OwnFaces_ = false;
    // The last drive gave every copy's jet DrivenLife_ and DrivenSpawn_ and
    // left the jets' scales at DrivenWrites_ (0: no such drive since the
    // copies were taken): the same drive again would write nothing, so it
    // reads none of the jets' lines.
    float DrivenLife_ = 0, DrivenSpawn_ = 0;
    uint64_t DrivenWrites_ = 0;
    TNozzleJetList Jets_;
    // The records of Jets_, side by side: one is alive while its entry has
    // not expired. Copying them for SetThrust reads them without taking a
    // share.
    std::vector<TBRUFXStruct*> JetRecords_;
    std::vector<std::shared_ptr<TBRUFXStruct>> Owned_;  // the records made here
    TNozzleLampList Lamps_;
    TBaseRenderUnit* Unit_ = nullptr;
    uint8_t Released_ = 0;
};

// What ships and wings answer for their controller: INozzles makes it on
// first request (create true), INozzlesControl only finds it. slot holds the
// controller's handle (0: none).
bool QueryNozzles(TBaseRenderUnit* unit, uint32_t& slot, bool create, const TGUID& iid, void** out);
// The unit's controller is forgotten and releases itself once.
void ForgetNozzles(uint32_t& slot);

// Sets the ship builder's nozzle step.
void RE_InstallNozzles();
