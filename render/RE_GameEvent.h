#pragma once
// The game logic's event as the engine below it holds one: videos keep their
// end event, camera moves their done event, render units their collision
// event. Declared here so render/ and scene/ can fire an event they hold;
// game/ implements it.
#include "core/eClasses.h"

inline constexpr TGUID IID_IGameEvent = {0x64FEAFA6, 0x2550, 0x4F23, {0xB8, 0x44, 0x8C, 0x01, 0xE7, 0xA1, 0x8C, 0x9B}};

class IGameEvent {
public:
    // Fires the event.
    virtual void Event() = 0;

protected:
    virtual ~IGameEvent() = default;
};

inline constexpr TGUID IID_IGameCollisionEvent = {
    0xBF0CA46C, 0xFBA6, 0x49D8, {0xA9, 0xCA, 0x26, 0xB5, 0x41, 0x9C, 0x3A, 0xB8}};

// The collision event kept by a render unit (SetCollisionEvent): the
// collision tests set the other party as data and fire it.
class IGameCollisionEvent : public IGameEvent {
public:
    virtual void SetEventData(TEngineObject* obj) = 0;
    // The object that owns the event.
    virtual TEngineObject* GetEventObj() const = 0;

protected:
    ~IGameCollisionEvent() override = default;
};
