#include "core/eClasses.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "core/Errors.h"
#include "platform/rtl.h"

namespace {

// The writers' lock: every object made or freed takes it, nearly always
// uncontended (other threads make objects now and then), where
// pthread_mutex_lock and unlock cost some fifty instructions a pair. A
// contended lock sleeps on the word, as the C library's mutex does.
class THandleTableLock {
public:
    void lock()
    {
        uint32_t free = 0;
        if (!State_.compare_exchange_strong(free, 1, std::memory_order_acquire, std::memory_order_relaxed))
            LockContended();
    }
    void unlock()
    {
        if (State_.exchange(0, std::memory_order_release) == 2) State_.notify_one();
    }

private:
    [[gnu::noinline]] void LockContended()
    {
        // 2: held, and someone may sleep on it, so its unlock wakes one.
        while (State_.exchange(2, std::memory_order_acquire) != 0) State_.wait(2, std::memory_order_relaxed);
    }
    std::atomic<uint32_t> State_{0};  // 0 free, 1 held, 2 held with sleepers
};

// The one handle table: ids are never reused while the program runs, so a
// stale handle from a script can never name a newer object.
//
// Open addressing with linear probing, the slot taken from the id by
// Fibonacci hashing of its runs of sixteen: ids come in order, and on their
// low bits alone the live ones made one long run that every removal walked
// to its end. Writers take the lock; a look-up takes none. It reads the
// slots between two reads of a version that writers make odd while they
// change them, and asks again under the lock when a write came between.
// Arrays outgrown stay allocated, so a look-up racing a growth reads memory
// that is still there.
class THandleTable {
public:
    uint32_t Add(TEngineObject* obj)
    {
        std::lock_guard<THandleTableLock> lock(Lock_);
        const uint32_t id = NextId_++;
        TWrite write(*this);
        if ((Live_ + 1) * 2 > Slots().Mask + 1) Grow();
        Put(Slots(), id, obj);
        ++Live_;
        return id;
    }
    void Remove(uint32_t id)
    {
        std::lock_guard<THandleTableLock> lock(Lock_);
        TArray& a = Slots();
        size_t i = 0;
        if (!Locate(a, id, i)) return;
        TWrite write(*this);
        // Backward shift: each later entry of the run that may sit at i moves
        // there, so no probe meets a hole before its own id.
        for (size_t j = (i + 1) & a.Mask;; j = (j + 1) & a.Mask) {
            const uint32_t k = a.Slot[j].LoadId();
            if (k == 0) break;
            const size_t home = a.Home(k);
            const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (stays) continue;
            a.Slot[i].StoreId(k);
            a.Slot[i].StoreObject(a.Slot[j].LoadObject());
            i = j;
        }
        a.Slot[i].StoreId(0);
        a.Slot[i].StoreObject(nullptr);
        --Live_;
    }
    TEngineObject* Find(uint32_t id)
    {
        const uint64_t before = Version_.load(std::memory_order_acquire);
        if ((before & 1) == 0) {
            TEngineObject* found = Probe(*Current_.load(std::memory_order_acquire), id);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (Version_.load(std::memory_order_relaxed) == before) return found;
        }
        std::lock_guard<THandleTableLock> lock(Lock_);
        return Probe(Slots(), id);
    }
    uint64_t Version() const { return Version_.load(std::memory_order_acquire); }
    size_t Count()
    {
        std::lock_guard<THandleTableLock> lock(Lock_);
        return Live_;
    }

private:
    // Plain fields read and written through atomic_ref, so an array of them
    // can come zeroed from calloc (fresh pages for a large one): atomic
    // members were set slot by slot, and a growth past 262,144 objects wrote
    // 16 MB that way under the lock.
    struct TSlot {
        uint32_t Id;  // 0: empty (no object has id 0)
        uint32_t Spare;
        TEngineObject* Object;

        uint32_t LoadId() { return std::atomic_ref<uint32_t>(Id).load(std::memory_order_relaxed); }
        TEngineObject* LoadObject() { return std::atomic_ref<TEngineObject*>(Object).load(std::memory_order_relaxed); }
        void StoreId(uint32_t id) { std::atomic_ref<uint32_t>(Id).store(id, std::memory_order_relaxed); }
        void StoreObject(TEngineObject* obj)
        {
            std::atomic_ref<TEngineObject*>(Object).store(obj, std::memory_order_relaxed);
        }
    };
    struct TArray {
        // size: a power of two.
        explicit TArray(size_t size)
            : Mask(size - 1), Shift(64 - std::countr_zero(size)),
              Slot(static_cast<TSlot*>(std::calloc(size, sizeof(TSlot))))
        {
            if (!Slot) throw std::bad_alloc();
        }
        // Runs of sixteen ids stay side by side (objects made together are
        // looked up together); the runs are spread by Fibonacci hashing.
        size_t Home(uint32_t id) const
        {
            const uint64_t run = (uint64_t(id >> 4) * 0x9E3779B97F4A7C15ull) >> (Shift + 4);
            return size_t(run << 4 | (id & 15u));
        }
        size_t Mask;
        int Shift;
        struct TFree {
            void operator()(TSlot* p) const { std::free(p); }
        };
        std::unique_ptr<TSlot[], TFree> Slot;
    };
    // A writer's change of the slots, between two steps of the version.
    struct TWrite {
        explicit TWrite(THandleTable& t) : Table(t)
        {
            Table.Version_.store(Table.Version_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_release);
        }
        ~TWrite()
        {
            Table.Version_.store(Table.Version_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        }
        THandleTable& Table;
    };

    TArray& Slots() { return *Current_.load(std::memory_order_relaxed); }
    static TEngineObject* Probe(const TArray& a, uint32_t id)
    {
        // Bounded: a look-up racing a writer may see a run that never ends.
        for (size_t i = a.Home(id), n = 0; n <= a.Mask; i = (i + 1) & a.Mask, ++n) {
            const uint32_t k = a.Slot[i].LoadId();
            if (k == id) return a.Slot[i].LoadObject();
            if (k == 0) break;
        }
        return nullptr;
    }
    static bool Locate(const TArray& a, uint32_t id, size_t& at)
    {
        for (size_t i = a.Home(id);; i = (i + 1) & a.Mask) {
            const uint32_t k = a.Slot[i].LoadId();
            if (k == id) {
                at = i;
                return true;
            }
            if (k == 0) return false;
        }
    }
    static void Put(TArray& a, uint32_t id, TEngineObject* obj)
    {
        size_t i = a.Home(id);
        while (a.Slot[i].LoadId() != 0) i = (i + 1) & a.Mask;
        a.Slot[i].StoreObject(obj);
        a.Slot[i].StoreId(id);
    }
    // Out of line: once in a long while, and inlined it made every Add
    // save and restore six registers.
    [[gnu::noinline]] void Grow()
    {
        TArray& old = Slots();
        auto bigger = std::make_unique<TArray>((old.Mask + 1) * 2);
        for (size_t i = 0; i <= old.Mask; ++i)
            if (const uint32_t k = old.Slot[i].LoadId()) Put(*bigger, k, old.Slot[i].LoadObject());
        Current_.store(bigger.get(), std::memory_order_release);
        Arrays_.push_back(std::move(bigger));
    }

    THandleTableLock Lock_;
    std::atomic<uint64_t> Version_{0};
    // Pools make their objects on use, so a start-up holds a few thousand
    // objects: a table sized for every pool's limit was 2 MB written before
    // the first frame. It doubles as objects come.
    std::vector<std::unique_ptr<TArray>> Arrays_ = [] {
        std::vector<std::unique_ptr<TArray>> v;
        v.push_back(std::make_unique<TArray>(size_t(1) << 12));
        return v;
    }();
    std::atomic<TArray*> Current_{Arrays_.back().get()};
    size_t Live_ = 0;
    uint32_t NextId_ = 1;
};

THandleTable& Handles()
{
    static THandleTable* table = new THandleTable();  // outlives every static object
    return *table;
}

std::string Quoted(const char* s)
{
    return std::string("\"") + s + "\"";
}

}  // namespace

TEngineObject* FindObjectByHandle(uint32_t id)
{
    return id == 0 ? nullptr : Handles().Find(id);
}

uint64_t HandleTableVersion()
{
    return Handles().Version();
}

size_t LiveObjectCount()
{
    return Handles().Count();
}

TEngineObject::TEngineObject() : Handle_(Handles().Add(this)) {}

TEngineObject::~TEngineObject()
{
    Handles().Remove(Handle_);
}

void TEngineObject::RenewHandle()
{
    const uint32_t old = Handle_;
    Handle_ = Handles().Add(this);
    Handles().Remove(old);
}

std::string TEngineObject::GetHex() const
{
    // Every unit copied is named with it: the formatted print cost more
    // than the rest of the name.
    return rtl::IntToHex(Handle_, 8);
}

bool TEngineObject::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IEngineObject) {
        *out = this;
        return true;
    }
    *out = nullptr;
    return false;
}

// A list this long keeps an index of where each subscriber sits; below it
// a scan costs less than keeping the index.
constexpr size_t SubscriberIndexFrom = 128;

struct TEngineObject::TSubscriberIndex {
    // The first place of a subscriber and how often it is listed.
    struct TSlot {
        size_t First;
        size_t Count;
    };
    std::unordered_map<const TEngineObject*, TSlot> Slots;
    size_t Holes = 0;

    void Add(const TEngineObject* s, size_t at)
    {
        auto [it, made] = Slots.try_emplace(s, TSlot{at, 1});
        if (!made) ++it->second.Count;
    }
    void Rebuild(const TSubscriberList& list)
    {
        Slots.clear();
        Holes = 0;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i])
                Add(list[i], i);
            else
                ++Holes;
    }
};

void TSubscriberList::Grow()
{
    const uint32_t cap = (Cap_ ? Cap_ : InPlace) * 2;
    auto* grown = new TEngineObject*[cap];
    std::copy(begin(), end(), grown);
    if (Cap_) delete[] Heap_;
    Heap_ = grown;
    Cap_ = cap;
}

void TSubscriberList::erase(size_t i)
{
    TEngineObject** d = data();
    std::copy(d + i + 1, d + Size_, d + i);
    --Size_;
}

void TSubscriberList::RemoveHoles()
{
    TEngineObject** d = data();
    Size_ = uint32_t(std::remove(d, d + Size_, nullptr) - d);
}

void TEngineObject::AddSubscriber(TEngineObject* subscriber)
{
    if (!subscriber) FatalPlainBox("Error", "TEngineObject.AddSubscriber: _Subscriber=nil: INVALID SUBSCRIBER");
    SubscribersList_.push_back(subscriber);
    if (SubscriberIndex_) {
        SubscriberIndex_->Add(subscriber, SubscribersList_.size() - 1);
    } else if (SubscribersList_.size() >= SubscriberIndexFrom) {
        SubscriberIndex_ = std::make_unique<TSubscriberIndex>();
        SubscriberIndex_->Rebuild(SubscribersList_);
    }
}

void TEngineObject::CompactSubscribers()
{
    HasHoles_ = false;
    SubscribersList_.RemoveHoles();
    if (SubscriberIndex_) SubscriberIndex_->Rebuild(SubscribersList_);
}

bool TEngineObject::RemoveSubscriberIfPresent(TEngineObject* subscriber)
{
    if (!SubscriberIndex_) {
        TEngineObject** d = SubscribersList_.data();
        TEngineObject** it = std::find(d, d + SubscribersList_.size(), subscriber);
        if (it == d + SubscribersList_.size()) return false;
        // Outside a pass, with no other hole, only this place closes: the
        // compaction's walk from the front would find nothing more.
        if (ListUsersCount_ == 0 && !HasHoles_) {
            SubscribersList_.erase(size_t(it - d));
            return true;
        }
        *it = nullptr;
        HasHoles_ = true;
        // Outside a pass the hole can go at once; inside, EndUseList compacts.
        if (ListUsersCount_ == 0) CompactSubscribers();
        return true;
    }
    // The first place goes, as a scan from the front would find it.
    TSubscriberIndex& index = *SubscriberIndex_;
    auto slot = index.Slots.find(subscriber);
    if (slot == index.Slots.end()) return false;
    const size_t at = slot->second.First;
    SubscribersList_[at] = nullptr;
    HasHoles_ = true;
    ++index.Holes;
    if (--slot->second.Count == 0)
        index.Slots.erase(slot);
    else
        slot->second.First = size_t(std::find(SubscribersList_.begin() + at + 1, SubscribersList_.end(),
                                              subscriber) -
                                    SubscribersList_.begin());
    // The order of the rest does not depend on when holes go: outside a
    // pass they go once they are as many as the subscribers left.
    if (ListUsersCount_ == 0 && index.Holes * 2 >= SubscribersList_.size()) CompactSubscribers();
    return true;
}

void TEngineObject::RemoveSubscriber(TEngineObject* subscriber)
{
    if (!subscriber) FatalPlainBox("Error", "TEngineObject.RemoveSubscriber: _Subscriber=nil");
    if (!RemoveSubscriberIfPresent(subscriber))
        throw std::out_of_range("TEngineObject.RemoveSubscriber: subscriber not in list");
}

bool TEngineObject::IsSubscriber(const TEngineObject* subscriber) const
{
    if (!subscriber) return false;
    if (SubscriberIndex_) return SubscriberIndex_->Slots.contains(subscriber);
    return std::find(SubscribersList_.begin(), SubscribersList_.end(), subscriber) != SubscribersList_.end();
}

const TSubscriberList& TEngineObject::Subscribers() const
{
    // Holes left outside a pass are the index's; readers see the list as
    // the removals left it.
    if (HasHoles_ && ListUsersCount_ == 0) const_cast<TEngineObject*>(this)->CompactSubscribers();
    return SubscribersList_;
}

void TEngineObject::Link(TEngineObject* other)
{
    AddSubscriber(other);
    other->AddSubscriber(this);
}

void TEngineObject::Unlink(TEngineObject* other)
{
    RemoveSubscriber(other);
    other->RemoveSubscriber(this);
}

void TEngineObject::BeginUseList()
{
    ++ListUsersCount_;
}

void TEngineObject::EndUseList()
{
    --ListUsersCount_;
    if (ListUsersCount_ < 0) ShowPlainBox("Error", "TEngineObject.EndUseList: ListUsersCount<0");
    if (HasHoles_ && ListUsersCount_ == 0 &&
        (!SubscriberIndex_ || SubscriberIndex_->Holes * 2 >= SubscribersList_.size()))
        CompactSubscribers();
}

void TEngineObject::NotifyAllSubscribers(int32_t msg, int32_t param)
{
    try {
        BeginUseList();
        // Subscribers added during the pass are told in the next one.
        const size_t n = SubscribersList_.size();
        for (size_t i = 0; i < n; ++i) {
            TEngineObject* feo = SubscribersList_[i];
            if (!feo) continue;
            try {
                feo->Message(this, msg, param);
            } catch (const EShutdownRequested&) {
                throw;
            } catch (...) {
                ReportError(std::string("TEngineObject.NotifyAllSubscribers AV: (feo as IEngineObject).Message: "
                                        "self.classname: ") +
                                ClassName() + ", feo.classname: " + feo->ClassName(),
                            "mhl");
            }
        }
        EndUseList();
        if (msg == EM_SENDER_IS_NO_LONGER_EXISTS) {
            SubscribersList_.clear();
            SubscriberIndex_.reset();
            HasHoles_ = false;
        }
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        ReportError(std::string("TEngineObject.NotifyAllSubscribers AV: self.classname: ") + ClassName(), "mhl");
    }
}

void TEngineObject::Message(TEngineObject* sender, int32_t msg, int32_t)
{
    if (msg != EM_SENDER_IS_NO_LONGER_EXISTS) return;
    if (!sender) {
        ReportError(std::string("TEngineObject.Message: RemoveSubscriber AV: self: ") + Quoted(ClassName()) +
                        ", sender: nil",
                    "mhl");
        return;
    }
    // A one-way subscription leaves the sender out of our list: nothing to
    // remove, and no reason to end the program.
    RemoveSubscriberIfPresent(sender);
}

void TEngineObject::Release()
{
    if (InDestroyList_) {
        ReportError("TEngineObject.Release: already in list:" + GetHex() + "_" + ClassName(), "mhl");
        return;
    }
    InDestroyList_ = true;
    EODestroyManager().Add(this);
}

void TEngineObject::Free()
{
    // A released object freed early must leave the queue, or the end-of-frame
    // pass would free it a second time.
    if (Queued_) EODestroyManager().Remove(this);
    try {
        NotifyAllSubscribers(EM_SENDER_IS_NO_LONGER_EXISTS, 0);
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        ReportError(std::string("TEngineObject.Free: NotifyAllSubscribers(EM_SENDER_IS_NO_LONGER_EXISTS) AV: ") +
                        Quoted(ClassName()),
                    "mhl");
    }
    SubscribersList_.clear();
    SubscriberIndex_.reset();
    delete this;
}

// --- Deferred destruction ----------------------------------------------------

TEODestroyManagerClass& EODestroyManager()
{
    static TEODestroyManagerClass* man = new TEODestroyManagerClass();  // freed by FreeList
    return *man;
}

void TEODestroyManagerClass::Add(TEngineObject* obj)
{
    obj->Queued_ = true;
    List_.push_back(obj);
}

void TEODestroyManagerClass::Remove(TEngineObject* obj)
{
    // Newest first: an object is usually freed soon after it was released.
    for (size_t i = List_.size(); i-- > 0;) {
        if (List_[i] == obj) {
            List_[i] = nullptr;
            obj->Queued_ = false;
            return;
        }
    }
}

int32_t TEODestroyManagerClass::Process()
{
    int32_t freed = 0;
    // The count is re-read every step: objects released by a Free in this
    // pass are freed in it too, in queue order.
    for (size_t i = 0; i < List_.size(); ++i) {
        TEngineObject* obj = List_[i];
        if (!obj) continue;
        List_[i] = nullptr;
        obj->Queued_ = false;
        try {
            obj->Free();
            ++freed;
        } catch (const EShutdownRequested&) {
            throw;
        } catch (...) {
            ReportError("TEODestroyManagerClass.Process: AV", "mhl");
        }
    }
    List_.clear();
    return freed;
}

void TEODestroyManagerClass::FreeList()
{
    List_.clear();
    List_.shrink_to_fit();
}
