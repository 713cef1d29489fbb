#pragma once
// The interface through which a moving object (a sound effect) feeds the
// position and velocity of the 3D sound it plays.
#include "core/eClasses.h"
#include "render/RE_Math.h"

inline constexpr TGUID IID_ISoundObjectController = {
    0x236217FD, 0xAAB6, 0x4BC5, {0x84, 0x84, 0xA6, 0x7A, 0x2A, 0x19, 0x04, 0x6A}};

// Reached by QueryInterface on the link object (an IEngineObject); the owner
// subscribes to that object and drops the controller when told it is gone.
class ISoundObjectController {
public:
    // World coordinates; velocity in world units per second.
    virtual void Update(const TD3DXVector3& position, const TD3DXVector3& velocity) = 0;

protected:
    ~ISoundObjectController() = default;
};
