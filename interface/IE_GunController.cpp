/*
 * Mirrors what hangs in the player ship's slots into the HUD's weapon and item buttons, and turns
 * weapon commands into events on the items and the player. Bind finds the buttons and has to come
 * first; Update then refills the entries from a walk through the slots. An index into Guns or
 * Rockets is therefore a place in the latest walk, not a fixed weapon. The commands change the On
 * flags and selections or fire events, and those that alter the panel call Update to show it.
 */
#include "interface/IE_GunController.h"

#include <cstdio>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/Localization.h"
#include "core/eClasses.h"
#include "game/ge_events.h"
#include "game/ge_items.h"
#include "game/ge_param.h"
#include "game/ge_player.h"
#include "interface/IE_LabelNode.h"
#include "interface/IE_desktop.h"
#include "interface/IE_iTools.h"
#include "platform/rtl.h"

namespace {

TMegaButton* Button(uint32_t id)
{
    return id ? FindObjectByHandleAs<TMegaButton>(id) : nullptr;
}

uint32_t Bound(const std::string& name)
{
    if (!DeskTop) return 0;
    bool notFound = false;
    TSimpleNode* node = DeskTop->GetChild(notFound, name, false);
    auto* button = dynamic_cast<TMegaButton*>(node);
    return button ? button->Handle() : 0;
}

void Set(uint32_t id, const char* key, const std::string& value)
{
    if (TMegaButton* b = Button(id)) b->SetProperty(key, value);
}

std::string Get(uint32_t id, const char* key)
{
    std::string value;
    if (TMegaButton* b = Button(id)) b->GetProperty(key, value);
    return value;
}

// A style button's colour as property text (the nodes give no colour back
// through GetProperty).
std::string Colour(uint32_t id, const char* key)
{
    TMegaButton* b = Button(id);
    if (!b) return "0";
    const std::string k = key;
    const uint32_t c = k == "COLOR" ? b->FillColor : k == "FRAMECOLOR" ? b->FrameColor : b->TextColor;
    char text[16];
    std::snprintf(text, sizeof text, "%08X", c);
    return text;
}

int32_t GetInt(uint32_t id, const char* key)
{
    return rtl::ParseInt(Get(id, key)).value_or(0);
}

void Fire(TGameItem* item, const char* name)
{
    if (TGameEvent* ev = item ? item->ItemEvent(name) : nullptr) ev->Event();
}

void FirePlayer(const char* name)
{
    TPlayer* player = GamePlayer();
    if (TGameEvent* ev = player ? player->PlayerEvent(name) : nullptr) ev->Event();
}

void Play(const char* sound)
{
    if (LuaMachine) LuaMachine->RunCommand(std::string("play_ex(i_sound.") + sound + ")");
}

bool InFlight()
{
    return DeskTop && !DeskTop->Paused && (DeskTop->DesktopMode == IMGAME || DeskTop->DesktopMode == IMHIDEINTERFACE);
}

TGameObjectParam* ParamOf(TGameItem* item, const char* name)
{
    return dynamic_cast<TGameObjectParam*>(item->Find(name));
}

float ValueOf(TGameObjectSubParam* p)
{
    return p ? p->GetValue() : 0.0f;
}

}  // namespace

// Goes through the slot's link at each use, so it gives the item the slot holds now; nullptr when
// the link is gone or holds something else.
TGameItem* TGunController::ItemOf(uint32_t slotLink)
{
    auto* link = slotLink ? FindObjectByHandleAs<TGameObjectLinkParam>(slotLink) : nullptr;
    return link ? dynamic_cast<TGameItem*>(link->GetValue()) : nullptr;
}

// Starts the panel over for a newly loaded screen. The TOP values are the layout's own and have to
// be read before Update moves the buttons. The On flags are not cleared here; Reset does that for
// the places in use.
void TGunController::Bind()
{
    ++Binds;
    for (int i = 0; i < 5; ++i) {
        const std::string n = rtl::IntToStr(i);
        Guns[i].Button = Bound("Gun_" + n);
        Guns[i].Bar = Bound("Gun_Bar_" + n);
        Guns[i].SlotLink = 0;
        GunTops[i] = GetInt(Guns[i].Button, "TOP");
        Rockets[i].Button = Bound("Rocket_" + n);
        Rockets[i].Bar = Bound("Rocket_Bar_" + n);
        Rockets[i].SlotLink = 0;
        RocketTops[i] = GetInt(Rockets[i].Button, "TOP");
    }
    WeaponOn = Bound("dataWeaponOn");
    WeaponOff = Bound("dataWeaponOff");
    GunCount = RocketCount = 0;
    Shooting = false;
    bool notFound = false;
    TSimpleNode* panel = DeskTop ? DeskTop->GetChild(notFound, "Items_Panel_Left", false) : nullptr;
    for (int n = 1; n <= 4; ++n) {
        TItemEntry& e = Items[static_cast<size_t>(n - 1)];
        e = {};
        if (!panel) continue;
        int32_t status = 0;
        auto* b = dynamic_cast<TMegaButton*>(panel->ChildByName(status, "LItems_" + rtl::IntToStr(n), false));
        auto* c = dynamic_cast<TMegaButton*>(panel->ChildByName(status, "LItems_" + rtl::IntToStr(n) + "_count", false));
        e.Button = b ? b->Handle() : 0;
        e.CountLabel = c ? c->Handle() : 0;
    }
    // With -1 the next SelectGun or SelectRocket is not taken for a repeat of the old selection.
    ShownItem = SelectedGun = SelectedRocket = -1;
    GunOverflow_ = RocketOverflow_ = ItemOverflow_ = false;
}

// Rebuilds the panel from nothing: hide all, walk the slots, then set the heights. Without a ship
// it returns before touching anything but the Updates counter, so the last picture and counts
// stay.
void TGunController::Update()
{
    ++Updates;
    TPlayer* player = GamePlayer();
    TBaseGameObject* ship = player ? player->getShip() : nullptr;
    if (!ship) return;
    for (int i = 0; i < 5; ++i) {
        Set(Guns[i].Button, "VISIBLE", "0");
        Set(Rockets[i].Button, "VISIBLE", "0");
    }
    GunCount = RocketCount = 0;
    ShownItem = -1;
    for (TItemEntry& e : Items) {
        Set(e.Button, "VISIBLE", "0");
        Set(e.Button, "TICKED", "0");
    }
    // The Now flags gather this walk's overflows and replace the kept ones after it. A lasting
    // overflow thus stays quiet, and one that went away can be reported again.
    GunOverflowNow_ = RocketOverflowNow_ = ItemOverflowNow_ = false;
    std::set<uint32_t> seen;
    if (TBaseGameObject* slots = ship->Find("slots")) Walk(slots, seen);
    GunOverflow_ = GunOverflowNow_;
    RocketOverflow_ = RocketOverflowNow_;
    ItemOverflow_ = ItemOverflowNow_;
    // The weapons fill the last places of the column: with two guns, the first takes GunTops[3]
    // and the second GunTops[4]. This needs the final count, so it follows the walk.
    for (int32_t j = 0; j < GunCount; ++j) Set(Guns[j].Button, "TOP", rtl::IntToStr(GunTops[5 - GunCount + j]));
    for (int32_t j = 0; j < RocketCount; ++j)
        Set(Rockets[j].Button, "TOP", rtl::IntToStr(RocketTops[5 - RocketCount + j]));
}

// Sorts each mounted item into usable item, weapon or container, and enters only containers. seen
// is shared by the whole recursion.
void TGunController::Walk(TBaseGameObject* slots, std::set<uint32_t>& seen)
{
    for (TGameItem* item : MountedItems(slots)) {
        // An item in its own slots would be walked for ever.
        if (!seen.insert(item->Handle()).second) continue;
        TSlotData d;
        TGameObjectLinkParam* link = item->HoldingLink();
        d.SlotLink = link ? link->Handle() : 0;
        const int32_t ft = item->IntValue("functionalType");
        if (ft >= 1 && ft <= 4) {
            d.Kind = static_cast<uint8_t>(2 + ft);
            d.Place = ft - 1;
        } else if (item->IntValue("class") == 1) {
            const int32_t bt = item->IntValue("bulletType");
            if (bt != 1 && bt != 2) {
                if (iTools)
                    iTools->ReportFault("TGunController.Update fault - uncknow bulletType " + rtl::IntToStr(bt) +
                                            " of " + item->Name(),
                                        2);
                continue;
            }
            d.Kind = bt == 1 ? 1 : 0;
        } else {
            if (TSlots* inner = item->OwnSlots()) Walk(inner, seen);
            continue;
        }
        TGameObjectParam* reloading = ParamOf(item, "reloading");
        TGameObjectParam* charge = ParamOf(item, "charge");
        const float rmax = reloading ? ValueOf(reloading->Max()) : 0;
        const float rspeed = reloading ? ValueOf(reloading->Speed()) : 0;
        // rmax is 0 also without a reloading parameter, so the pointer is used only where it
        // exists. Cur 3 of Max 4 at Speed 2 gives Reload 0.75 and ReloadTime 2; with no Max the
        // weapon counts as loaded.
        d.Reload = rmax == 0 ? 1.0f : ValueOf(reloading->Cur()) / rmax;
        d.ReloadTime = rspeed == 0 ? 0.0f : rmax / rspeed;
        auto* name = dynamic_cast<TGameObjectStringParam*>(item->Find("shortName"));
        d.Label = name ? name->stringValue() : std::string();
        d.Enabled = item->IntValue("status") == 1;
        // A charge whose Speed is 0 is not counted, and -1 means no counter. 0 is a real count, an
        // empty weapon, and is shown as such.
        d.Count = charge && ValueOf(charge->Speed()) != 0 ? static_cast<int32_t>(ValueOf(charge->Cur())) : -1;
        if (d.Kind <= 1) ShowWeapon(d, d.Kind == 1);
        else ShowItem(d);
    }
}

void TGunController::ShowWeapon(const TSlotData& d, bool rocket)
{
    int32_t& count = rocket ? RocketCount : GunCount;
    if (count >= 5) {
        // Reported every tick this would be a message box a frame.
        bool& now = rocket ? RocketOverflowNow_ : GunOverflowNow_;
        if (!now && !(rocket ? RocketOverflow_ : GunOverflow_))
            ReportError(rocket ? "TGunController.Update fault: Rocket slots overflow!"
                               : "TGunController.Update fault: Gun slots overflow!",
                        "m");
        now = true;
        return;
    }
    TWeaponEntry& e = (rocket ? Rockets : Guns)[static_cast<size_t>(count)];
    e.SlotLink = d.SlotLink;
    e.Reload = d.Reload;
    if (!rocket) e.Preset = d.Preset;
    std::string text = d.Label;
    if (d.Count != -1) text = WideStr2HexString(AnsiToWide("[" + rtl::IntToStr(d.Count) + "] ")) + text;
    Set(e.Button, "TEXT", text);
    Set(e.Button, "VISIBLE", "1");
    // A gun is shown on by its item's status. A rocket is shown on by the panel's own flag, as
    // LaunchRocket enables its item only for the moment of the shot.
    const bool on = rocket ? e.On : d.Enabled;
    if (on) {
        Set(e.Button, "IMAGEALPHA", "100");
        // Out of ammunition the button flashes, and colours and bar keep their last values. A
        // Count of -1 does not come here.
        if (d.Count == 0) {
            Set(e.Button, "FLASH", "1");
        } else {
            Set(e.Button, "FLASH", "0");
            std::string colour = "0";
            if (d.Reload > 0.95f) colour = Colour(WeaponOn, "COLOR");
            else if (rocket) colour = Colour(WeaponOff, "COLOR");
            Set(e.Button, "COLOR", colour);
            TMegaButton* bar = Button(e.Bar);
            const int32_t left = bar ? bar->ImageLeft : 0;
            // The bar shrinks as loading goes on: ImageLeft 80 and Reload 0.75 give width 20. It
            // grows more opaque at the same time, and stays hidden for reload times of 1 or less.
            Set(e.Bar, "WIDTH", rtl::IntToStr(static_cast<int32_t>((1 - d.Reload) * static_cast<float>(left))));
            Set(e.Bar, "ALPHA", d.ReloadTime > 1 ? rtl::IntToStr(static_cast<int32_t>(d.Reload * 100)) : "0");
            Set(e.Button, "FRAMECOLOR", Colour(WeaponOn, "FRAMECOLOR"));
            Set(e.Button, "TEXTCOLOR", Colour(WeaponOn, "TEXTCOLOR"));
        }
    } else {
        Set(e.Button, "TEXTCOLOR", Colour(WeaponOff, "TEXTCOLOR"));
        Set(e.Button, "COLOR", Colour(WeaponOff, "COLOR"));
        Set(e.Button, "FRAMECOLOR", Colour(WeaponOff, "FRAMECOLOR"));
        Set(e.Button, "FLASH", "0");
        Set(e.Bar, "ALPHA", "0");
    }
    ++count;
}

// Shows one item at a time, on the button its Place names; the first found in the walk wins and
// later ones count as overflow.
void TGunController::ShowItem(const TSlotData& d)
{
    if (ShownItem != -1) {
        if (!ItemOverflowNow_ && !ItemOverflow_) ReportError("TGunController.Update fault: Item slots overflow!", "m");
        ItemOverflowNow_ = true;
        return;
    }
    ShownItem = d.Place;
    TItemEntry& e = Items[static_cast<size_t>(d.Place)];
    e.SlotLink = d.SlotLink;
    Set(e.Button, "VISIBLE", "1");
    Set(e.CountLabel, "TEXT", d.Count != -1 ? "[" + rtl::IntToStr(d.Count) + "]" : std::string());
    TGameItem* item = ItemOf(d.SlotLink);
    const bool used = item && item->IntValue("used") == 1;
    Set(e.Button, "FLASH", used ? "1" : "0");
    Set(e.Button, "TICKED", used ? "1" : "0");
}

// Fires an event only when the flag changes, so a repeated call is quiet. The index is not
// checked; callers keep it within the five places.
void TGunController::SetGunActive(int32_t i, bool on)
{
    TWeaponEntry& e = Guns[static_cast<size_t>(i)];
    if (e.On == on) return;
    e.On = on;
    Fire(ItemOf(e.SlotLink), on ? "onEnable" : "onDisable");
}

// Marks the rocket for the panel and fires nothing; its item gets events from LaunchRocket and
// Reset.
void TGunController::SetRocketSelected(int32_t i, bool on)
{
    Rockets[static_cast<size_t>(i)].On = on;
}

void TGunController::SwitchGun(int32_t n)
{
    if (n < 0 || n > 4) {
        ReportError("TGunController.SwitchGun fault: wrong Gun Index - " + rtl::IntToStr(n), "m");
        return;
    }
    if (n >= GunCount) return;
    TGameItem* item = ItemOf(Guns[n].SlotLink);
    SetGunActive(n, !(item && item->IntValue("status") == 1));
    Update();
}

void TGunController::SwitchRocket(int32_t n)
{
    if (n < 0 || n > 4) {
        ReportError("TGunController.SwitchRocket fault: wrong Rocket Index - " + rtl::IntToStr(n), "m");
        return;
    }
    if (n >= RocketCount) return;
    TGameItem* item = ItemOf(Rockets[n].SlotLink);
    SetRocketSelected(n, !(item && item->IntValue("status") == 1));
    Update();
}

void TGunController::SelectGun(int32_t n)
{
    if (n < 0 || n > 4) {
        ReportError("TGunController.SelectGun fault: wrong Gun Index - " + rtl::IntToStr(n), "m");
        return;
    }
    if (n >= GunCount || n == SelectedGun) return;
    // All guns go off before the chosen one goes on; one that was on already gets onDisable and
    // then onEnable.
    for (int32_t i = 0; i < GunCount; ++i) SetGunActive(i, false);
    SelectedGun = n;
    SetGunActive(n, true);
    Update();
    Play("event_weapon_select");
}

void TGunController::SelectRocket(int32_t n)
{
    if (n < 0 || n > 4) {
        ReportError("TGunController.SelectRocket fault: wrong Rocket Index - " + rtl::IntToStr(n), "m");
        return;
    }
    if (n >= RocketCount || n == SelectedRocket) return;
    for (int32_t i = 0; i < RocketCount; ++i) SetRocketSelected(i, false);
    SelectedRocket = n;
    SetRocketSelected(n, true);
    Update();
    Play("event_missile_select");
}

void TGunController::RevolveGun()
{
    if (GunCount > 1) Play("event_weapon_select");
    // From -1 the first call lands on place 0, and after the last place it wraps; with three guns,
    // 2 becomes 0.
    if (++SelectedGun >= GunCount) SelectedGun = 0;
    // One pass, so a gun that stays on gets no events.
    for (int32_t i = 0; i < GunCount; ++i) SetGunActive(i, i == SelectedGun);
    Update();
}

void TGunController::RevolveRocket()
{
    if (RocketCount > 1) Play("event_missile_select");
    if (++SelectedRocket >= RocketCount) SelectedRocket = 0;
    for (int32_t i = 0; i < RocketCount; ++i) SetRocketSelected(i, i == SelectedRocket);
    Update();
}

void TGunController::PresetGuns(int32_t n)
{
    // Nothing fills a gun's preset number yet: every gun stays in preset 0,
    // so PRESET 0 switches every gun on and any other number switches all off.
    for (int32_t i = 0; i < GunCount; ++i) SetGunActive(i, Guns[i].Preset == n);
    Update();
}

void TGunController::ShootOn()
{
    if (!InFlight()) return;
    // Remembered so that LaunchRocket can take up the gunfire again.
    Shooting = true;
    FirePlayer("onStartShooting");
}

// Not bound to InFlight: letting go of the trigger ends the fire even in a pause.
void TGunController::ShootOff()
{
    FirePlayer("onEndShooting");
    Shooting = false;
}

// A rocket leaves through the same onStartShooting as the guns. So the guns are silenced, the
// rocket is enabled for that one event and disabled, and then the guns come back.
void TGunController::LaunchRocket()
{
    if (!InFlight() || RocketCount == 0) return;
    FirePlayer("onEndShooting");
    // Fired directly, not through SetGunActive, so On still tells the loop below which guns to
    // enable again.
    for (int32_t i = 0; i < GunCount; ++i) Fire(ItemOf(Guns[i].SlotLink), "onDisable");
    if (SelectedRocket >= 0 && SelectedRocket < RocketCount) {
        TGameItem* rocket = ItemOf(Rockets[SelectedRocket].SlotLink);
        Fire(rocket, "onEnable");
        FirePlayer("onStartShooting");
        Fire(rocket, "onDisable");
    }
    for (int32_t i = 0; i < GunCount; ++i)
        if (Guns[i].On) Fire(ItemOf(Guns[i].SlotLink), "onEnable");
    FirePlayer(Shooting ? "onStartShooting" : "onEndShooting");
}

void TGunController::UseItem(int32_t k)
{
    if (k == 1) {
        ReportError("TGunController.UseItem fault: second slot not supported", "mhl");
        return;
    }
    if (k != 0 || ShownItem < 0) return;
    TGameItem* item = ItemOf(Items[static_cast<size_t>(ShownItem)].SlotLink);
    if (!item) return;
    if (item->IntValue("used") != 1) {
        Fire(item, "onStartUse");
        Play("event_packet_use");
    } else {
        Fire(item, "onEndUse");
    }
}

void TGunController::Reset()
{
    // First, so that counts and slot links fit the ship's present slots before events go out.
    Update();
    // Cleared so that the SelectRocket(0) and SelectGun(0) at the end are not skipped as repeats.
    SelectedRocket = SelectedGun = -1;
    for (int32_t i = 0; i < GunCount; ++i) {
        Fire(ItemOf(Guns[i].SlotLink), "onDisable");
        Guns[i].On = false;
    }
    for (int32_t i = 0; i < RocketCount; ++i) {
        Fire(ItemOf(Rockets[i].SlotLink), "onDisable");
        Rockets[i].On = false;
    }
    SelectRocket(0);
    SelectGun(0);
}
