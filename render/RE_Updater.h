#pragma once
// The updater: objects that advance with time apart from the render-unit tree
// (effects, bullets, figures, preview scenes, key animations, video textures,
// the camera adapter) are its clients.
//
// - UpdaterClass: one queue of clients, ticked in fixed 20 ms steps or once
//   per frame with the whole frame time;
// - UpdaterManagerClass: five queues chosen by the client's exact class;
// - IUpdaterTicks: the one manager of the process.
//
// A client that leaves during a pass (Remove, or freed) leaves a hole that the
// pass skips; holes are packed after the pass.
#include <cstdint>
#include <vector>

#include "core/eClasses.h"

inline constexpr TGUID IID_IUpdatableInterface = {
    0x58CF3803, 0x3A37, 0x443F, {0x8E, 0xF2, 0xA3, 0x65, 0xDC, 0x27, 0xF9, 0xE1}};

// Implemented by every client (an engine object).
class IUpdatableInterface {
public:
    // Advance by dt milliseconds.
    virtual void _Tick(float dt) = 0;
    // After every client of the queue has ticked in a step.
    virtual void AfterTick() = 0;
    // The client's own object, to name it in fault messages.
    virtual TEngineObject* GetClientObject() = 0;

protected:
    virtual ~IUpdatableInterface() = default;
};

// The updater interface of a queue and of the manager.
class IUpdater {
public:
    virtual void Add(TEngineObject* client) = 0;
    virtual void Remove(TEngineObject* client) = 0;
    virtual bool Contains(TEngineObject* client) = 0;
    // Answers the number of clients; steps: the steps ticked.
    virtual int32_t Tick(int32_t& steps, float dt) = 0;

protected:
    virtual ~IUpdater() = default;
};

class UpdaterClass : public TEngineObject, public IUpdater {
public:
    UpdaterClass() = default;
    const char* ClassName() const override { return "UpdaterClass"; }
    // Code 1 from a client: its entry becomes a hole.
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    // A queue that still has clients must not be freed.
    void Free() override;

    // Appends the client and links client and queue both ways.
    void Add(TEngineObject* client) override;
    void Remove(TEngineObject* client) override;
    bool Contains(TEngineObject* client) override;
    // The stepped tick.
    int32_t Tick(int32_t& steps, float dt) override { return TickStepped(steps, dt); }
    // Whole 20 ms steps of dt (rounded half to even) plus the remainder kept.
    int32_t TickStepped(int32_t& steps, float dt);
    // One tick with the whole dt.
    int32_t TickOnce(int32_t& steps, float dt);

    // Entries, holes included.
    size_t EntryCount() const { return Clients_.size(); }
    int32_t GetRemainder() const { return Remainder_; }
    int32_t GetStep() const { return Step_; }

protected:
    ~UpdaterClass() override = default;

private:
    struct TClient {
        TEngineObject* Obj;
        IUpdatableInterface* Updatable;  // nullptr when the object is not a client
    };
    void TickAll(float dt);
    void AfterTickAll();
    void Pack();
    int32_t FindClient(const TEngineObject* client) const;

    std::vector<TClient> Clients_;
    int32_t Step_ = 20;      // ms
    int32_t Remainder_ = 0;  // ms not yet ticked
    bool Holes_ = false;
    int32_t Passes_ = 0;  // passes running now
};

class UpdaterManagerClass : public TEngineObject, public IUpdater {
public:
    // Linked with owner when one is given.
    static UpdaterManagerClass* Create(TEngineObject* owner);
    const char* ClassName() const override { return "UpdaterManagerClass"; }
    // Frees the five queues (each must be empty), then the manager.
    void Free() override;

    // By the exact class of the client: FXBulletClass, SceneClass,
    // TMorphedAnimatedObjClass and SimpleKeyAnimationClass each have their
    // queue; any other class (subclasses too) goes to the general queue.
    void Add(TEngineObject* client) override;
    // From all five queues.
    void Remove(TEngineObject* client) override;
    bool Contains(TEngineObject* client) override;
    // General stepped, bullets once, figures stepped, scenes once, key
    // animations once; answers the sum of the client counts.
    int32_t Tick(int32_t& steps, float dt) override;

    UpdaterClass* GetGeneralQueue() const { return General_; }
    UpdaterClass* GetBulletQueue() const { return Bullets_; }
    UpdaterClass* GetSceneQueue() const { return Scenes_; }
    UpdaterClass* GetFigureQueue() const { return Figures_; }
    UpdaterClass* GetKeyAnimationQueue() const { return KeyAnimations_; }

protected:
    UpdaterManagerClass() = default;
    ~UpdaterManagerClass() override = default;

private:
    UpdaterClass* QueueFor(TEngineObject* client) const;

    UpdaterClass* General_ = nullptr;
    UpdaterClass* Bullets_ = nullptr;
    UpdaterClass* Scenes_ = nullptr;
    UpdaterClass* Figures_ = nullptr;
    UpdaterClass* KeyAnimations_ = nullptr;
};

// The updater manager of the process, made at module initialisation without
// an owner. The core ticks it once per frame.
extern UpdaterManagerClass* const IUpdaterTicks;
