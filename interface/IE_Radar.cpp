#include "interface/IE_Radar.h"

#include <algorithm>
#include <cmath>

#include "core/Errors.h"
#include "core/eClassManager.h"
#include "game/ge_BGU.h"
#include "game/ge_env.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"
#include "game/ge_player.h"
#include "interface/IE_Start.h"
#include "interface/IE_desktop.h"
#include "interface/IE_iTools.h"
#include "platform/rtl.h"
#include "render/RE_BaseRenderUnit.h"

namespace {

constexpr size_t RadarPrefixLength = 12;  // "RadarMarker_"

void Fault(const std::string& text)
{
    if (iTools) iTools->ReportFault(text, 2);
    else ReportError(text, "mh");
}

TBaseRenderUnit* BodyOf(TEngineObject* object)
{
    auto* scene = dynamic_cast<TBaseGameSceneObject*>(object);
    return scene ? scene->GetBRU() : nullptr;
}

// Whole units toward zero, kept within range: a far object at a large
// scale must not overflow the conversion (NaN gives 0).
int32_t TruncToInt(float v)
{
    if (!(v == v)) return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483520.0f, 2147483520.0f));
}

}  // namespace

// --- TRadarNode ------------------------------------------------------------------

void TRadarNode::Assign(TSimpleNode* target)
{
    TMegaButton::Assign(target);
    auto* t = dynamic_cast<TRadarNode*>(target);
    if (!t) return;
    t->VisibleRange = VisibleRange;
    t->SelectedImage = SelectedImage;
    t->Image = Image;
    t->BackColor = BackColor;
    t->FrontColor = FrontColor;
    t->BackImageSize = BackImageSize;
    t->ImageSize = ImageSize;
}

bool TRadarNode::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardSetProperty("TRadarNode", *this, k, value, [&] {
        if (k == "VISIBLERANGE") VisibleRange = PropInt(value);
        else if (k == "SELECTEDIMAGE") SelectedImage = value;
        else if (k == "BACKCOLOR") BackColor = ColorFromText(value);
        else if (k == "BACKIMAGESIZE") BackImageSize = PropInt(value);
        else if (k == "IMAGESIZE") ImageSize = PropInt(value);
        else if (k == "IMAGE") {
            // Kept for the tick and shown at once.
            Image = value;
            return TMegaButton::SetProperty(k, value);
        } else if (k == "IMAGECOLOR") {
            FrontColor = ColorFromText(value);
            return TMegaButton::SetProperty(k, value);
        } else
            return TMegaButton::SetProperty(k, value);
        return true;
    });
}

void TRadarNode::Place(float dx, float dy, bool front, int32_t w, int32_t h)
{
    const uint32_t color = front ? FrontColor : BackColor;
    const int32_t size = front ? ImageSize : BackImageSize;
    if (color != ImageColor || color != BaseImageColor) {
        SetImageColor(color);
        BaseImageColor = color;
    }
    SetImageHeight(size);
    SetImageWidth(size);
    SetImageTop(-(size / 2));
    SetImageLeft(-(size / 2));
    // The camera's projection is mirrored (its aspect is negative): the
    // view's +x is drawn on the left of the screen, so the radar puts it left
    // too, and an object the player sees on the right shows right of the
    // centre; up is up.
    const float halfW = static_cast<float>(w) / 2.0f, halfH = static_cast<float>(h) / 2.0f;
    const float X = halfW - halfW * dx;
    const float Y = halfH - halfH * dy;
    const int32_t x = TruncToInt(X), y = TruncToInt(Y);
    if (x - Width / 2 != Left || y - Height / 2 != Top) CenterAt(x, y);
}

void TRadarNode::NodeTick(int32_t dt)
{
    TMegaButton::NodeTick(dt);
    if (!BoundObject()) return;
    TBaseRenderUnit* body = BodyOf(BoundObject());
    auto* radar = dynamic_cast<TRadar*>(Parent.Get());
    TRadarFrame own;
    if (!radar) own.Update();
    const TRadarFrame& frame = radar ? radar->Frame() : own;
    // Without a player ship there is nothing to measure from (the range
    // would be reported as a fault every tick); an object without a body
    // has no place either.
    TBaseRenderUnit* ship = frame.LiveShip();
    if (!ship || !body) return;
    const bool visible = std::max(0, GetHexRange(body, ship)) < VisibleRange;
    if (visible != Visible) SetVisible(visible);
    if (!visible) return;

    const bool isSelected = frame.HasSelected && Name.size() >= RadarPrefixLength &&
                            Name.compare(RadarPrefixLength, std::string::npos, frame.SelectedName) == 0;
    SetImage(isSelected ? SelectedImage : Image);

    float cosAz = 0, sinAz = 0, distance = 0, sinElev = 0, elev = 0;
    body->GetSphericalCoords(frame.View, cosAz, sinAz, distance, sinElev, nullptr, &elev);
    // x / d and y / d of the position in the camera's frame; ahead while z
    // is not negative (the camera's own axis counts as ahead).
    const float dx = std::cos(elev) * sinAz;
    const float dy = sinElev;
    const bool front = cosAz >= 0;
    int32_t w = 0, h = 0;
    if (const TRectNode* panel = Parent ? Parent->AsRect() : nullptr) {
        w = panel->Width;
        h = panel->Height;
    }
    Place(dx, dy, front, w, h);
}

// --- TRadarFrame -----------------------------------------------------------------

void TRadarFrame::Update()
{
    TPlayer* player = GamePlayer();
    Ship = player ? BodyOf(player->getShip()) : nullptr;
    ShipId = Ship ? Ship->Handle() : 0;
    View = IdentityMatrix;
    if (Ship) Ship->GetViewMatrix(View);
    TBaseGameObject* selected = player ? player->getSelected() : nullptr;
    HasSelected = selected != nullptr;
    SelectedName = selected ? selected->Name() : std::string();
}

TBaseRenderUnit* TRadarFrame::LiveShip() const
{
    // Looked up again: a node's handler may have let the ship go since.
    return ShipId && FindObjectByHandle(ShipId) == Ship && !Ship->InDestroyList() ? Ship : nullptr;
}

// --- TRadar ----------------------------------------------------------------------

TSimpleNode* TRadar::AddMarker(const std::string& pattern, TBaseGameObject* object, const std::string& className,
                               bool shipWaypoint)
{
    if (!object) {
        Fault("TRadar.AddMarker fault: _object=nil");
        return nullptr;
    }
    TSimpleNode* node = CreateChild(className, pattern, false);
    if (!node) return nullptr;
    if (auto* bound = dynamic_cast<TObjectNode*>(node)) bound->BindObject(object);
    node->Name = "RadarMarker_" + object->Name() + (shipWaypoint ? "_cp" : "");
    return node;
}

void TRadar::NodeTick(int32_t dt)
{
    TImageNode::NodeTick(dt);
    Frame_.Update();
}

// --- TMapNode --------------------------------------------------------------------

void TMapNode::Assign(TSimpleNode* target)
{
    TMegaButton::Assign(target);
    if (auto* t = dynamic_cast<TMapNode*>(target)) t->Static = Static;
}

bool TMapNode::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardSetProperty("TMapNode", *this, k, value, [&] {
        if (k == "STATIC") Static = value == "1";
        else return TMegaButton::SetProperty(k, value);
        return true;
    });
}

bool TMapNode::GetProperty(const std::string& key, std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardGetProperty("TMapNode", *this, k, value, [&] {
        if (k == "STATIC") value = BoolToText(Static);
        else return TMegaButton::GetProperty(k, value);
        return true;
    });
}

void TMapNode::PlaceOnMap()
{
    TBaseRenderUnit* body = BodyOf(BoundObject());
    if (!body) return;
    const TMap* map = dynamic_cast<const TMap*>(Parent.Get());
    if (!map && DeskTop) map = DeskTop->Map();
    if (!map) return;
    TD3DXVector3 p;
    body->GetPosition(p);
    int32_t x = 0, y = 0;
    map->ToMap(p.x, p.y, x, y);
    SetLeft(x);
    // Map y grows upward, the screen's downward.
    SetTop(-y);
}

void TMapNode::NodeTick(int32_t dt)
{
    TMegaButton::NodeTick(dt);
    if (!Static) PlaceOnMap();
}

// --- TMap ------------------------------------------------------------------------

TMapNode* TMap::AddObjectMarker(const std::string& name, const std::string& pattern, TBaseGameObject* object)
{
    if (!object) {
        Fault("TMap.AddMarker fault: _object=nil");
        return nullptr;
    }
    auto* node = dynamic_cast<TMapNode*>(CreateChild("TMapNode", pattern, true));
    if (!node) return nullptr;
    node->BindObject(object);
    node->Name = name;
    auto* icon = dynamic_cast<TGameObjectStringParam*>(object->Find("list_icon"));
    node->SetImage(icon ? icon->GetValue() : "???");
    if (node->Static) node->PlaceOnMap();
    return node;
}

TSimpleNode* TMap::AddStaticMarker(const std::string& name, const std::string& pattern, int32_t x, int32_t y)
{
    auto* node = dynamic_cast<TRectNode*>(CreateChild("TMegaButton", pattern, false));
    if (!node) return nullptr;
    node->Name = name;
    node->SetLeft(x);
    node->SetTop(y);
    return node;
}

void TMap::SetMinimap(const std::string& picture, int32_t ox, int32_t oy, float degrees, float scale)
{
    if (TSimpleNode* tactic = TacticMap()) tactic->SetProperty("IMAGE", picture);
    OriginX = ox;
    OriginY = oy;
    Angle = degrees * 3.14159265358979f / 180.0f;
    Cos = std::cos(Angle);
    Sin = std::sin(Angle);
    Scale = scale;
}

void TMap::BindTacticMap()
{
    // Without the control the map has no picture: SetMinimap only moves the
    // transform then.
    bool notFound = false;
    TSimpleNode* node = DeskTop ? DeskTop->GetChild(notFound, "TacticMap", false) : nullptr;
    TacticMapId_ = node ? node->Handle() : 0;
}

TSimpleNode* TMap::TacticMap() const
{
    return LiveNodeById<TSimpleNode>(TacticMapId_);
}

void TMap::ToMap(float worldX, float worldY, int32_t& mapX, int32_t& mapY) const
{
    // Single precision step by step, as the transform is kept: at a scale of
    // 1/100 a world 100 must come out as one whole map unit.
    const float x = worldX + static_cast<float>(OriginX);
    const float y = worldY + static_cast<float>(OriginY);
    const float xc = x * Cos;
    const float ys = y * Sin;
    const float u = xc + ys;
    const float su = u * Scale;
    const float xs = -x * Sin;
    const float yc = Cos * y;
    const float v = xs + yc;
    const float sv = v * Scale;
    mapX = TruncToInt(su);
    mapY = TruncToInt(sv);
}

void RegisterRadarClasses()
{
    RegisterClassAs<TRadarNode>("TRadarNode");
    RegisterClassAs<TRadar>("TRadar");
    RegisterClassAs<TMapNode>("TMapNode");
    RegisterClassAs<TMap>("TMap");
}
