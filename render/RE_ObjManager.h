#pragma once
// Object pools and the small managers of the render engine.
//
// - ObjManagerClass: preallocated slots handed out and taken back in constant
//   time; grows by a fixed step when the last free slot is taken, never shrinks;
// - AbstractObjManagerClass: a pooled manager that fills its own slots;
// - SwapManagerClass: prepared render objects handed out in turn;
// - BRUTickManClass: the render-unit tick registry (it keeps nothing);
// - BRUCacheManClass: preloads ship models into the model caches.
#include <cstdint>
#include <string>
#include <vector>

#include "core/eClasses.h"

class ObjManagerClass;
class TBaseRenderUnit;
class TRenderObject;
struct TBRUClass;

inline constexpr TGUID IID_IManagedObjectInitiator = {
    0xF9CB6E76, 0x1B48, 0x4436, {0x80, 0x7F, 0xF3, 0x77, 0x35, 0x2B, 0x12, 0xF7}};
inline constexpr TGUID IID_IManagedObjectDeInitiator = {
    0xCE613F65, 0x4C62, 0x4718, {0x84, 0x51, 0xBB, 0x16, 0x3D, 0x60, 0x9E, 0x21}};
inline constexpr TGUID IID_IManagedObjectActioner = {
    0x40D2A274, 0xD88B, 0x46D0, {0xA7, 0x5C, 0x0B, 0xA2, 0xCC, 0x8C, 0x13, 0xF7}};
inline constexpr TGUID IID_IBRUTickMan = {0x4A8572DF, 0xC269, 0x4E3E, {0xB1, 0xBE, 0xCF, 0x56, 0xCC, 0x69, 0x81, 0x4D}};

// One slot of a pool; it keeps its data block across uses.
class ManagedObjectClass {
public:
    explicit ManagedObjectClass(ObjManagerClass* manager, int32_t position)
        : Position(position), Manager(manager) {}
    ManagedObjectClass(const ManagedObjectClass&) = delete;
    ManagedObjectClass& operator=(const ManagedObjectClass&) = delete;

    // Keeps a reference to object in the slot's data block.
    void SetData(void* object);
    // A block of size bytes, a copy of buffer when one is given.
    void SetData2(const void* buffer, uint32_t size);
    void DeleteStructData();
    // The object stored by SetData (nullptr without data).
    void* GetObject() const;
    template <class T>
    T* GetObjectAs() const
    {
        return static_cast<T*>(GetObject());
    }
    void* GetData() const { return Data; }
    uint32_t GetDataSize() const { return DataSize; }
    // Gives the slot back to its pool.
    void FreeObj();
    // Frees the data block and the slot.
    void Destroy();

    int32_t Position = -1;  // index in the pool's position array
    uint8_t* Data = nullptr;
    uint32_t DataSize = 0;  // bytes
    ObjManagerClass* Manager = nullptr;

private:
    ~ManagedObjectClass();
    const std::string& PoolName() const;
};

// The owner fills each new slot.
class IManagedObjectInitiator {
public:
    virtual bool InitObject(ManagedObjectClass* slot) = 0;

protected:
    virtual ~IManagedObjectInitiator() = default;
};

// The owner empties each slot when the pool is freed.
class IManagedObjectDeInitiator {
public:
    virtual bool DeInitObject(ManagedObjectClass* slot) = 0;

protected:
    virtual ~IManagedObjectDeInitiator() = default;
};

// Told about every take and give-back.
class IManagedObjectActioner {
public:
    virtual void OnGetObj(ManagedObjectClass* slot) = 0;
    virtual void OnFreeObj(ManagedObjectClass* slot) = 0;

protected:
    virtual ~IManagedObjectActioner() = default;
};

struct ObjManagerIteratorClass {
    int32_t Position = 0;
};

// The pool. Each owner interface is implemented by an engine object, which is
// linked with the pool both ways.
class ObjManagerClass : public TEngineObject {
public:
    // initiator is required; deinitiator and actioner may be nullptr.
    static ObjManagerClass* Create(int32_t limit, int32_t growStep, const std::string& name,
                                   IManagedObjectInitiator* initiator, IManagedObjectDeInitiator* deinitiator,
                                   IManagedObjectActioner* actioner);
    const char* ClassName() const override { return "ObjManagerClass"; }
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void Free() override;

    // Takes the first free slot.
    void GetObj(ManagedObjectClass*& slot);
    // Gives back the taken slot at position.
    void FreeObj(int32_t position);
    int32_t GetCount() const { return ActiveCount_; }
    int32_t GetLimit() const { return Limit_; }
    const std::string& GetName() const { return Name_; }
    void CreateIterator(ObjManagerIteratorClass*& iterator) const;
    // The next taken slot in position order; at the end the iterator is freed
    // and set to nullptr.
    bool Next(ObjManagerIteratorClass*& iterator, ManagedObjectClass*& slot) const;
    // Grows the pool by the grow step.
    void ArraysRealloc();

    // For checks: slot number i and the position array.
    ManagedObjectClass* SlotAt(int32_t i) const { return Slots_[static_cast<size_t>(i)]; }
    const std::vector<int32_t>& Positions() const { return Positions_; }

protected:
    ObjManagerClass() = default;
    ~ObjManagerClass() override = default;

private:
    void MakeSlot(int32_t i);

    std::vector<ManagedObjectClass*> Slots_;
    std::vector<int32_t> Positions_;  // slot numbers; [0, ActiveCount_) are taken
    int32_t ActiveCount_ = 0;
    int32_t Limit_ = 0;
    std::string Name_;
    int32_t GrowStep_ = 0;
    IManagedObjectInitiator* Initiator_ = nullptr;
    IManagedObjectDeInitiator* DeInitiator_ = nullptr;
    IManagedObjectActioner* Actioner_ = nullptr;
    TEngineObject* InitiatorObj_ = nullptr;
    TEngineObject* DeInitiatorObj_ = nullptr;
    TEngineObject* ActionerObj_ = nullptr;
};

// A pooled manager that is the owner of its own pool.
class AbstractObjManagerClass : public TEngineObject,
                                public IManagedObjectInitiator,
                                public IManagedObjectDeInitiator,
                                public IManagedObjectActioner {
public:
    const char* ClassName() const override { return "AbstractObjManagerClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    // Frees the pool, then the object.
    void Free() override;

    // The virtual constructor: makes the pool with this object as its owner.
    virtual void Create(int32_t limit, int32_t growStep, const std::string& name);
    bool InitObject(ManagedObjectClass* slot) override = 0;
    bool DeInitObject(ManagedObjectClass* slot) override = 0;
    void OnGetObj(ManagedObjectClass* slot) override = 0;
    void OnFreeObj(ManagedObjectClass* slot) override = 0;

    void GetObj(ManagedObjectClass*& slot) { Pool_->GetObj(slot); }
    ObjManagerClass* GetPool() const { return Pool_; }

protected:
    ~AbstractObjManagerClass() override = default;

private:
    ObjManagerClass* Pool_ = nullptr;
};

// A named list of prepared render objects that users take in turn.
class SwapManagerClass {
public:
    explicit SwapManagerClass(std::string name) : Name_(std::move(name)) {}
    SwapManagerClass(const SwapManagerClass&) = delete;
    SwapManagerClass& operator=(const SwapManagerClass&) = delete;

    void Add(TRenderObject* renderObject) { List_.push_back(renderObject); }
    // Objects 0, 1, ..., n - 1, 0, 1, ...
    void GetNextObj(TRenderObject*& renderObject);
    // Frees every object of the list.
    void FreeObjects();
    size_t Count() const { return List_.size(); }

private:
    std::vector<TRenderObject*> List_;
    size_t Next_ = 0;
    std::string Name_;
};

// The slot object of the tick registry (made when its slot is first taken).
struct BRUTickedObjClass {
    TBaseRenderUnit* Unit = nullptr;
};

// The render-unit tick registry. Units are ticked only through MakeTicks;
// the registry keeps nothing, though units still offer themselves to it.
class BRUTickManClass : public AbstractObjManagerClass {
public:
    const char* ClassName() const override { return "BRUTickManClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;

    bool InitObject(ManagedObjectClass* slot) override;
    bool DeInitObject(ManagedObjectClass* slot) override;
    void OnGetObj(ManagedObjectClass* slot) override;
    void OnFreeObj(ManagedObjectClass*) override {}

    // record := nullptr.
    void Add(TBaseRenderUnit* unit, ManagedObjectClass*& record);
    void Remove(ManagedObjectClass* record);
    // Ticks nothing; 0.
    int32_t TickAll(float dt);

protected:
    ~BRUTickManClass() override = default;
};

// Made by start-up (limit 5000, grow step 1000, "BRUTickMan"); nullptr before.
extern BRUTickManClass* BRUTickMan;

// Preloads ship models into the model, render-object and texture caches.
class BRUCacheManClass {
public:
    // shipClass: the class of ship units; root: the root render unit, the
    // parent of the preload units (they are never added as its children).
    BRUCacheManClass(const TBRUClass& shipClass, TBaseRenderUnit* root) : ShipClass_(shipClass), Root_(root) {}
    BRUCacheManClass(const BRUCacheManClass&) = delete;
    BRUCacheManClass& operator=(const BRUCacheManClass&) = delete;

    // Loads the model through a ship unit that is discarded at once; only the
    // caches keep anything.
    void AddMesh(const std::string& name);
    // Discards and frees every unit of the list.
    void Clear();
    size_t Count() const { return List_.size(); }

private:
    const TBRUClass& ShipClass_;
    TBaseRenderUnit* Root_;
    std::vector<TBaseRenderUnit*> List_;
};

// The one preloader, made by start-up after the shader cache; nullptr before.
extern BRUCacheManClass* BRUCacheMan;
