#pragma once
// TGunController: the guns panel of the HUD (one, made by the desktop).
// Binding its controls and firing come with the GUNS service; the desktop
// already binds and updates it in flight.
#include <cstdint>

class TGunController {
public:
    void Bind() { ++Binds; }
    void Update() { ++Updates; }

    int32_t Binds = 0, Updates = 0;
};
