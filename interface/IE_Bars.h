#pragma once
// Small HUD widgets that show one quantity of one object.
// - TActiveHelperBar: a two-part bar (its descendants "Bar_1" and "Bar_2")
//   laid out left to right by a value 0..1, coloured by three levels;
// - TAHObjParamBar: the value of one parameter of a game object;
// - TAHObjComplexParamBar: a ship's overall condition, blinking its panel
//   when it falls;
// - TAHSpeed and TAHRange: an object's speed and its hull-to-hull range to
//   the player's ship, as text.
// Objects come by handle and are looked up in the handle table; the parts
// and the second object are held by handle, so a deleted one reads as none.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "interface/IE_LabelNode.h"

class TBaseGameObject;
class TBaseGameSceneObject;
class TGameObjectParam;

// The bars' and read-outs' own fault wording: runs body and turns what it
// throws into cls + ".SetProperty fault: property - " key ", value - " value,
// shown only.
bool GuardShortFault(const char* cls, const std::string& key, const std::string& value,
                     const std::function<bool()>& body);

class TActiveHelperBar : public TMegaButton {
public:
    enum : uint8_t { LEFTRIGHT = 0, RIGHTLEFT = 1, UPDOWN = 2, DOWNUP = 3 };

    TActiveHelperBar() = default;
    const char* ClassName() const override { return "TActiveHelperBar"; }

    void Assign(TSimpleNode* target) override;
    bool SetProperty(const std::string& key, const std::string& value) override;
    // Finds the parts on the first tick, updates the value, lays the parts
    // out; the inherited tick does not run (bars neither fade nor blink).
    void NodeTick(int32_t dt) override;
    // The value from what the bar shows; nothing in the base.
    virtual void UpdateValue() {}

    // "100" above half, "50" above a quarter, "25" else: 0, 1, 2.
    static int32_t Level(float v);

    uint8_t Direction = LEFTRIGHT;  // stored and copied; drawn left to right
    float BarValue = 0;             // 0..1
    std::array<uint32_t, 3> Colors1{};  // ARGB of Bar_1 at the levels 100, 50, 25
    std::array<uint32_t, 3> Colors2{};  // the same of Bar_2

protected:
    ~TActiveHelperBar() override = default;

private:
    void Layout();
    bool Found_ = false;
    uint32_t Bar1Id_ = 0, Bar2Id_ = 0;
};

class TAHObjParamBar : public TActiveHelperBar {
public:
    TAHObjParamBar() = default;
    const char* ClassName() const override { return "TAHObjParamBar"; }

    void Assign(TSimpleNode* target) override;
    bool SetProperty(const std::string& key, const std::string& value) override;
    // cur / max of the bound parameter (0 at a maximum of 0).
    void UpdateValue() override;

    std::string ParamId;
    std::string PendingHandle;  // until bound

protected:
    ~TAHObjParamBar() override = default;

private:
    void TryBind();
};

class TAHObjComplexParamBar : public TActiveHelperBar {
public:
    TAHObjComplexParamBar() = default;
    const char* ClassName() const override { return "TAHObjComplexParamBar"; }

    // OBJPOINTER: a live game object only.
    bool SetProperty(const std::string& key, const std::string& value) override;
    // Shield, armour and durability together; a fall blinks the third
    // child of the bar's parent.
    void UpdateValue() override;

    float PrevValue = -1;
    bool Low = true;

protected:
    ~TAHObjComplexParamBar() override = default;
};

// The live game object of a handle text (read with the context text
// context); nullptr for an unknown, freed, deleted or other object.
TBaseGameSceneObject* LiveSceneObject(const std::string& handle, const std::string& context);

class TAHSpeed : public TMegaButton {
public:
    TAHSpeed() = default;
    const char* ClassName() const override { return "TAHSpeed"; }

    bool SetProperty(const std::string& key, const std::string& value) override;
    // The inherited tick, then the speed of the object's flight unit.
    void NodeTick(int32_t dt) override;

protected:
    ~TAHSpeed() override = default;
};

class TAHRange : public TMegaButton {
public:
    TAHRange() = default;
    const char* ClassName() const override { return "TAHRange"; }

    bool SetProperty(const std::string& key, const std::string& value) override;
    // The inherited tick, then the hull-to-hull range to the player's ship
    // (nothing without one).
    void NodeTick(int32_t dt) override;
    TBaseGameSceneObject* SecondObject() const;

protected:
    ~TAHRange() override = default;

private:
    uint32_t SecondId_ = 0;  // kept only; the range is always to the player's ship
};

// The player's ship's body; nullptr without a player, a ship or a body.
class TBaseRenderUnit;
TBaseRenderUnit* PlayerShipUnit();
// The text of max(0, hull-to-hull range) from object to the player's ship;
// false when either has no body.
bool RangeToPlayerText(TBaseGameSceneObject* object, std::string& text);
// Sets the label's text only when it changes (a new text is laid out again).
void SetTextIfChanged(TLabelNode& node, const std::string& text);
