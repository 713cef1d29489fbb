#pragma once
// The game logic's event as the engine below it holds one: videos keep their
// end event, camera moves their done event. Declared here so render/ can
// fire an event it holds by handle; game/ implements it.
#include "core/eClasses.h"

inline constexpr TGUID IID_IGameEvent = {0x64FEAFA6, 0x2550, 0x4F23, {0xB8, 0x44, 0x8C, 0x01, 0xE7, 0xA1, 0x8C, 0x9B}};

class IGameEvent {
public:
    // Fires the event.
    virtual void Event() = 0;

protected:
    virtual ~IGameEvent() = default;
};
