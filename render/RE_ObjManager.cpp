/*
 * Keeps pools of reusable slots, plus a few small managers. A pool stores its slots in creation
 * order and a permutation of their numbers, whose first ActiveCount_ entries are the taken ones;
 * taking and giving back move that border by one, and a slot's Position is its index in the
 * permutation. Owners take part through callbacks when a slot is made, taken, given back or
 * destroyed. AbstractObjManagerClass acts as all three owners of its own pool, and the tick
 * registry builds on it. The swap list and the model preloader work without a pool.
 */
#include "render/RE_ObjManager.h"

#include <algorithm>
#include <cstring>

#include "core/Errors.h"
#include "core/misc.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_RenderObject.h"

BRUTickManClass* BRUTickMan = nullptr;

// --- Slots -----------------------------------------------------------------------

ManagedObjectClass::~ManagedObjectClass()
{
    // Only the bytes of the block go. An object whose address they hold is not deleted, so the
    // deinitiator has to free it first.
    delete[] Data;
}

const std::string& ManagedObjectClass::PoolName() const
{
    // Static, because the function returns a reference that must outlive the call when the slot
    // has no manager.
    static const std::string none;
    return Manager ? Manager->GetName() : none;
}

void ManagedObjectClass::SetData(void* object)
{
    // A filled slot keeps its old block and the call only reports; DeleteStructData must come
    // first to replace the data.
    if (Data) {
        ReportError("ManagedObjectClass.SetData: pData<>nil, " + PoolName(), "mhl");
        return;
    }
    // The block holds a whole pointer: a 4-byte block would cut a 64-bit
    // address in half.
    DataSize = sizeof(void*);
    Data = new uint8_t[DataSize];
    std::memcpy(Data, &object, sizeof(void*));
}

void ManagedObjectClass::SetData2(const void* buffer, uint32_t size)
{
    if (Data) {
        ReportError("ManagedObjectClass.SetData: pData<>nil, " + PoolName(), "mhl");
        return;
    }
    DataSize = size;
    // The block is zeroed, which is what a caller without a buffer gets. Size 0 still allocates
    // one byte, while DataSize stays 0.
    Data = new uint8_t[size > 0 ? size : 1]();
    if (buffer && size > 0) std::memcpy(Data, buffer, size);
}

void ManagedObjectClass::DeleteStructData()
{
    if (!Data) {
        ReportError("ManagedObjectClass.DeleteStructData: pData = nil, " + PoolName(), "mhl");
        return;
    }
    delete[] Data;
    Data = nullptr;
    DataSize = 0;
}

void* ManagedObjectClass::GetObject() const
{
    // Only the size is tested. A block from SetData2 that is at least as large as a pointer would
    // have its first bytes read as an address, so call this only on slots filled by SetData.
    if (!Data || DataSize < sizeof(void*)) return nullptr;
    void* object = nullptr;
    std::memcpy(&object, Data, sizeof(void*));
    return object;
}

void ManagedObjectClass::FreeObj()
{
    // Position is current here because the pool rewrites it at each swap. Holders should keep the
    // slot pointer, not a remembered position.
    Manager->FreeObj(Position);
}

void ManagedObjectClass::Destroy()
{
    delete this;
}

// --- The pool ----------------------------------------------------------------------

ObjManagerClass* ObjManagerClass::Create(int32_t limit, int32_t growStep, const std::string& name,
                                         IManagedObjectInitiator* initiator,
                                         IManagedObjectDeInitiator* deinitiator, IManagedObjectActioner* actioner)
{
    auto* pool = new ObjManagerClass();
    // A negative limit becomes 0, which makes an empty pool that grows at its first GetObj.
    pool->Limit_ = std::max(limit, 0);
    pool->GrowStep_ = growStep;
    pool->Name_ = name;
    pool->Slots_.reserve(static_cast<size_t>(pool->Limit_));
    pool->Positions_.reserve(static_cast<size_t>(pool->Limit_));

    pool->Initiator_ = initiator;
    pool->InitiatorObj_ = dynamic_cast<TEngineObject*>(initiator);
    if (pool->InitiatorObj_) pool->Link(pool->InitiatorObj_);
    // One object may fill several roles, as AbstractObjManagerClass does with all three; the check
    // keeps it from being linked again for each.
    auto linkOnce = [pool](TEngineObject* obj) {
        if (obj && !pool->IsSubscriber(obj)) pool->Link(obj);
    };
    if (deinitiator) {
        pool->DeInitiator_ = deinitiator;
        pool->DeInitiatorObj_ = dynamic_cast<TEngineObject*>(deinitiator);
        linkOnce(pool->DeInitiatorObj_);
    }
    if (actioner) {
        pool->Actioner_ = actioner;
        pool->ActionerObj_ = dynamic_cast<TEngineObject*>(actioner);
        linkOnce(pool->ActionerObj_);
    }
    // Slots come last because MakeSlot already calls the initiator, which must be set by then.
    for (int32_t i = 0; i < pool->Limit_; ++i) pool->MakeSlot(i);
    return pool;
}

void ObjManagerClass::MakeSlot(int32_t i)
{
    auto* slot = new ManagedObjectClass(this, i);
    Slots_.push_back(slot);
    // A new slot's number equals its index in both arrays, so it joins at the end, in the free
    // range. The result of InitObject is not used.
    Positions_.push_back(i);
    if (Initiator_) Initiator_->InitObject(slot);
}

void ObjManagerClass::GetObj(ManagedObjectClass*& slot)
{
    // A pool made empty has no free slot to hand out yet.
    if (ActiveCount_ >= Limit_) ArraysRealloc();
    slot = Slots_[static_cast<size_t>(Positions_[static_cast<size_t>(ActiveCount_)])];
    // The callback runs before the count rises, so the slot still counts as free: an actioner must
    // not take another slot from the same pool in here, or it would get this one.
    if (Actioner_) Actioner_->OnGetObj(slot);
    ++ActiveCount_;
    // Growing on the last take leaves a free slot ready for the next one. With limit 2 and step 3,
    // the second take makes the count 2 and the limit 5.
    if (ActiveCount_ >= Limit_) ArraysRealloc();
}

void ObjManagerClass::FreeObj(int32_t position)
{
    // Giving back a free slot (twice, or never taken) would swap a free slot
    // into the taken range and hand one slot to two users.
    if (position < 0 || position >= ActiveCount_) {
        ReportError("ObjManagerClass.FreeObj: slot is not taken: " + Name_ + ", position: " + IntToStr32(position) +
                        ", count: " + IntToStr32(ActiveCount_),
                    "mhl");
        return;
    }
    --ActiveCount_;
    const auto pos = static_cast<size_t>(position);
    const auto last = static_cast<size_t>(ActiveCount_);
    ManagedObjectClass* freed = Slots_[static_cast<size_t>(Positions_[pos])];
    if (Actioner_) Actioner_->OnFreeObj(freed);
    // The last taken slot fills the gap, which keeps the taken range unbroken. With positions 0 1
    // 2 3 and count 3, freeing position 0 gives 2 1 0 3 and count 2: slot 2 is now at position 0,
    // and slot 0 at position 2 is the next to be taken. Freeing the last taken slot swaps it with
    // itself.
    ManagedObjectClass* moved = Slots_[static_cast<size_t>(Positions_[last])];
    freed->Position = ActiveCount_;
    moved->Position = position;
    std::swap(Positions_[pos], Positions_[last]);
}

void ObjManagerClass::ArraysRealloc()
{
    // A grow step below 1 would leave a full pool without a free slot.
    const int32_t step = std::max(GrowStep_, 1);
    const int32_t oldLimit = Limit_;
    Limit_ += step;
    Slots_.reserve(static_cast<size_t>(Limit_));
    Positions_.reserve(static_cast<size_t>(Limit_));
    for (int32_t i = oldLimit; i < Limit_; ++i) MakeSlot(i);
}

void ObjManagerClass::CreateIterator(ObjManagerIteratorClass*& iterator) const
{
    iterator = new ObjManagerIteratorClass();
}

bool ObjManagerClass::Next(ObjManagerIteratorClass*& iterator, ManagedObjectClass*& slot) const
{
    if (!iterator) return false;
    // The live count is compared at each step. If the caller frees the slot just returned, the
    // last taken slot moves to an index already passed and is not visited.
    if (iterator->Position < ActiveCount_) {
        slot = Slots_[static_cast<size_t>(Positions_[static_cast<size_t>(iterator->Position)])];
        ++iterator->Position;
        return true;
    }
    // The iterator is deleted only here, so a caller that leaves the loop early still owns it and
    // must delete it.
    delete iterator;
    iterator = nullptr;
    return false;
}

void ObjManagerClass::Free()
{
    Name_ = "_deleted_" + Name_;
    for (ManagedObjectClass* slot : Slots_) {
        // The deinitiator needs the slot's data, so it runs before Destroy. It is called for free
        // slots too, including those that were never taken.
        if (DeInitiator_) DeInitiator_->DeInitObject(slot);
        slot->Destroy();
    }
    DeInitiator_ = nullptr;
    DeInitiatorObj_ = nullptr;
    Slots_.clear();
    Positions_.clear();
    ActiveCount_ = 0;
    Limit_ = 0;
    TEngineObject::Free();
}

void ObjManagerClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender) {
        if (sender == InitiatorObj_)
            ReportError("ObjManagerClass.Message: EM_SENDER_IS_NO_LONGER_EXISTS: _Sender.GetSelf = "
                        "fInitiator.GetSelf: " +
                            Name_,
                        "mhl");
        // Separate tests, since one sender may hold both roles. The pool goes on without a cleared
        // owner, as the callers of these pointers check for null.
        if (sender == DeInitiatorObj_) {
            DeInitiator_ = nullptr;
            DeInitiatorObj_ = nullptr;
        }
        if (sender == ActionerObj_) {
            Actioner_ = nullptr;
            ActionerObj_ = nullptr;
        }
    }
    TEngineObject::Message(sender, msg, param);
}

// --- Self-owned managers --------------------------------------------------------------

bool AbstractObjManagerClass::QueryInterface(const TGUID& iid, void** out)
{
    // Each interface is a separate base at its own address, so the cast must name it before the
    // pointer becomes void.
    if (iid == IID_IManagedObjectInitiator) {
        *out = static_cast<IManagedObjectInitiator*>(this);
        return true;
    }
    if (iid == IID_IManagedObjectDeInitiator) {
        *out = static_cast<IManagedObjectDeInitiator*>(this);
        return true;
    }
    if (iid == IID_IManagedObjectActioner) {
        *out = static_cast<IManagedObjectActioner*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void AbstractObjManagerClass::Create(int32_t limit, int32_t growStep, const std::string& name)
{
    // Pool_ is assigned only after the first slots are made, so InitObject must reach the pool
    // through the slot's Manager and not through GetPool.
    Pool_ = ObjManagerClass::Create(limit, growStep, name, this, this, this);
}

void AbstractObjManagerClass::Free()
{
    if (Pool_) {
        // The pool goes first because its Free calls DeInitObject on this object, which must still
        // be whole. Pool_ is already null during those calls.
        ObjManagerClass* pool = Pool_;
        Pool_ = nullptr;
        pool->Free();
    }
    TEngineObject::Free();
}

// --- Swap list ---------------------------------------------------------------------------

void SwapManagerClass::GetNextObj(TRenderObject*& renderObject)
{
    if (List_.empty()) {
        ReportError("SwapManagerClass.GetNextObj: list.Count=0: " + Name_, "mhl");
        renderObject = nullptr;
        return;
    }
    // Wrapping waits until the next call, so an object added after the last one was handed out
    // still gets its turn: with 2 objects and Next_ at 2, a third added now is returned before
    // object 0.
    if (Next_ >= List_.size()) Next_ = 0;
    renderObject = List_[Next_];
    ++Next_;
}

void SwapManagerClass::FreeObjects()
{
    for (TRenderObject*& obj : List_) {
        if (!obj) continue;
        try {
            obj->Free();
        } catch (const EShutdownRequested&) {
            // A shutdown request must reach the caller, so it ends the loop. Other exceptions are
            // reported, and the remaining objects are still freed.
            throw;
        } catch (...) {
            ReportError("SwapManagerClass.FreeObjects: TEngineObject( obj ).Free", "m");
            ReportError(std::string("SwapManagerClass.FreeObjects: obj.ClassName: ") + obj->ClassName(), "m");
        }
        obj = nullptr;
    }
    List_.clear();
    Next_ = 0;
}

// --- Tick registry -----------------------------------------------------------------------

bool BRUTickManClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IBRUTickMan) {
        *out = this;
        return true;
    }
    return AbstractObjManagerClass::QueryInterface(iid, out);
}

// A slot's record is made when the slot is first taken: the registry keeps
// nothing, and its 5000 records made up front were start-up work for none.
bool BRUTickManClass::InitObject(ManagedObjectClass*)
{
    return true;
}

bool BRUTickManClass::DeInitObject(ManagedObjectClass* slot)
{
    // Slots never taken have no record, and DeleteStructData would report an error for them.
    if (!slot->GetData()) return true;
    // The record goes before the block, which holds the only address of it in the slot.
    delete slot->GetObjectAs<BRUTickedObjClass>();
    slot->DeleteStructData();
    return true;
}

void BRUTickManClass::OnGetObj(ManagedObjectClass* slot)
{
    // OnFreeObj leaves the record in place, so a slot taken again reuses it; SetData would refuse
    // a second one.
    if (!slot->GetData()) slot->SetData(new BRUTickedObjClass());
}

void BRUTickManClass::Add(TBaseRenderUnit*, ManagedObjectClass*& record)
{
    // Callers get null in place of a slot, and nothing is taken from the pool.
    record = nullptr;
}

void BRUTickManClass::Remove(ManagedObjectClass*) {}

int32_t BRUTickManClass::TickAll(float)
{
    return 0;
}

// --- Ship-model preloader ------------------------------------------------------------------

BRUCacheManClass* BRUCacheMan = nullptr;

void BRUCacheManClass::AddMesh(const std::string& name)
{
    TBaseRenderUnit* unit = ShipClass_.Init(Root_);
    unit->LoadModel(name, name, nullptr);
    // DiscardBRU decides: the unit is freed only when it returns true. Clear follows the same
    // rule.
    if (unit->DiscardBRU()) unit->Free();
}

void BRUCacheManClass::Clear()
{
    for (TBaseRenderUnit* unit : List_) {
        if (unit && unit->DiscardBRU()) unit->Free();
    }
    List_.clear();
}
