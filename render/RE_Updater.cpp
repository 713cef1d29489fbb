/*
 * Ticks the registered clients. The manager sorts them by class name into five queues and runs the
 * queues in a fixed order; two advance in whole steps of Step_ and carry the rest over, the other
 * three tick once with the full dt. Within a step a queue ticks its clients first and then gives
 * them AfterTick. Clients that leave during a pass become holes, so indices stay valid, and the
 * holes are packed once no pass is running.
 */
#include "render/RE_Updater.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/Errors.h"
#include "platform/rtl.h"

// Built during static initialisation, when globals of other source files may not be set up yet;
// nothing Create runs may rely on them.
UpdaterManagerClass* const IUpdaterTicks = UpdaterManagerClass::Create(nullptr);

namespace {

// Counts a running pass, also when a fatal report leaves it early.
struct TPassScope {
    explicit TPassScope(int32_t& passes) : Passes(passes) { ++Passes; }
    ~TPassScope() { --Passes; }
    TPassScope(const TPassScope&) = delete;
    TPassScope& operator=(const TPassScope&) = delete;
    // A count and not a flag, so that a pass started inside another does not end the outer one.
    int32_t& Passes;
};

}  // namespace

// --- One queue -------------------------------------------------------------------

int32_t UpdaterClass::FindClient(const TEngineObject* client) const
{
    // Holes hold nil, so a search for nil would find a hole; callers test the client first.
    for (size_t i = 0; i < Clients_.size(); ++i)
        if (Clients_[i].Obj == client) return static_cast<int32_t>(i);
    return -1;
}

// Duplicates are not checked: a client added twice has two entries, is ticked twice, and one
// Remove takes out only the first.
void UpdaterClass::Add(TEngineObject* client)
{
    if (!client) return;
    // Every launched bullet comes here: the cast's answer is remembered by class.
    Clients_.push_back({client, CachedCast<IUpdatableInterface>(client)});
    Link(client);
}

void UpdaterClass::Remove(TEngineObject* client)
{
    const int32_t i = client ? FindClient(client) : -1;
    if (i < 0) return;
    if (Passes_ > 0) {
        // Erasing inside a pass would shift the clients after it under the
        // pass's index: one would be skipped. Leave a hole instead.
        Clients_[static_cast<size_t>(i)] = {nullptr, nullptr};
        Holes_ = true;
    } else {
        // With no pass running no index is in use, and erase keeps the tick order of the rest.
        Clients_.erase(Clients_.begin() + i);
    }
    Unlink(client);
}

bool UpdaterClass::Contains(TEngineObject* client)
{
    return client && FindClient(client) >= 0;
}

void UpdaterClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS) {
        const int32_t i = sender ? FindClient(sender) : -1;
        if (i < 0) {
            ReportError("clientList.IndexOf(_Sender as IEngineObject)=-1", "mhl");
        } else {
            // This leaves a hole even outside a pass; the next tick of the queue packs it away.
            Clients_[static_cast<size_t>(i)] = {nullptr, nullptr};
            Holes_ = true;
        }
    }
    TEngineObject::Message(sender, msg, param);
}

void UpdaterClass::Free()
{
    // Holes do not count as clients. A live one stops the freeing and leaves the queue as it was,
    // so clients must be removed before Free.
    const bool hasClients =
        std::any_of(Clients_.begin(), Clients_.end(), [](const TClient& c) { return c.Obj != nullptr; });
    if (hasClients) {
        ReportError("UpdaterClass.Free: clientList.Count", "mhl");
        return;
    }
    Clients_.clear();
    TEngineObject::Free();
}

void UpdaterClass::TickAll(float dt)
{
    // Clients added during the pass are first ticked in the next one.
    const size_t n = Clients_.size();
    for (size_t i = 0; i < n; ++i) {
        // Copied, because a tick may add clients and so move the vector's storage, which would
        // leave a reference dangling.
        const TClient c = Clients_[i];
        if (!c.Obj) continue;
        if (!c.Updatable) {
            ReportError("IUnknown(clientList.Items[i]) as IUpdatableInterface: AV", "mhl");
            continue;
        }
        try {
            c.Updatable->_Tick(dt);
        } catch (const EShutdownRequested&) {
            // A shutdown has to reach the caller. Any other exception costs only this client's
            // tick: the pass goes on with the next one, unless the report itself throws.
            throw;
        } catch (...) {
            // The client may be gone by now: name it only if it is still listed.
            TEngineObject* obj = Clients_[i].Obj == c.Obj ? c.Updatable->GetClientObject() : nullptr;
            if (obj)
                ReportError(std::string("UpdaterClass.Tick: AV: classname: ") + obj->ClassName(), "mhl");
            else
                ReportError("UpdaterClass.Tick: cname:=TObject(fobj._GetSelf).ClassName", "mhl");
        }
    }
}

void UpdaterClass::AfterTickAll()
{
    // The size is read anew, so a client added during TickAll gets AfterTick in this step, before
    // its first _Tick.
    const size_t n = Clients_.size();
    for (size_t i = 0; i < n; ++i) {
        const TClient c = Clients_[i];
        if (!c.Obj) continue;
        if (!c.Updatable) {
            ReportError("IUnknown(clientList.Items[i]) as IUpdatableInterface: AV", "mhl");
            continue;
        }
        // An exception from here is not caught and ends the pass; TPassScope still lowers the
        // count.
        c.Updatable->AfterTick();
    }
}

void UpdaterClass::Pack()
{
    // Run this only with no pass active, since it moves entries. remove_if keeps the remaining
    // clients in their order, and so the tick order.
    if (!Holes_) return;
    Clients_.erase(std::remove_if(Clients_.begin(), Clients_.end(), [](const TClient& c) { return !c.Obj; }),
                   Clients_.end());
    Holes_ = false;
}

int32_t UpdaterClass::TickStepped(int32_t& steps, float dt)
{
    // Time is counted in whole units. If Step_ were 10, with 7 left over and dt 16.4, total is 16
    // + 7 = 23: two steps run and 3 is kept. A dt too short for a step runs none and is only added
    // to the remainder.
    const int32_t total = static_cast<int32_t>(rtl::Round(dt)) + Remainder_;
    Remainder_ = total % Step_;
    steps = total / Step_;
    {
        TPassScope pass(Passes_);
        for (int32_t s = 0; s < steps; ++s) {
            TickAll(static_cast<float>(Step_));
            AfterTickAll();
        }
    }
    // Taken before packing, so entries that became holes are still counted.
    const auto count = static_cast<int32_t>(Clients_.size());
    // Inside an outer pass the holes must stay, as that pass still walks by index; it packs them
    // when it ends.
    if (Passes_ == 0) Pack();
    return count;
}

int32_t UpdaterClass::TickOnce(int32_t& steps, float dt)
{
    {
        TPassScope pass(Passes_);
        // The full dt goes out unrounded in a single step, with no remainder.
        TickAll(dt);
        AfterTickAll();
    }
    const auto count = static_cast<int32_t>(Clients_.size());
    if (Passes_ == 0) Pack();
    steps = 1;
    return count;
}

// --- The manager ---------------------------------------------------------------------

UpdaterManagerClass* UpdaterManagerClass::Create(TEngineObject* owner)
{
    auto* m = new UpdaterManagerClass();
    if (owner) m->Link(owner);
    m->General_ = new UpdaterClass();
    m->Bullets_ = new UpdaterClass();
    m->Scenes_ = new UpdaterClass();
    m->Figures_ = new UpdaterClass();
    m->KeyAnimations_ = new UpdaterClass();
    return m;
}

void UpdaterManagerClass::Free()
{
    // Each queue refuses to be freed while it lists a live client, so the clients have to leave
    // first.
    for (UpdaterClass** q : {&General_, &Bullets_, &Scenes_, &Figures_, &KeyAnimations_}) {
        if (*q) (*q)->Free();
        *q = nullptr;
    }
    TEngineObject::Free();
}

// The match is on the exact class name: a subclass reporting a name of its own lands in General_.
UpdaterClass* UpdaterManagerClass::QueueFor(TEngineObject* client) const
{
    const char* cls = client->GetSelf()->ClassName();
    if (std::strcmp(cls, "FXBulletClass") == 0) return Bullets_;
    if (std::strcmp(cls, "SceneClass") == 0) return Scenes_;
    if (std::strcmp(cls, "TMorphedAnimatedObjClass") == 0) return Figures_;
    if (std::strcmp(cls, "SimpleKeyAnimationClass") == 0) return KeyAnimations_;
    return General_;
}

void UpdaterManagerClass::Add(TEngineObject* client)
{
    if (!client) return;
    QueueFor(client)->Add(client);
}

void UpdaterManagerClass::Remove(TEngineObject* client)
{
    // Each queue is asked, whatever the client's class; those that do not list it do nothing.
    for (UpdaterClass* q : {General_, Bullets_, Scenes_, Figures_, KeyAnimations_}) q->Remove(client);
}

bool UpdaterManagerClass::Contains(TEngineObject* client)
{
    for (UpdaterClass* q : {General_, Bullets_, Scenes_, Figures_, KeyAnimations_})
        if (q->Contains(client)) return true;
    return false;
}

int32_t UpdaterManagerClass::Tick(int32_t& steps, float dt)
{
    // General clients come first and key animations last. General_ and Figures_ may run no step or
    // several in one call; the others run exactly one.
    int32_t count = General_->TickStepped(steps, dt);
    count += Bullets_->TickOnce(steps, dt);
    count += Figures_->TickStepped(steps, dt);
    count += Scenes_->TickOnce(steps, dt);
    count += KeyAnimations_->TickOnce(steps, dt);
    return count;
}
