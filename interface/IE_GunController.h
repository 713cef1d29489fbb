#pragma once
// TGunController: the HUD's weapon panel and the player's trigger (one, made
// by the desktop, bound whenever a HUD screen loads).
// - mirrors the guns, launchers and usable items in the player ship's slots
//   (through containers, depth first) into five gun, five rocket and four
//   item buttons, every flight tick;
// - keeps which guns are on and which rocket is selected, per place;
// - turns the GUNS, ROCKETS, USESLOT and GUNENGINE commands into the
//   player's and the items' events.
// Buttons, bars and slot links are held by handle and checked at use.
#include <array>
#include <cstdint>
#include <set>
#include <string>

class TGameItem;
class TGameObjectLinkParam;
class TMegaButton;
class TBaseGameObject;

struct TSlotData {
    uint32_t SlotLink = 0;  // handle
    uint8_t Kind = 0;       // 0 gun, 1 rocket, 2 container, 3..6 item in places 0..3
    int32_t Place = 0;
    int32_t Preset = 0;
    std::string Label;
    int32_t Count = -1;
    bool Enabled = false;
    float Reload = 1;       // fraction
    float ReloadTime = 0;   // s
};

class TGunController {
public:
    struct TItemEntry {
        uint32_t CountLabel = 0, Button = 0, SlotLink = 0;
    };
    struct TWeaponEntry {
        uint32_t Button = 0, Bar = 0;
        bool On = false;
        int32_t Preset = 0;
        uint32_t SlotLink = 0;
        float Reload = 0;
    };

    void Bind();
    void Update();
    void SetGunActive(int32_t i, bool on);
    void SetRocketSelected(int32_t i, bool on);
    void SwitchGun(int32_t n);
    void SwitchRocket(int32_t n);
    void SelectGun(int32_t n);
    void SelectRocket(int32_t n);
    void RevolveGun();
    void RevolveRocket();
    void PresetGuns(int32_t n);
    void ShootOn();
    void ShootOff();
    void LaunchRocket();
    void UseItem(int32_t k);
    void Reset();

    uint32_t WeaponOn = 0, WeaponOff = 0;
    int32_t SelectedGun = -1;
    std::array<TItemEntry, 4> Items{};
    int32_t ShownItem = -1;
    std::array<TWeaponEntry, 5> Guns{};
    std::array<int32_t, 5> GunTops{};
    std::array<TWeaponEntry, 5> Rockets{};
    std::array<int32_t, 5> RocketTops{};
    int32_t GunCount = 0, RocketCount = 0;
    int32_t SelectedRocket = -1;
    bool Shooting = false;
    // How often bound and refreshed: the desktop's own tests read them.
    int32_t Binds = 0, Updates = 0;

private:
    void Walk(TBaseGameObject* slots, std::set<uint32_t>& seen);
    void ShowWeapon(const TSlotData& d, bool rocket);
    void ShowItem(const TSlotData& d);
    static TGameItem* ItemOf(uint32_t slotLink);
    // An overflow is reported once until the fitting changes.
    bool GunOverflow_ = false, RocketOverflow_ = false, ItemOverflow_ = false;
    bool GunOverflowNow_ = false, RocketOverflowNow_ = false, ItemOverflowNow_ = false;
};
