#pragma once
// The two HUD panels that show the surroundings as small icons.
// - TRadarNode: one tracked object on the radar, placed by its direction
//   from the player's camera, in its front or back look, with its own
//   picture while it is the player's selected target, hidden beyond its
//   range;
// - TRadar ("Radar", bound by the desktop): makes the radar nodes;
// - TMapNode: one object on the tactical map, placed by its world position
//   through the map's transform each tick unless static;
// - TMap ("Map"): makes map icons, holds the transform of the current
//   location's minimap and the picture control "TacticMap".
#include <cstdint>
#include <string>

#include "interface/IE_LabelNode.h"
#include "render/RE_Math.h"

class TBaseGameObject;
class TBaseRenderUnit;

// What every radar node of one tick measures from: the player's ship body,
// its camera's view matrix and the selected object's name.
struct TRadarFrame {
    uint32_t ShipId = 0;                 // handle id of the ship's body; 0 without one
    TBaseRenderUnit* Ship = nullptr;     // valid while ShipId still names it
    TD3DXMatrix View = IdentityMatrix;
    bool HasSelected = false;
    std::string SelectedName;
    // The frame of now.
    void Update();
    // The ship's body, or nullptr once it has gone since the update.
    TBaseRenderUnit* LiveShip() const;
};

class TRadarNode : public TMegaButton {
public:
    static constexpr uint32_t DefaultBackColor = 0x50FFFFFF;  // white, alpha 80 of 255

    TRadarNode() = default;
    const char* ClassName() const override { return "TRadarNode"; }

    void Assign(TSimpleNode* target) override;
    bool SetProperty(const std::string& key, const std::string& value) override;
    // The inherited tick, then, with a bound object and a player ship, the
    // range test and the placing.
    void NodeTick(int32_t dt) override;

    // The look and place for an object whose position in the camera's frame
    // (x right, y up, z ahead) at distance d has x / d = dx and y / d = dy,
    // ahead of the camera or behind it, inside a panel of w x h.
    void Place(float dx, float dy, bool front, int32_t w, int32_t h);

    int32_t VisibleRange = 50000;  // hull to hull, shown below it
    std::string SelectedImage;      // while its object is the player's selected one
    std::string Image;              // otherwise
    uint32_t BackColor = DefaultBackColor;  // ARGB while behind the camera
    uint32_t FrontColor = 0xFFFFFFFF;       // ARGB while in front (IMAGECOLOR)
    int32_t BackImageSize = 7;
    int32_t ImageSize = 15;

protected:
    ~TRadarNode() override = default;
};

class TRadar : public TImageNode {
public:
    TRadar() = default;
    const char* ClassName() const override { return "TRadar"; }

    // A node of className copied from the pattern control, appended, bound
    // to the object and named "RadarMarker_" + its name (+ "_cp" for a ship
    // waypoint). No object is a fault that ends the program.
    TSimpleNode* AddMarker(const std::string& pattern, TBaseGameObject* object, const std::string& className,
                           bool shipWaypoint = false);
    // The inherited tick, then the frame its nodes tick against: the
    // player, the ship and the camera are looked up once a tick, not once
    // a node.
    void NodeTick(int32_t dt) override;
    const TRadarFrame& Frame() const { return Frame_; }

protected:
    ~TRadar() override = default;

private:
    TRadarFrame Frame_;
};

class TMap;

class TMapNode : public TMegaButton {
public:
    TMapNode() = default;
    const char* ClassName() const override { return "TMapNode"; }

    void Assign(TSimpleNode* target) override;
    bool SetProperty(const std::string& key, const std::string& value) override;
    bool GetProperty(const std::string& key, std::string& value) override;
    // The inherited tick, then the place unless static.
    void NodeTick(int32_t dt) override;
    // LEFT and TOP from the bound object's world position through the map
    // it lies in; nothing without either.
    void PlaceOnMap();

    bool Static = false;

protected:
    ~TMapNode() override = default;
};

class TMap : public TImageNode {
public:
    TMap() = default;
    const char* ClassName() const override { return "TMap"; }

    // A TMapNode from the pattern at the front of the children, bound to the
    // object, named name, showing the object's "list_icon" ("???" without
    // one); a static one is placed at once. No object ends the program.
    TMapNode* AddObjectMarker(const std::string& name, const std::string& pattern, TBaseGameObject* object);
    // A TMegaButton from the pattern, appended, at (x, y).
    TSimpleNode* AddStaticMarker(const std::string& name, const std::string& pattern, int32_t x, int32_t y);
    // The picture control (when bound) shows picture; origin, angle in
    // degrees and scale (map units a world unit) for ToMap.
    void SetMinimap(const std::string& picture, int32_t ox, int32_t oy, float degrees, float scale);
    // The picture control: the desktop's "TacticMap", when it has one.
    void BindTacticMap();
    TSimpleNode* TacticMap() const;
    // World x and y (z is not used) to map x and y.
    void ToMap(float worldX, float worldY, int32_t& mapX, int32_t& mapY) const;

    int32_t OriginX = 90, OriginY = 0;
    float Angle = 0;  // radians
    float Cos = 1, Sin = 0;
    float Scale = 0.0014285714f;

protected:
    ~TMap() override = default;

private:
    uint32_t TacticMapId_ = 0;  // handle id: a deleted control reads as none
};

// The four classes into the class registry.
void RegisterRadarClasses();
