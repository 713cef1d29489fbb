#pragma once
// The remaining HUD widgets of the flight screen.
// - TCommandPanel: the five wingman orders, each a label and a recharge
//   bar, shown from the player's follower commands every flight tick;
// - TMovingNode: the rocket-lock pointer that flies from the screen centre
//   to an enemy marker and locks the player ship's rockets on its object;
// - four label counters: the player's kills, an object's attackers, its
//   range, one of its parameters.
// Controls, markers and parameters are held by handle, so a deleted one
// reads as none.
#include <array>
#include <cstdint>
#include <string>

#include "interface/IE_LabelNode.h"

class TObjectNode;

class TCommandPanel : public TImageNode {
public:
    static constexpr int32_t OrderCount = 5;
    // The player's follower orders, in panel order.
    static const std::array<const char*, OrderCount> Orders;

    TCommandPanel() = default;
    const char* ClassName() const override { return "TCommandPanel"; }

    bool SetProperty(const std::string& key, const std::string& value) override;
    // From the desktop's Upload: "Command_" + order and "Command_" + order +
    // "_bar" among the panel's descendants (a missing one is skipped).
    void Bind();
    // From the desktop in flight: a ready order's bar at width 0 in the
    // enabled colour, a recharging one's bar growing in the disabled colour.
    void Tick(int32_t dt);

    struct TOrder {
        uint32_t Label = 0, Bar = 0;  // handles; 0 when missing
    };
    std::array<TOrder, OrderCount> Buttons{};
    int32_t BarMaxWidth = 0;
    uint32_t BarColor = 0;  // stored only
    uint32_t TextEnableColor = 0, TextDisableColor = 0;
    int32_t Ticks = 0;      // flight ticks so far

protected:
    ~TCommandPanel() override = default;
};

class TMovingNode : public TMegaButton {
public:
    static constexpr float CentreX = 511, CentreY = 383;

    TMovingNode();
    const char* ClassName() const override { return "TMovingNode"; }

    bool SetProperty(const std::string& key, const std::string& value) override;
    // Toward the tracked marker (or back to the centre): locks the rockets
    // and hides within MINDIST; nothing without a player ship.
    void NodeTick(int32_t dt) override;

    // Tracks the marker (nullptr: none); launched from near the target when
    // the pointer stands at the centre.
    void SetTarget(TObjectNode* marker);
    // A mouse move in flight: the next tick backs off.
    void ClearSettled() { Settled = false; }
    TObjectNode* GetTarget() const;

    bool Settled = true;
    int32_t ApproachDist = 511;  // interface units
    float PosX = CentreX, PosY = CentreY, PosZ = 0;
    float Speed = 10;            // interface units a second
    int32_t MinDist = 1;

protected:
    ~TMovingNode() override = default;

private:
    void TargetPoint(float& x, float& y) const;
    uint32_t MarkerId_ = 0;  // the tracked marker's handle
};

// TEXT: the last three digits of the player's kills ("007").
class TFragCounterNode : public TLabelNode {
public:
    TFragCounterNode();
    const char* ClassName() const override { return "TFragCounterNode"; }
    void NodeTick(int32_t dt) override;

protected:
    ~TFragCounterNode() override = default;
};

// TEXT: how many attackers the bound object has, empty for none.
class TTargetedCounterNode : public TLabelNode {
public:
    TTargetedCounterNode();
    const char* ClassName() const override { return "TTargetedCounterNode"; }
    void NodeTick(int32_t dt) override;

protected:
    ~TTargetedCounterNode() override = default;
};

// TEXT: the bound object's hull-to-hull range to the player's ship.
class TDistanceNode : public TLabelNode {
public:
    TDistanceNode();
    const char* ClassName() const override { return "TDistanceNode"; }
    void NodeTick(int32_t dt) override;

protected:
    ~TDistanceNode() override = default;
};

// TEXT: one parameter of the bound object, as a number or a percentage of
// its maximum.
class TGamePropertyNode : public TLabelNode {
public:
    enum : uint8_t { DIGIT = 0, PERCENT = 1 };

    TGamePropertyNode();
    const char* ClassName() const override { return "TGamePropertyNode"; }
    bool SetProperty(const std::string& key, const std::string& value) override;
    void NodeTick(int32_t dt) override;

    uint8_t VisualMode = DIGIT;
    std::string ParamId;

protected:
    ~TGamePropertyNode() override = default;

private:
    void Resolve();
    uint32_t ParamHandle_ = 0;  // the resolved parameter's handle
};

// The counters into the class registry.
void RegisterCounterNodeClasses();
