#pragma once
// The base of nearly every engine class.
//
// - subscribers told by message when something happens (above all, Free);
// - explicit lifetime: an object lives until Free, never reference counted;
// - deferred destruction: Release queues the object for the end of the frame.
// Every object also takes an id from the handle table at creation: that id is
// its script handle and its GetHex text.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

// Interface identifiers, kept as constants for lookups by GUID.
struct TGUID {
    uint32_t D1;
    uint16_t D2, D3;
    uint8_t D4[8];
    friend bool operator==(const TGUID&, const TGUID&) = default;
};

// Subscriber message codes.
enum : int32_t {
    EM_SENDER_IS_NO_LONGER_EXISTS = 1,
    EM_SENDER_DELETED = 3,
    EM_FOLLOW_ME = 4,
    EM_STOP_FOLLOWING = 5,
    EM_TARGET_LOST = 6,
};

inline constexpr TGUID IID_IEngineObject = {0x7432A04A, 0xE754, 0x492D, {0xB5, 0x17, 0x60, 0xD5, 0x4D, 0xA1, 0x01, 0xAC}};

class TEngineObject;
// Every engine object implements IEngineObject; C++ code uses TEngineObject*.
using IEngineObject = TEngineObject;

// An object's subscribers in the order they came, nullptr for a hole. Most
// objects have one or two: those sit in the object itself, where a message
// to it reads them without a second line, and need no allocation. More go
// to an array that grows by doubling; clear keeps it, as a vector would.
class TSubscriberList {
public:
    using value_type = TEngineObject*;
    using const_iterator = TEngineObject* const*;
    using iterator = const_iterator;

    TSubscriberList() = default;
    TSubscriberList(const TSubscriberList&) = delete;
    TSubscriberList& operator=(const TSubscriberList&) = delete;
    ~TSubscriberList()
    {
        if (Cap_) delete[] Heap_;
    }
    size_t size() const { return Size_; }
    bool empty() const { return Size_ == 0; }
    TEngineObject* const* data() const { return Cap_ ? Heap_ : In_; }
    TEngineObject** data() { return Cap_ ? Heap_ : In_; }
    TEngineObject*& operator[](size_t i) { return data()[i]; }
    TEngineObject* operator[](size_t i) const { return data()[i]; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + Size_; }
    void push_back(TEngineObject* s)
    {
        if (Size_ == (Cap_ ? Cap_ : InPlace)) Grow();
        data()[Size_++] = s;
    }
    // Closes the place at i, the rest keeping their order.
    void erase(size_t i);
    // Drops every hole, the rest keeping their order.
    void RemoveHoles();
    void clear() { Size_ = 0; }
    // The copy for readers that keep it.
    operator std::vector<TEngineObject*>() const { return {begin(), end()}; }
    friend bool operator==(const TSubscriberList& a, const std::vector<TEngineObject*>& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    static constexpr uint32_t InPlace = 2;
    void Grow();
    union {
        TEngineObject* In_[InPlace] = {};
        TEngineObject** Heap_;
    };
    uint32_t Size_ = 0;
    uint32_t Cap_ = 0;  // 0: in place
};

class TEngineObject {
public:
    TEngineObject();
    TEngineObject(const TEngineObject&) = delete;
    TEngineObject& operator=(const TEngineObject&) = delete;

    // The class name as scripts and messages see it.
    virtual const char* ClassName() const { return "TEngineObject"; }
    // Standard interface lookup: fills *out and returns true when supported.
    virtual bool QueryInterface(const TGUID& iid, void** out);
    // Code 1 removes the sender from the subscribers; overrides call the base.
    virtual void Message(TEngineObject* sender, int32_t msg, int32_t param);
    // Queues the object for the end-of-frame destruction pass.
    virtual void Release();
    // Notifies every subscriber (message 1), then destroys the object at once.
    virtual void Free();

    void AddSubscriber(TEngineObject* subscriber);
    void RemoveSubscriber(TEngineObject* subscriber);
    void NotifyAllSubscribers(int32_t msg, int32_t param);
    TEngineObject* GetSelf() { return this; }
    // Two-way subscription.
    void Link(TEngineObject* other);
    void Unlink(TEngineObject* other);
    bool IsSubscriber(const TEngineObject* subscriber) const;
    // RemoveSubscriber for one that may be gone already: a single look-up
    // instead of IsSubscriber's and then RemoveSubscriber's. False when absent.
    bool RemoveSubscriberIfPresent(TEngineObject* subscriber);
    void BeginUseList();
    void EndUseList();

    // The handle-table id: the script handle of this object, never reused.
    uint32_t Handle() const { return Handle_; }
    // A new id for an object that starts a new life (a pooled unit handed out
    // again): handles of its former life read as gone.
    void RenewHandle();
    // The id as 8 upper-case hexadecimal digits.
    std::string GetHex() const;

    bool InDestroyList() const { return InDestroyList_; }
    // In the order they subscribed; compacted first when removals left holes.
    const TSubscriberList& Subscribers() const;

protected:
    // Only Free destroys an object.
    virtual ~TEngineObject();

private:
    friend class TEODestroyManagerClass;
    void CompactSubscribers();

    // Where each subscriber of a long list sits (an updater holds thousands):
    // removals and membership tests do not scan, and holes wait for a pass
    // that compacts many at once.
    struct TSubscriberIndex;
    bool HasHoles_ = false;
    int32_t ListUsersCount_ = 0;
    TSubscriberList SubscribersList_;
    std::unique_ptr<TSubscriberIndex> SubscriberIndex_;
    bool InDestroyList_ = false;
    bool Queued_ = false;  // in the destroy queue right now
    uint32_t Handle_ = 0;
};

// For Message overrides: clears stored when sender is the same object.
template <class T>
bool ClearIntfIfSameObject(TEngineObject* sender, T*& stored)
{
    if (stored && sender && static_cast<TEngineObject*>(stored) == sender) {
        stored = nullptr;
        return true;
    }
    return false;
}

// Frees released objects at the end of each frame and at shut-down.
class TEODestroyManagerClass {
public:
    void Add(TEngineObject* obj);
    // Takes obj out of the queue (a Free of a released object).
    void Remove(TEngineObject* obj);
    // Frees every queued object, including those queued during the pass;
    // returns the number freed.
    int32_t Process();
    // Frees the queue itself (shut-down only).
    void FreeList();
    size_t Count() const { return List_.size(); }
private:
    std::vector<TEngineObject*> List_;
};

TEODestroyManagerClass& EODestroyManager();

// dynamic_cast<T*>(p), the answer for each dynamic type remembered: in
// per-event and per-candidate loops the same few classes come again and
// again, and the cast's search of the class tree is what costs. Keyed by
// the type and by where p lies in its object, so a class holding the
// source type twice is still answered right. Two answers a row: which
// types share a row depends on where the linker put their type records, and
// two that take turns in one loop (a bullet's and a ship's) must not push
// each other out on every call.
template <class T, class U>
T* CachedCast(U* p)
{
    if (!p) return nullptr;
    struct TMemo {
        const std::type_info* Type = nullptr;
        std::ptrdiff_t Within = 0;  // p from the start of its object
        std::ptrdiff_t Offset = 0;  // the answer from p
        bool None = false;
    };
    thread_local TMemo memo[4][2];
    const std::type_info* type = &typeid(*p);
    char* at = reinterpret_cast<char*>(const_cast<std::remove_cv_t<U>*>(p));
    const std::ptrdiff_t within = at - static_cast<const char*>(dynamic_cast<const void*>(p));
    TMemo* row = memo[(reinterpret_cast<std::uintptr_t>(type) * 0x9E3779B97F4A7C15ull) >> 62];
    if (row[0].Type == type && row[0].Within == within)
        return row[0].None ? nullptr : reinterpret_cast<T*>(at + row[0].Offset);
    if (row[1].Type == type && row[1].Within == within) {
        // The last asked goes first.
        std::swap(row[0], row[1]);
        return row[0].None ? nullptr : reinterpret_cast<T*>(at + row[0].Offset);
    }
    T* out = dynamic_cast<T*>(p);
    row[1] = row[0];
    row[0] = {type, within, out ? reinterpret_cast<char*>(const_cast<std::remove_cv_t<T>*>(out)) - at : 0, out == nullptr};
    return out;
}

// Lookup of a live object by handle id: the object, or nullptr when the id is
// unknown or its object has been freed.
TEngineObject* FindObjectByHandle(uint32_t id);
// Asked per collision test and per launch: the cast's answer is remembered.
template <class T>
T* FindObjectByHandleAs(uint32_t id)
{
    return CachedCast<T>(FindObjectByHandle(id));
}
// Number of live objects in the handle table.
size_t LiveObjectCount();
// Moves on with every id given or taken back, and is odd while the table is
// being written: while it stays the same even number, FindObjectByHandle
// answers every id as it did before.
uint64_t HandleTableVersion();
