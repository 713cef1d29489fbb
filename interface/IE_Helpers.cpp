/*
 * Keeps the HUD's markers on the game objects they follow and lets the player pick a target
 * through them. TAHLayer creates a marker and binds its object; from then on the marker's NodeTick
 * projects the object, moves the marker and chooses a state, and each state but the hidden one
 * shows one of four child parts. Derived markers run the base tick and then fade, resize or hide.
 * The selection commands read the Distance, State and position the last tick left, and set the
 * player's fly target; the markers follow the player's selection at their next tick.
 */
#include "interface/IE_Helpers.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/CoreServices.h"
#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/eClassManager.h"
#include "game/ai_anchors.h"
#include "game/ge_BGU.h"
#include "game/ge_ai.h"
#include "game/ge_env.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"
#include "game/ge_player.h"
#include "interface/IE_Bars.h"
#include "interface/IE_Counters.h"
#include "interface/IE_Cursor.h"
#include "interface/IE_Radar.h"
#include "interface/IE_Start.h"
#include "interface/IE_StatusEngine.h"
#include "interface/IE_desktop.h"
#include "interface/IE_iTools.h"
#include "physics/PE_BaseAIUnit.h"
#include "platform/rtl.h"
#include "render/RE_BaseRenderUnit.h"

namespace {

constexpr float Pi = 3.14159265358979f;

TBaseRenderUnit* BodyOf(TEngineObject* object)
{
    auto* scene = dynamic_cast<TBaseGameSceneObject*>(object);
    return scene ? scene->GetBRU() : nullptr;
}

int32_t Round(float v)
{
    // NaN would not compare and a cast out of range is undefined, so both are caught first.
    // 2147483520 is the largest float below 2^31.
    if (!(v == v)) return 0;
    return static_cast<int32_t>(std::clamp(std::round(v), -2147483520.0f, 2147483520.0f));
}

int32_t Trunc(double v)
{
    if (!(v == v)) return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483520.0, 2147483520.0));
}

// The AI model's current enemy of a game object, nullptr without one.
TBaseGameObject* CurrentEnemy(TBaseGameObject* o)
{
    auto* ai = o ? dynamic_cast<TGameObjectBaseAIModel*>(o->Find("ai")) : nullptr;
    TGameObjectFreeLink* link = ai ? ai->Link("curEnemy") : nullptr;
    return link ? dynamic_cast<TBaseGameObject*>(link->GetValue()) : nullptr;
}

int32_t IntChildValue(TBaseGameObject* o, const char* name)
{
    auto* p = o ? dynamic_cast<TGameObjectIntParam*>(o->Find(name)) : nullptr;
    return p ? p->GetValue() : 0;
}

void RunLua(const std::string& text)
{
    if (LuaMachine) LuaMachine->RunCommand(text);
}

}  // namespace

// --- TAHSelector -----------------------------------------------------------------

void TAHSelector::Assign(TSimpleNode* target)
{
    TMegaButton::Assign(target);
    auto* t = dynamic_cast<TAHSelector*>(target);
    if (!t) return;
    t->Marked = Marked;
    t->FlashTimer = FlashTimer;
}

// Own keys are handled here and any other goes on to TMegaButton; derived markers put their keys
// in front in the same way.
bool TAHSelector::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardShortFault("TAHSelector", k, value, [&] {
        if (k == "HELPEROFF") {
            if (value == "1") Release();
        } else if (k == "MARKED") {
            SetMarked(value == "1");
        } else if (k == "COLOR") {
            const uint32_t c = ColorFromText(value);
            SetImageColor(c);
            BaseImageColor = c;
            for (uint8_t i = 0; i < 4; ++i)
                if (TMegaButton* p = Part(static_cast<TPart>(i))) {
                    p->SetImageColor(c);
                    p->BaseImageColor = c;
                }
        } else if (k == "FLASHTIMER") {
            // Marks at once; NodeTick counts the timer down by dt and unmarks at 0. A value of 0
            // or no number leaves the mark standing, as only a timer above 0 is counted.
            SetMarked(true);
            FlashTimer = rtl::ParseInt(value).value_or(0);
        } else {
            return TMegaButton::SetProperty(k, value);
        }
        return true;
    });
}

// Finds the four parts by name. The order of Names has to be that of TPart, because Part uses the
// enum as the index.
void TAHSelector::BindParts()
{
    static const char* const Names[4] = {"HelperFrame", "ActiveFrame", "HelperPointer", "ActivePointer"};
    for (size_t i = 0; i < 4; ++i) {
        TMegaButton* p = Descendant(Names[i]);
        Parts_[i] = p ? p->Handle() : 0;
    }
    // Set before SetState, which asks Part for the parts and would otherwise come back here
    // without end.
    PartsBound_ = true;
    // The parts as the state has them: a new marker starts hidden, where the
    // pattern's parts would all show at once.
    const uint8_t state = State;
    // A value unlike the kept state, so that SetState does its work instead of returning early.
    State = 0xFF;
    SetState(state);
}

TMegaButton* TAHSelector::Descendant(const std::string& name)
{
    for (TSimpleNode* child : Children) {
        if (!child) continue;
        int32_t status = 0;
        if (auto* hit = dynamic_cast<TMegaButton*>(child->ChildByName(status, name, false))) return hit;
    }
    return nullptr;
}

// Binds on first use. The result may be nullptr, as a pattern need not have all four parts.
TMegaButton* TAHSelector::Part(TPart part)
{
    if (!PartsBound_) BindParts();
    return LiveNodeById<TMegaButton>(Parts_[part]);
}

TBaseGameObject* TAHSelector::Object() const
{
    return dynamic_cast<TBaseGameObject*>(BoundObject());
}

// Shows the part that goes with the state and hides the others. The hooks run before the parts
// change, so a derived marker can prepare the frame first.
void TAHSelector::SetState(uint8_t state)
{
    // NodeTick calls this every tick: without the return the active frame would begin its fade
    // again each time.
    if (state == State) return;
    State = state;
    if (state == ST_FRAME || state == ST_ACTIVEFRAME) OnShowFrame();
    if (state == ST_POINTER || state == ST_ACTIVEPOINTER) OnShowPointer();
    if (TMegaButton* p = Part(HELPERFRAME)) p->SetVisible(state == ST_FRAME);
    if (TMegaButton* p = Part(HELPERPOINTER)) p->SetVisible(state == ST_POINTER);
    if (TMegaButton* p = Part(ACTIVEPOINTER)) p->SetVisible(state == ST_ACTIVEPOINTER);
    if (TMegaButton* p = Part(ACTIVEFRAME)) {
        if (state == ST_ACTIVEFRAME) {
            p->FadeIn();
            p->Ticked = true;
        } else {
            p->SetVisible(false);
            p->Ticked = Marked;
        }
    }
}

void TAHSelector::SetMarked(bool marked)
{
    if (!PartsBound_) BindParts();
    if (marked == Marked) return;
    Marked = marked;
    for (uint8_t i = 0; i < 4; ++i)
        if (TMegaButton* p = Part(static_cast<TPart>(i))) p->SetFlash(marked);
    if (TMegaButton* p = Part(HELPERPOINTER)) p->Ticked = marked;
    if (TMegaButton* p = Part(ACTIVEFRAME)) p->Ticked = marked || State == ST_ACTIVEFRAME;
}

// Half the width of the pointer that fits the state, 41 giving 20; without a pointer the margin is
// 0.
void TAHSelector::MarginFromPointer()
{
    TMegaButton* pointer = Part(State == ST_ACTIVEFRAME || State == ST_ACTIVEPOINTER ? ACTIVEPOINTER : HELPERPOINTER);
    Margin = pointer ? pointer->Width / 2 : 0;
}

// The order matters: timer, selection, distance, place and then the state, which depends on both
// the selection and the place. An invisible marker does none of it, so its timer stands still too.
void TAHSelector::NodeTick(int32_t dt)
{
    if (!Visible) return;
    TBaseGameObject* object = Object();
    if (!object) {
        Enabled = true;
        return;
    }
    if (FlashTimer > 0) {
        FlashTimer -= dt;
        if (FlashTimer <= 0) {
            FlashTimer = 0;
            SetMarked(false);
        }
    }
    TPlayer* player = GamePlayer();
    TBaseRenderUnit* ship = player ? BodyOf(player->getShip()) : nullptr;
    TBaseRenderUnit* body = BodyOf(object);
    // Without the player's ship (lost in the fight) or the object's body
    // (not loaded yet) there is nothing to place by: hidden for this tick,
    // where ending the program would end the game at the ship's death.
    if (!ship || !body) {
        SetState(ST_HIDDEN);
        return;
    }
    TBaseGameObject* selected = player->getSelected();
    // Compared by name, so the marker has to carry its object's name. A ship's waypoint, named
    // with "_cp" added, does not light up with its ship.
    const bool nowSelected = selected && selected->Name() == Name;
    if (nowSelected != Selected) {
        Selected = nowSelected;
        if (Selected) OnSelect();
        else OnDeselect();
    }
    Distance = std::max(0, GetHexRange(body, ship));
    ScreenRadius = Round(body->GetScreenSize() * 0.5f);
    if (ScreenRadius == 0) ScreenRadius = 100;
    TD3DXVector3 pos;
    body->GetScreenPos(pos);
    const float sx = ScreenScaleX != 0 ? ScreenScaleX : 1.0f, sy = ScreenScaleY != 0 ? ScreenScaleY : 1.0f;
    // Measured from the screen's centre in layout units. 64 bits, because the products with 511
    // below can pass 2^31: an X of 5000000 is enough.
    int64_t X = Round(pos.x / sx) - CentreX;
    int64_t Y = Round(pos.y / sy) - CentreY;
    const bool behind = pos.z < 0;
    if (behind) {
        X = std::llabs(X) >= 1 ? 511 * X : 511;
        Y = std::llabs(Y) >= 1 ? 511 * Y : 383;
    }
    const int64_t m = Margin;
    // An object behind the camera always ends as a pointer, even one whose
    // projection falls back onto the screen.
    bool clamped = behind;
    // Beyond 511 sideways or 383 up or down from the centre the object is off the screen. Exactly
    // 511 or 383 still counts as on it.
    if (X > 511) {
        Y = (511 - m) * Y / X;
        X = 511 - m;
        clamped = true;
    } else if (X < -511) {
        Y = -((511 - m) * Y / X);
        X = m - 511;
        clamped = true;
    }
    if (Y > 383) {
        X = (383 - m) * X / Y;
        Y = 383 - m;
        clamped = true;
    } else if (Y < -383) {
        X = -((383 - m) * X / Y);
        Y = m - 383;
        clamped = true;
    }
    if (clamped) {
        // Every clamped marker goes onto the ellipse by the object's direction
        // in the view of the ship's camera (left at the screen's edge, a ship
        // ahead but off screen took its pointer angle from there). The
        // projection is mirrored: the view's +x is the screen's left; up is up.
        TD3DXMatrix view = IdentityMatrix;
        ship->GetViewMatrix(view);
        float cosAz = 0, sinAz = 0, d = 0, sinElev = 0, elev = 0;
        if (!body->GetSphericalCoords(view, cosAz, sinAz, d, sinElev, nullptr, &elev)) sinAz = 0;
        // u is the sideways part of the direction and w the upward part; divided by r they make a
        // unit vector. 0.3 and 0.4 give r 0.5 and so 0.6 and 0.8.
        const float u = sinAz * std::cos(elev), w = sinElev;
        const float r = std::sqrt(u * u + w * w);
        // Dead astern the direction is 0 / 0: the last place stands, where
        // the division would put the pointer nowhere.
        if (r > 1e-6f) {
            LastPointerX = u / r;
            LastPointerY = w / r;
        }
        // Both signs turn: positive LastPointerX is left and positive LastPointerY is up, where
        // screen coordinates are smaller. With 0.6 and 0.8 the marker stands left of the centre
        // and above it.
        X = -Trunc(EllipseX * LastPointerX);
        Y = -Trunc(EllipseY * LastPointerY);
    }
    const int32_t left = static_cast<int32_t>(X) + CentreX, top = static_cast<int32_t>(Y) + CentreY;
    if (left != Left) SetLeft(left);
    if (top != Top) SetTop(top);
    if (clamped) {
        const float dx = static_cast<float>(left - CentreX), dy = static_cast<float>(top - CentreY);
        // atan covers only half a turn, so the right side is turned by Pi. The result is 0
        // straight above the centre, Pi/2 at the left, Pi below and -Pi/2 at the right. dx 0 is
        // handled apart to avoid the division.
        float angle = dx != 0 ? std::atan(dy / dx) : (dy > 0 ? Pi / 2 : (dy < 0 ? -Pi / 2 : 0.0f));
        if (left > CentreX) angle -= Pi;
        angle += Pi / 2;
        if (TMegaButton* p = Part(Selected ? ACTIVEPOINTER : HELPERPOINTER)) p->SetAngle(angle);
        SetState(Selected ? ST_ACTIVEPOINTER : ST_POINTER);
    } else {
        SetState(Selected ? ST_ACTIVEFRAME : ST_FRAME);
    }
    TMegaButton::NodeTick(dt);
}

// --- TAHWaypoint -----------------------------------------------------------------

void TAHWaypoint::Assign(TSimpleNode* target)
{
    TAHSelector::Assign(target);
    if (auto* t = dynamic_cast<TAHWaypoint*>(target)) {
        t->FadeDist = FadeDist;
        t->MinDist = MinDist;
    }
}

bool TAHWaypoint::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardShortFault("TAHWaypoint", k, value, [&] {
        if (k == "FADEDIST") FadeDist = PropInt(value);
        else if (k == "MINDIST") MinDist = PropInt(value);
        else return TAHSelector::SetProperty(k, value);
        return true;
    });
}

void TAHWaypoint::NodeTick(int32_t dt)
{
    // Set first because the base tick uses Margin; it goes by the state of the tick before.
    MarginFromPointer();
    TAHSelector::NodeTick(dt);
    if (!Visible || !Object() || State == ST_HIDDEN) return;
    // At MinDist or nearer the marker is hidden. Past this block Distance is above MinDist, which
    // the division below relies on.
    if (Distance <= MinDist) {
        SetState(ST_HIDDEN);
        return;
    }
    TMegaButton* active = Part(ACTIVEFRAME);
    if (FadeDist < Distance) {
        if (active) active->SetImageAlpha(100);
        return;
    }
    // With MinDist 10, FadeDist 50 and Distance 30 this is 20 * 100 / 40 = 50. The divisor is
    // above 0, since MinDist < Distance <= FadeDist here.
    const auto alpha = static_cast<int32_t>(static_cast<int64_t>(Distance - MinDist) * 100 / (FadeDist - MinDist));
    if (active) active->SetImageAlpha(alpha);
    if (TMegaButton* frame = Part(HELPERFRAME)) frame->SetImageAlpha(alpha);
}

// --- TAHSizedHelper --------------------------------------------------------------

void TAHSizedHelper::Assign(TSimpleNode* target)
{
    TAHSelector::Assign(target);
    if (auto* t = dynamic_cast<TAHSizedHelper*>(target)) {
        t->AniTimer = AniTimer;
        t->MaxDist = MaxDist;
        t->MinRadius = MinRadius;
        t->MaxRadius = MaxRadius;
        t->OutRadius = OutRadius;
    }
}

bool TAHSizedHelper::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardShortFault(FaultName(), k, value, [&] {
        if (k == "ANITIMER") AniTimer = PropInt(value);
        else if (k == "MAXDIST") MaxDist = PropInt(value);
        else if (k == "MINRADIUS") MinRadius = PropInt(value);
        else if (k == "MAXRADIUS") MaxRadius = PropInt(value);
        else if (k == "OUTRADIUS") OutRadius = PropInt(value);
        else return TAHSelector::SetProperty(k, value);
        return true;
    });
}

void TAHSizedHelper::OnShowFrame()
{
    FrameShown = true;
    // SetState calls this before the frame appears: the picture starts without height, and
    // NodeTick opens it as the fade goes on.
    if (TMegaButton* active = Part(ACTIVEFRAME)) {
        active->SetImageLeft(0);
        active->SetImageHeight(0);
    }
}

// The margin may settle it at once: a Margin up to MinRadius gives MinRadius and one above
// MaxRadius gives MaxRadius. Between them the object's size on the screen decides: with 20, 200
// and Margin 30, a ScreenRadius of 260 gives 200.
int32_t TAHSizedHelper::FrameSize() const
{
    if (MinRadius >= Margin) return MinRadius;
    if (Margin > MaxRadius) return MaxRadius;
    return std::clamp(ScreenRadius, MinRadius, std::max(MinRadius, MaxRadius));
}

// The base tick places the marker; this one hides it out of range and sizes the frame. AfterTick
// runs only for a marker that is still shown.
void TAHSizedHelper::NodeTick(int32_t dt)
{
    if (!Object()) return;
    MarginFromPointer();
    TAHSelector::NodeTick(dt);
    if (!Visible || State == ST_HIDDEN) return;
    if (Distance > MaxDist || Distance < 5 || Margin > 511) {
        SetState(ST_HIDDEN);
        return;
    }
    if (State == ST_ACTIVEFRAME) {
        if (TMegaButton* active = Part(ACTIVEFRAME)) {
            const float o = active->GetEffectiveOpacity();
            // The marker's own ImageLeft and ImageTop hold the full size. With ImageLeft 100 and
            // opacity 0.5 the picture is 50 wide and starts at 25, so it opens from its middle.
            const int32_t w = Trunc(static_cast<double>(ImageLeft) * o);
            active->SetImageWidth(w);
            active->SetImageLeft(ImageLeft / 2 - w / 2);
            const int32_t h = Trunc(static_cast<double>(ImageTop) * o);
            active->SetImageHeight(h);
            active->SetImageTop(ImageTop / 2 - h / 2);
            if (o > 0.9f) ShowBars(true);
        }
    } else if (TMegaButton* frame = Part(HELPERFRAME)) {
        const int32_t s = FrameSize();
        // Keeps the marker's proportions: s 60 with Width 40 and Height 20 gives 30. A Width of 0
        // gives a square.
        int32_t h = Width != 0 ? Trunc(static_cast<double>(s) * Height / Width) : s;
        frame->SetWidth(s);
        frame->SetImageWidth(s);
        frame->SetHeight(h);
        frame->SetImageHeight(h);
        if (Bordered()) {
            frame->SetWidth(s + 10);
            frame->SetHeight(h + 10);
            frame->SetImageLeft(5);
            frame->SetImageTop(5);
        }
        frame->CenterAt(0, 0);
    }
    AfterTick();
}

void TAHSizedHelper::ShowBars(bool on)
{
    for (const char* name : Bars())
        if (TMegaButton* bar = Descendant(name)) bar->SetVisible(on);
}

void TAHSizedHelper::OnSelect()
{
    // Rockets and mines fade their frame in; ships hide their bars until it
    // is nearly there.
    if (Bars().empty()) {
        if (TMegaButton* active = Part(ACTIVEFRAME)) active->FadeIn();
    } else {
        ShowBars(false);
    }
}

const std::vector<const char*>& TShipHelper::Bars() const
{
    static const std::vector<const char*> bars = {"Durability", "Shield", "Armor"};
    return bars;
}

const std::vector<const char*>& TEnemyShipHelper::Bars() const
{
    // The armour bar is the panel's own: the marker leaves it alone.
    static const std::vector<const char*> bars = {"Durability", "Shield"};
    return bars;
}

// The one moving marker is shared by all enemy markers, and the latest candidate takes it. Acts
// only on a change, though it is called every tick.
void TEnemyShipHelper::SetCandidate(bool on)
{
    if (on == RocketLockCandidate) return;
    RocketLockCandidate = on;
    TMovingNode* pointer = DeskTop && DeskTop->StatusEngine ? DeskTop->StatusEngine->MovingMarker() : nullptr;
    if (on) {
        if (pointer) pointer->SetTarget(this);
        return;
    }
    // Another ship's marker may have taken it meanwhile; then it is left there.
    if (pointer && pointer->GetTarget() == this) pointer->SetTarget(nullptr);
    if (TPlayer* player = GamePlayer())
        if (player->getShip()) player->setPShipTarget(nullptr);
}

void TEnemyShipHelper::Release()
{
    // Lets go of the moving marker so that it does not keep a released target. The player's own
    // target is not touched here.
    if (RocketLockCandidate && !InDestroyList()) {
        TMovingNode* pointer = DeskTop && DeskTop->StatusEngine ? DeskTop->StatusEngine->MovingMarker() : nullptr;
        if (pointer && pointer->GetTarget() == this) pointer->SetTarget(nullptr);
        RocketLockCandidate = false;
    }
    TAHSizedHelper::Release();
}

// In the active frame it shows attackers, speed and lock; otherwise it shows whom the ship
// attacks. The lock candidate is settled in both cases, so changing from the active frame to
// another shown state gives it up.
void TEnemyShipHelper::AfterTick()
{
    TBaseGameObject* object = Object();
    TPlayer* player = GamePlayer();
    if (!object || !player) return;
    if (State == ST_ACTIVEFRAME) {
        if (!AttackersBound_) {
            for (int32_t i = 0; i < AttackerMarks; ++i) {
                TMegaButton* mark = Descendant("_tg_" + rtl::IntToStr(i + 1));
                Attackers_[static_cast<size_t>(i)] = mark ? mark->Handle() : 0;
            }
            AttackersBound_ = true;
        }
        // The first n marks show: with 2 these are _tg_1 and _tg_2. An n above the number of marks
        // shows them all.
        const int32_t n = LiveAttackers(object);
        for (int32_t i = 0; i < AttackerMarks; ++i)
            if (auto* mark = LiveNodeById<TMegaButton>(Attackers_[static_cast<size_t>(i)]))
                if (mark->Visible != (i < n)) mark->SetVisible(i < n);
        auto* scene = dynamic_cast<TBaseGameSceneObject*>(object);
        if (BaseAIUnitClass* ph = scene ? scene->GetPh() : nullptr)
            if (TMegaButton* speed = Descendant("e_Speed")) speed->SetText(rtl::IntToStr(Trunc(ph->GetSpeed())));
        if (TMegaButton* lock = Descendant("_RocketLock")) lock->SetVisible(player->getPShipTarget() == object);
    } else {
        TBaseGameObject* enemy = CurrentEnemy(object);
        TBaseGameObject* selected = player->getSelected();
        // The test for enemy keeps two null pointers from matching, as with no enemy and nothing
        // selected.
        if (TMegaButton* mark = Descendant("AttackPlayerShip")) mark->SetVisible(enemy && enemy == player->getShip());
        if (TMegaButton* mark = Descendant("AttackFriendShip")) mark->SetVisible(enemy && enemy == selected);
    }
    const double dx = CentreX - Left, dy = CentreY - Top;
    // Within 383 units of the centre in a straight line: offsets 300 and 200 (361) qualify, 300
    // and 240 (384) do not.
    SetCandidate(State == ST_ACTIVEFRAME && std::sqrt(dx * dx + dy * dy) < 383);
}

// --- TAHLayer --------------------------------------------------------------------

namespace {

// The layer of that name held by id, looked up again while it is missing:
// a screen may add its layers after the desktop has bound the HUD.
TSimpleNode* LayerNode(uint32_t& id, const char* name)
{
    if (TSimpleNode* node = LiveNodeById<TSimpleNode>(id)) return node;
    bool notFound = false;
    TSimpleNode* node = DeskTop ? DeskTop->GetChild(notFound, name, false) : nullptr;
    id = node ? node->Handle() : 0;
    return node;
}

}  // namespace

// For a new screen: the cached ids are dropped before the layers are looked up again, and the
// lists go because they hold handles of the old markers.
void TAHLayer::BindLayers()
{
    WaypointId_ = FriendId_ = EnemyId_ = 0;
    WaypointLayer();
    Layer(FRIENDS);
    Layer(ENEMIES);
    Enemies.clear();
    Friends.clear();
    Both.clear();
    EnemyIndex = FriendIndex = 0;
}

TSimpleNode* TAHLayer::Layer(TKind kind) const
{
    return kind == ENEMIES ? LayerNode(EnemyId_, "EnemyAHLayer") : LayerNode(FriendId_, "FriendAHLayer");
}

TSimpleNode* TAHLayer::WaypointLayer() const { return LayerNode(WaypointId_, "WaypointAHLayer"); }

// Gives nullptr without an object, without a layer (reported) or when the class is no TAHSelector.
// The name matters: NodeTick compares it with the selected object's and Select searches by it.
TAHSelector* TAHLayer::AddMarker(TSimpleNode* layer, const char* cls, const char* pattern, TBaseGameObject* o,
                                 const std::string& name)
{
    if (!o) return nullptr;
    if (!layer) {
        if (iTools) iTools->ReportFault(std::string("TAHLayer.Add fault: marker layer not found for ") + pattern, 2);
        return nullptr;
    }
    auto* marker = dynamic_cast<TAHSelector*>(layer->CreateChild(cls, pattern, false));
    if (!marker) return nullptr;
    marker->BindObject(o);
    marker->Name = name;
    marker->BindParts();
    return marker;
}

namespace {

void BindChildren(TAHSelector* marker, TAHSelector::TPart part, std::initializer_list<const char*> names,
                  TBaseGameObject* o)
{
    TMegaButton* p = marker->Part(part);
    if (!p) return;
    for (const char* name : names) {
        int32_t status = 0;
        if (auto* child = dynamic_cast<TObjectNode*>(p->ChildByName(status, name, false))) child->BindObject(o);
    }
}

// A middle click on the frame selects the object.
void SelectOnMiddleClick(TAHSelector* marker, const std::string& objectName)
{
    // Appended, so a handler the pattern brings along is kept; the spaces part the two scripts.
    if (TMegaButton* frame = marker->Part(TAHSelector::HELPERFRAME))
        frame->Handlers[TScriptNode::ONMMOUSEDOWN] +=
            " setVar(" + LuaQuote("player.selected") + "," + LuaQuote(objectName) + ") ";
}

void ShowObjectName(TAHSelector* marker, TBaseGameObject* o, bool raised)
{
    TMegaButton* active = marker->Part(TAHSelector::ACTIVEFRAME);
    if (!active) return;
    auto* name = dynamic_cast<TGameObjectStringParam*>(o->Find("name"));
    active->SetText(name ? name->GetValue() : o->Name());
    if (raised) active->SetTextTop(-15);
}

void AddRadarMark(const char* pattern, TBaseGameObject* o, bool shipWaypoint)
{
    if (TRadar* radar = DeskTop ? DeskTop->Radar() : nullptr) radar->AddMarker(pattern, o, "TRadarNode", shipWaypoint);
}

}  // namespace

TAHSelector* TAHLayer::AddWaypoint(TBaseGameObject* o)
{
    TAHSelector* m = o ? AddMarker(WaypointLayer(), "TAHWaypoint", "TWPHelper", o, o->Name()) : nullptr;
    if (!m) return nullptr;
    BindChildren(m, TAHSelector::ACTIVEFRAME, {"W_Distance"}, o);
    SelectOnMiddleClick(m, o->Name());
    AddRadarMark("RadarLabel_Waypoint", o, false);
    return m;
}

TAHSelector* TAHLayer::AddShipWaypoint(TBaseGameObject* o)
{
    // The suffix keeps this marker apart from the ship's own, which carries the plain name; the
    // click below still selects the ship by that name.
    TAHSelector* m = o ? AddMarker(WaypointLayer(), "TAHWaypoint", "TWPHelper", o, o->Name() + "_cp") : nullptr;
    if (!m) return nullptr;
    ShowObjectName(m, o, false);
    BindChildren(m, TAHSelector::ACTIVEFRAME, {"W_Distance"}, o);
    SelectOnMiddleClick(m, o->Name());
    AddRadarMark("RadarLabel_ShipWaypoint", o, true);
    return m;
}

// Stands in the friends' layer, so NextFriend reaches neutral ships too. It gets no radar mark.
TAHSelector* TAHLayer::AddNeutralShip(TBaseGameObject* o)
{
    TAHSelector* m = o ? AddMarker(Layer(FRIENDS), "TShipHelper", "TNSHelper", o, o->Name()) : nullptr;
    if (!m) return nullptr;
    ShowObjectName(m, o, true);
    BindChildren(m, TAHSelector::ACTIVEFRAME, {"Durability", "Armor", "F_Distance", "F_Speed"}, o);
    SelectOnMiddleClick(m, o->Name());
    return m;
}

TAHSelector* TAHLayer::AddEnemyShip(TBaseGameObject* o)
{
    TAHSelector* m = o ? AddMarker(Layer(ENEMIES), "TEnemyShipHelper", "TESHelper", o, o->Name()) : nullptr;
    if (!m) return nullptr;
    ShowObjectName(m, o, true);
    BindChildren(m, TAHSelector::ACTIVEFRAME, {"Durability", "Armor", "Shield", "e_Distance"}, o);
    BindChildren(m, TAHSelector::ACTIVEPOINTER, {"APE_Distance"}, o);
    SelectOnMiddleClick(m, o->Name());
    AddRadarMark("RadarLabel_enemy", o, false);
    return m;
}

TAHSelector* TAHLayer::AddFriendShip(TBaseGameObject* o)
{
    TAHSelector* m = o ? AddMarker(Layer(FRIENDS), "TShipHelper", "TFSHelper", o, o->Name()) : nullptr;
    if (!m) return nullptr;
    ShowObjectName(m, o, true);
    BindChildren(m, TAHSelector::ACTIVEFRAME, {"Durability", "Armor", "Shield", "F_Distance", "F_Speed"}, o);
    BindChildren(m, TAHSelector::ACTIVEPOINTER, {"APF_Distance"}, o);
    BindChildren(m, TAHSelector::HELPERFRAME, {"TargetedCounter"}, o);
    SelectOnMiddleClick(m, o->Name());
    AddRadarMark("RadarLabel_friend", o, false);
    return m;
}

TAHSelector* TAHLayer::AddMine(TBaseGameObject* o)
{
    return o ? AddMarker(Layer(FRIENDS), "TMineHelper", "TMineHelper", o, o->Name()) : nullptr;
}

TAHSelector* TAHLayer::AddRocket(TBaseGameObject* o)
{
    return o ? AddMarker(Layer(ENEMIES), "TRocketHelper", "TEnemyRocketHelper", o, o->Name()) : nullptr;
}

// Fills list with the layer's markers as the last tick left them, hidden ones left out. With all
// false only markers with a frame count, which means objects on the screen.
void TAHLayer::Collect(std::vector<uint32_t>& list, TKind kind, bool all)
{
    list.clear();
    TSimpleNode* layer = Layer(kind);
    if (!layer) return;
    std::vector<TAHSelector*> found;
    for (TSimpleNode* child : layer->Children) {
        auto* m = dynamic_cast<TAHSelector*>(child);
        if (!m || m->InDestroyList() || !m->Visible || m->State == TAHSelector::ST_HIDDEN) continue;
        if (!all && m->State != TAHSelector::ST_FRAME && m->State != TAHSelector::ST_ACTIVEFRAME) continue;
        found.push_back(m);
    }
    // Nearest to the player's ship first. Stable, so markers at equal distance keep their order
    // from one command to the next.
    std::stable_sort(found.begin(), found.end(),
                     [](const TAHSelector* a, const TAHSelector* b) { return a->Distance < b->Distance; });
    for (TAHSelector* m : found) list.push_back(m->Handle());
}

// Only objects whose class is exactly TGameObject are tested for stealth. Invisible, active and
// not yet detected, such an object is refused unless the player's ship has isDetector 1.
bool TAHLayer::IsSelectable(TBaseGameObject* o)
{
    if (!o) return false;
    auto* g = dynamic_cast<TGameObject*>(o);
    if (!g || std::string(o->ClassName()) != "TGameObject") return true;
    TBaseGameObject* inv = g->Invisible();
    const bool hidden = inv && IntChildValue(inv, "active") == 1 && IntChildValue(inv, "detected") != 1;
    if (!hidden) return true;
    TPlayer* player = GamePlayer();
    return IntChildValue(player ? player->getShip() : nullptr, "isDetector") == 1;
}

bool TAHLayer::SelectObject(TBaseGameObject* o)
{
    if (!IsSelectable(o)) return false;
    TPlayer* player = GamePlayer();
    if (!player) return false;
    // Asked before the target is set, so the sound marks a real change.
    if (o != player->getSelected()) RunLua("play_ex(i_sound.event_target_lock)");
    player->setFlyTarget(o);
    return true;
}

// index is the place to try next, kept between calls. With three entries, index 2 and entry 2
// refused, i wraps to 0, that one is selected and index becomes 1. If all are refused, target and
// index stay.
void TAHLayer::Cycle(const std::vector<uint32_t>& list, int32_t& index)
{
    const auto count = static_cast<int32_t>(list.size());
    if (index >= count || index < 0) index = 0;
    if (count == 0) {
        if (TPlayer* player = GamePlayer()) player->setFlyTarget(nullptr);
        return;
    }
    // An undetected stealth ship is refused: the cycle goes on past it, once
    // round at most, where stopping at it would stick on it for good.
    for (int32_t tries = 0; tries < count; ++tries) {
        const int32_t i = (index + tries) % count;
        auto* m = LiveNodeById<TAHSelector>(list[static_cast<size_t>(i)]);
        if (m && SelectObject(m->Object())) {
            index = i + 1;
            return;
        }
    }
}

void TAHLayer::NextEnemy(bool all)
{
    // Turning to enemies makes the next friend cycle start at the nearest again.
    FriendIndex = 0;
    Collect(Enemies, ENEMIES, all);
    Cycle(Enemies, EnemyIndex);
}

void TAHLayer::NextFriend()
{
    EnemyIndex = 0;
    Collect(Friends, FRIENDS, true);
    Cycle(Friends, FriendIndex);
}

// Nearest on the screen, to the cursor or to the centre, not in space. A tie keeps the earlier
// entry.
TBaseGameObject* TAHLayer::NearestTo(const std::vector<uint32_t>& list, bool cursor)
{
    TBaseGameObject* best = nullptr;
    int32_t bestDistance = 0;
    for (uint32_t id : list) {
        auto* m = LiveNodeById<TAHSelector>(id);
        TBaseGameObject* o = m ? m->Object() : nullptr;
        if (!IsSelectable(o)) continue;
        int32_t d = 0;
        if (cursor) {
            d = ICursor().DistanceTo(m->Left, m->Top);
        } else {
            const double dx = m->Left - TAHSelector::CentreX, dy = m->Top - TAHSelector::CentreY;
            d = Trunc(std::sqrt(dx * dx + dy * dy));
        }
        if (!best || d < bestDistance) {
            best = o;
            bestDistance = d;
        }
    }
    return best;
}

void TAHLayer::NearCursorEnemy()
{
    Collect(Enemies, ENEMIES, false);
    TPlayer* player = GamePlayer();
    if (TBaseGameObject* o = NearestTo(Enemies, true)) SelectObject(o);
    else if (player) player->setFlyTarget(nullptr);
    // With nothing left selected it falls back to the enemy cycle, which counts those off the
    // screen too.
    if (player && !player->getSelected()) NextEnemy(true);
}

void TAHLayer::AttackingEnemy()
{
    Collect(Enemies, ENEMIES, true);
    TPlayer* player = GamePlayer();
    TBaseGameObject* ship = player ? player->getShip() : nullptr;
    // The list is sorted by distance, so the first that has the player's ship as its enemy is also
    // the nearest.
    for (uint32_t id : Enemies) {
        auto* m = LiveNodeById<TAHSelector>(id);
        TBaseGameObject* o = m ? m->Object() : nullptr;
        if (ship && IsSelectable(o) && CurrentEnemy(o) == ship) {
            SelectObject(o);
            return;
        }
    }
    if (player) player->setFlyTarget(nullptr);
}

// Goes by distance from the ship and counts enemies off the screen too, where CentralEnemy goes by
// the place on the screen.
void TAHLayer::NearestEnemy()
{
    Collect(Enemies, ENEMIES, true);
    for (uint32_t id : Enemies) {
        auto* m = LiveNodeById<TAHSelector>(id);
        // The first the player may select: an undetected stealth ship is
        // passed over like every command passes it.
        if (m && SelectObject(m->Object())) return;
    }
    if (TPlayer* player = GamePlayer()) player->setFlyTarget(nullptr);
}

void TAHLayer::CentralEnemy()
{
    Collect(Enemies, ENEMIES, false);
    TBaseGameObject* o = NearestTo(Enemies, false);
    if (o) SelectObject(o);
    else if (TPlayer* player = GamePlayer()) player->setFlyTarget(nullptr);
}

void TAHLayer::CentralObject()
{
    Collect(Enemies, ENEMIES, false);
    Collect(Friends, FRIENDS, false);
    // Enemies stand first, so at equal distance from the centre an enemy wins over a friend.
    Both = Enemies;
    Both.insert(Both.end(), Friends.begin(), Friends.end());
    TBaseGameObject* o = NearestTo(Both, false);
    if (o) SelectObject(o);
    else if (TPlayer* player = GamePlayer()) player->setFlyTarget(nullptr);
}

// Searches by the marker's name, not the object's. Unlike SelectObject it does not ask
// IsSelectable and plays no sound.
void TAHLayer::Select(const std::string& name)
{
    TPlayer* player = GamePlayer();
    if (name.empty()) {
        if (player) player->setFlyTarget(nullptr);
        return;
    }
    // The layers may stand anywhere on the screen: each is searched.
    TAHSelector* m = nullptr;
    for (TSimpleNode* root : {static_cast<TSimpleNode*>(this), WaypointLayer(), Layer(FRIENDS), Layer(ENEMIES)}) {
        int32_t status = 0;
        if (root && !m) m = dynamic_cast<TAHSelector*>(root->ChildByName(status, name, false));
    }
    if (!m) {
        ReportError("TAHLayer.Select fault: control not found - \"" + name + "\"", "mhl");
        return;
    }
    if (player) player->setFlyTarget(m->Object());
}

// Takes the nearest friend whose marker name holds "1PG" in any case of letters. Only that one is
// tried; with none the target stays.
void TAHLayer::SelectGroupLeader()
{
    Collect(Friends, FRIENDS, true);
    for (uint32_t id : Friends) {
        auto* m = LiveNodeById<TAHSelector>(id);
        if (m && rtl::UpperCase(m->Name).find("1PG") != std::string::npos) {
            SelectObject(m->Object());
            return;
        }
    }
}

// AddMarker hands these names to CreateChild, so the two have to agree.
void RegisterHelperClasses()
{
    RegisterClassAs<TAHWaypoint>("TAHWaypoint");
    RegisterClassAs<TRocketHelper>("TRocketHelper");
    RegisterClassAs<TMineHelper>("TMineHelper");
    RegisterClassAs<TEnemyShipHelper>("TEnemyShipHelper");
    RegisterClassAs<TShipHelper>("TShipHelper");
}
