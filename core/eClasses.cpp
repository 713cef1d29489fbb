#include "core/eClasses.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "core/Errors.h"

namespace {

// The one handle table: ids are never reused while the program runs, so a
// stale handle from a script can never name a newer object.
struct THandleTable {
    std::mutex Mutex;
    std::unordered_map<uint32_t, TEngineObject*> Objects;
    uint32_t NextId = 1;

    uint32_t Add(TEngineObject* obj)
    {
        std::lock_guard<std::mutex> lock(Mutex);
        uint32_t id = NextId++;
        Objects.emplace(id, obj);
        return id;
    }
    void Remove(uint32_t id)
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Objects.erase(id);
    }
    TEngineObject* Find(uint32_t id)
    {
        std::lock_guard<std::mutex> lock(Mutex);
        auto it = Objects.find(id);
        return it == Objects.end() ? nullptr : it->second;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        return Objects.size();
    }
};

THandleTable& Handles()
{
    static THandleTable* table = [] {
        auto* t = new THandleTable();  // outlives every static object
        // The game's pools alone make tens of thousands of objects at
        // start-up: grown from empty, the table rehashed all of them again
        // and again.
        t->Objects.reserve(1 << 16);
        return t;
    }();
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
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", Handle_);
    return buf;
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

void TEngineObject::AddSubscriber(TEngineObject* subscriber)
{
    if (!subscriber) FatalPlainBox("Error", "TEngineObject.AddSubscriber: _Subscriber=nil: INVALID SUBSCRIBER");
    SubscribersList_.push_back(subscriber);
}

bool TEngineObject::RemoveSubscriberIfPresent(TEngineObject* subscriber)
{
    auto it = std::find(SubscribersList_.begin(), SubscribersList_.end(), subscriber);
    if (it == SubscribersList_.end()) return false;
    *it = nullptr;
    HasHoles_ = true;
    // Outside a pass the hole can go at once; inside, EndUseList compacts.
    if (ListUsersCount_ == 0) {
        HasHoles_ = false;
        SubscribersList_.erase(std::remove(SubscribersList_.begin(), SubscribersList_.end(), nullptr),
                               SubscribersList_.end());
    }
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
    return subscriber &&
           std::find(SubscribersList_.begin(), SubscribersList_.end(), subscriber) != SubscribersList_.end();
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
    if (HasHoles_ && ListUsersCount_ == 0) {
        HasHoles_ = false;
        SubscribersList_.erase(std::remove(SubscribersList_.begin(), SubscribersList_.end(), nullptr),
                               SubscribersList_.end());
    }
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
