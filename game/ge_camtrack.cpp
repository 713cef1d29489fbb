/*
 * Turns a tree of player, tracks and points into one list of way points and flies the game camera
 * along it. Play picks the lowest and highest track, the track picks its lowest and highest point,
 * and from there the callback events of points and tracks append one another up to the end. Only
 * then does StartPlaying hand the list to the camera. The chain finds its way by names stored on
 * the nodes, such as endPoint and endTrack, so these must be set before the first point is
 * appended. Execute is the entry for scripts, for recording as well as for playing.
 */
#include "game/ge_camtrack.h"

#include <cstdint>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "game/ge_events.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"
#include "game/ge_player.h"
#include "physics/CA_GameCamera.h"
#include "render/RE_BaseRenderUnit.h"

YORV_REGISTER_GAME_CLASS(TCameraTaskPoint)
YORV_REGISTER_GAME_CLASS(TCameraTrack)
YORV_REGISTER_GAME_CLASS(TCameraPlayer)

namespace {

// Start value of the search in After, so a num of 99999999 or more is never found as a successor.
constexpr int32_t NoBound = 99999999;

// Gives nullptr for a null node. The getters and setters below build on that: a parameter that
// can't be reached reads as 0, empty text or a default vector, and writing to it does nothing.
template <class T>
T* Child(TBaseGameObject* node, const char* name)
{
    return node ? CachedCast<T>(node->Find(name)) : nullptr;
}

int32_t IntOf(TBaseGameObject* node, const char* name)
{
    auto* p = Child<TGameObjectIntParam>(node, name);
    return p ? p->GetValue() : 0;
}
void SetInt(TBaseGameObject* node, const char* name, int32_t v)
{
    if (auto* p = Child<TGameObjectIntParam>(node, name)) p->SetValue(v);
}
std::string TextOf(TBaseGameObject* node, const char* name)
{
    auto* p = Child<TGameObjectStringParam>(node, name);
    return p ? p->GetValue() : std::string();
}
void SetText(TBaseGameObject* node, const char* name, const std::string& v)
{
    if (auto* p = Child<TGameObjectStringParam>(node, name)) p->SetValue(v);
}
float FloatOf(TBaseGameObject* node, const char* name)
{
    auto* p = Child<TGameObjectSubParam>(node, name);
    return p ? p->GetValue() : 0.0f;
}
void SetFloat(TBaseGameObject* node, const char* name, float v)
{
    if (auto* p = Child<TGameObjectSubParam>(node, name)) p->SetValue(v);
}
TD3DXVector3 VectorOf(TBaseGameObject* node, const char* name)
{
    auto* p = Child<TGameObjectVectorParam>(node, name);
    return p ? p->GetValue() : TD3DXVector3{};
}
void SetVector(TBaseGameObject* node, const char* name, const TD3DXVector3& v)
{
    if (auto* p = Child<TGameObjectVectorParam>(node, name)) p->SetValue(v);
}
void Fire(TBaseGameObject* node, const char* name)
{
    if (auto* e = Child<TGameEvent>(node, name)) e->Event();
}

// An empty handler is allowed, and TCameraTaskPoint2 passes nullptr for onDone. The test inside
// the lambda is needed for it, because calling an empty std::function throws
// std::bad_function_call.
TGameEvent* NewEvent(const char* name, TBaseGameObject* parent, std::function<void()> handler)
{
    auto* e = NewGameNode<TGameEvent>(name, parent);
    e->SetHandler([handler = std::move(handler)](TEngineObject*, TEngineObject*) {
        if (handler) handler();
    });
    return e;
}

// The global camera may be absent or not yet created, so each user here tests the result and
// carries on without one.
TGameCamera* Camera()
{
    return GameCamera && GameCamera->Created() ? GameCamera : nullptr;
}

void ShowNum(int32_t num)
{
    if (GameHudLinks().SetLabelText) GameHudLinks().SetLabelText("feCurrentPointInd", IntToStr32(num));
}

void RunLua(const std::string& code)
{
    if (LuaMachine) LuaMachine->RunCommand(code);
}

// Children of list in list order, of class T.
template <class T>
std::vector<T*> Items(TBaseGameObject* list)
{
    // Callers loop over this copy and not over the list itself, so Clear can delete tracks and
    // RenumberPoints can change nums on the way. Children of another class are left out, and a
    // null list gives an empty vector.
    std::vector<T*> out;
    if (!list) return out;
    int32_t it = 0;
    TBaseGameObject* child = nullptr;
    list->FirstChild(it);
    while (list->NextChild(it, child))
        if (auto* t = CachedCast<T>(child)) out.push_back(t);
    return out;
}

// The smallest num above n, or nullptr.
template <class T>
T* After(const std::vector<T*>& items, int32_t n)
{
    // With nums 0, 10, 20 and n = 10 the bound drops from NoBound to 20 and that item is returned.
    // Of two items with one num the first found stays, as the test is strict, and the chain then
    // passes over its twin, because the next num must be above n.
    T* best = nullptr;
    int32_t bound = NoBound;
    for (T* t : items) {
        const int32_t num = t->Num();
        if (num > n && num < bound) {
            bound = num;
            best = t;
        }
    }
    return best;
}

// The largest num below n among nums of 0 or more (the later on ties).
template <class T>
T* Before(const std::vector<T*>& items, int32_t n)
{
    // The bound starts at -1 so that num 0 still qualifies. With nums 0, 10, 20 and n = 20 it
    // climbs to 0 and then 10; with n = 0 nothing fits and the result is nullptr.
    T* best = nullptr;
    int32_t bound = -1;
    for (T* t : items) {
        const int32_t num = t->Num();
        if (num >= 0 && num < n && num >= bound) {
            bound = num;
            best = t;
        }
    }
    return best;
}

// The lowest and highest num of items (the first found on ties).
template <class T>
bool Ends(const std::vector<T*>& items, T*& first, T*& last)
{
    // A single item is both first and last. An empty list leaves both at nullptr and returns
    // false, so callers must test the result before they use the pointers.
    first = last = nullptr;
    for (T* t : items) {
        if (!first || t->Num() < first->Num()) first = t;
        if (!last || t->Num() > last->Num()) last = t;
    }
    return first != nullptr;
}

}  // namespace

// --- TCameraTaskPoint ----------------------------------------------------------------------

void TCameraTaskPoint::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TCameraTaskPoint::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

// Runs after the base creation in both Create and CreateEmpty, so a point has its callback and
// parameters whichever way it was made.
void TCameraTaskPoint::MakeChildren()
{
    // Continues the flight's chain: the next point, or the track's end.
    NewEvent("callback", this, [this] {
        // Fired by AppendWayPoint, which it calls again for the next point. The calls nest, one
        // level deeper for each point of the flight, and none of them waits for the camera to
        // move.
        TCameraTrack* track = Track();
        TCameraPlayer* player = Player();
        if (!track || !player) return;
        TCameraTaskPoint* next =
            Name() != TextOf(track, "endPoint") ? player->NextPoint(track, this) : nullptr;
        // No next point before the end (two points of one num): the track
        // ends here rather than following nothing.
        if (next)
            player->AppendWayPoint(next);
        else
            Fire(track, "callback");
    });
    NewGameNode<TGameObjectStringParam>("name", this);
    NewGameNode<TGameObjectIntParam>("num", this);
    NewGameNode<TGameObjectVectorParam>("position", this);
    NewGameNode<TGameObjectVectorParam>("direction", this);
    NewGameNode<TGameObjectVectorParam>("upvector", this);
    NewGameNode<TGameObjectSubParam>("moveTime", this);
    NewGameNode<TGameObjectStringParam>("directionObj", this);
    NewGameNode<TGameObjectIntParam>("useSpline", this)->SetValue(1);
    NewGameNode<TGameObjectSubParam>("speed", this)->SetValue(100.0f);
    NewGameNode<TGameObjectIntParam>("useVelocity", this)->SetValue(1);
}

int32_t TCameraTaskPoint::Num() { return IntOf(this, "num"); }
void TCameraTaskPoint::SetNum(int32_t num) { SetInt(this, "num", num); }

// The list "points" lies between a point and its track, as "tracks" does between a track and its
// player, hence the two steps up. A point without a parent belongs to no track.
TCameraTrack* TCameraTaskPoint::Track()
{
    return Parent() ? CachedCast<TCameraTrack>(Parent()->Parent()) : nullptr;
}

TCameraPlayer* TCameraTaskPoint::Player()
{
    TCameraTrack* track = Track();
    return track ? track->Player() : nullptr;
}

// --- TCameraTaskPoint2 ---------------------------------------------------------------------

void TCameraTaskPoint2::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    NewEvent("onDone", this, nullptr);
}

void TCameraTaskPoint2::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    NewEvent("onDone", this, nullptr);
}

std::string TCameraTaskPoint2::Text(const std::string& key)
{
    TBaseGameObject* node = Get(key);
    return node ? node->stringValue() : std::string();
}

float TCameraTaskPoint2::Float(const std::string& key)
{
    TBaseGameObject* node = Get(key);
    return node ? node->singleValue() : 0.0f;
}

TD3DXVector3 TCameraTaskPoint2::Vector(const std::string& key)
{
    TBaseGameObject* node = Get(key);
    if (!node) return {};
    // Text and Float ask a node of whatever class for its value, but a vector can only be read
    // from a real vector parameter, so the class is checked here.
    auto* v = CachedCast<TGameObjectVectorParam>(node);
    if (!v) {
        ReportError("TCameraTaskPoint2 error: " + node->GetDebugPath() + " is no vector (class " + node->ClassName() +
                        ")",
                    "mhl");
        return {};
    }
    return v->GetValue();
}

// Collects the text values of the key's children in list order, not their node names. A missing
// key gives an empty vector.
std::vector<std::string> TCameraTaskPoint2::Names(const std::string& key)
{
    std::vector<std::string> names;
    TBaseGameObject* list = Get(key);
    if (!list) return names;
    int32_t it = 0;
    TBaseGameObject* child = nullptr;
    list->FirstChild(it);
    while (list->NextChild(it, child))
        if (child) names.push_back(child->stringValue());
    return names;
}

// The result says whether the object exists, not whether it has a body. An object that is no scene
// object returns true with body left at nullptr, so the caller must test body too.
bool TCameraTaskPoint2::Body(const std::string& name, TBaseRenderUnit*& body)
{
    body = nullptr;
    TBaseGameObject* objects = GetRootList("obj");
    TBaseGameObject* obj = objects ? objects->Get(name) : nullptr;
    if (!obj) return false;
    if (auto* scene = CachedCast<TBaseGameSceneObject>(obj)) body = scene->GetBRU();
    return true;
}

// --- TCameraTrack --------------------------------------------------------------------------

void TCameraTrack::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TCameraTrack::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

void TCameraTrack::MakeChildren()
{
    // Continues with the next track until the flight's last.
    NewEvent("callback", this, [this] {
        TCameraPlayer* player = Player();
        // Reaching endTrack, which playTracks sets, only ends the building of the list. The end of
        // the flight itself comes later, through the player's own callback.
        if (!player || Name() == TextOf(player, "endTrack")) return;
        if (TCameraTrack* next = player->NextTrack(this)) next->play();
    });
    NewGameNode<TGameObjectStringParam>("name", this);
    NewGameNode<TGameObjectIntParam>("num", this);
    NewGameNode<TBaseGameObjectList>("points", this)->SetDefaultChildClass(&TCameraTaskPoint::StaticClass());
    NewGameNode<TGameObjectStringParam>("curPoint", this);
    NewGameNode<TGameObjectStringParam>("endPoint", this);
    NewGameNode<TGameObjectIntParam>("pointCounter", this);
}

int32_t TCameraTrack::Num() { return IntOf(this, "num"); }
TBaseGameObjectList* TCameraTrack::Points() { return Child<TBaseGameObjectList>(this, "points"); }

TCameraPlayer* TCameraTrack::Player()
{
    return Parent() ? CachedCast<TCameraPlayer>(Parent()->Parent()) : nullptr;
}

// Only fills the player's way points; the camera starts in StartPlaying. Each track of a flight
// needs at least one point, because an empty one fires no callback and the tracks after it are not
// reached.
void TCameraTrack::play()
{
    TCameraTaskPoint *first = nullptr, *last = nullptr;
    if (!Ends(Items<TCameraTaskPoint>(Points()), first, last)) {
        ReportError("TCameraTrack.play error: empty track", "mhl");
        return;
    }
    playPoints(first, last);
}

void TCameraTrack::playPoints(TCameraTaskPoint* first, TCameraTaskPoint* last)
{
    TCameraPlayer* player = Player();
    if (!player) return;
    // Follows the chain from track to track, so after building it names the last one. StopTrack
    // looks the track up by this name.
    SetText(player, "curTrack", Name());
    if (last->Num() < first->Num()) {
        ReportError("TCameraTrack.play error", "mhl");
        return;
    }
    // Must be set before the first point is appended: that point's callback compares its name with
    // endPoint at once, and a value left from an earlier flight could end the track at the wrong
    // point.
    SetText(this, "endPoint", last->Name());
    player->AppendWayPoint(first);
}

// --- TCameraPlayer -------------------------------------------------------------------------

void TCameraPlayer::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TCameraPlayer::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

void TCameraPlayer::MakeChildren()
{
    NewGameNode<TCameraTaskPoint2>("doTask", this);
    // The shot's end fires newCallback.
    NewEvent("startTask", this, [this] {
        auto* point = Child<TCameraTaskPoint2>(this, "doTask");
        // The keys of the shot must be in doTask before this event fires, since the camera reads
        // them from that point.
        if (TGameCamera* camera = Camera(); camera && point) camera->StartCutScene(*point, Find("newCallback"));
    });
    NewEvent("endTasks", this, [] {
        if (TGameCamera* camera = Camera()) camera->EndCutScene();
    });
    NewEvent("newCallback", this, [] { RunLua("camera.callback()"); });
    NewGameNode<TBaseGameObjectList>("tracks", this)->SetDefaultChildClass(&TCameraTrack::StaticClass());
    NewGameNode<TGameObjectStringParam>("curTrack", this);
    NewGameNode<TGameObjectStringParam>("endTrack", this);
    NewGameNode<TGameObjectIntParam>("trackCounter", this);
    // StartPlaying gives this event to the camera as the one for the end of the flight.
    NewEvent("callback", this, [this] { FlightDone(); });
    NewGameNode<TGameObjectIntParam>("loop", this);
}

TBaseGameObjectList* TCameraPlayer::Tracks() { return Child<TBaseGameObjectList>(this, "tracks"); }

int TCameraPlayer::Execute(lua_State* L)
{
    const std::string command = LuaArgStr(L, 2);
    const std::string name = LuaArgStr(L, 3);
    auto track = [this](const std::string& n) { return CachedCast<TCameraTrack>(Tracks()->Get(n)); };
    // A track keeps its current point by name, so the node is looked up again for each command.
    auto current = [](TCameraTrack* t) {
        return t ? CachedCast<TCameraTaskPoint>(t->Points()->Get(TextOf(t, "curPoint"))) : nullptr;
    };
    if (command == "newTrack") {
        NewTrack(name);
    } else if (command == "newPoint") {
        if (TCameraTrack* t = track(name)) NewPoint(t);
    } else if (command == "overwrite") {
        if (TCameraTaskPoint* p = current(track(TextOf(this, "curTrack")))) CapturePose(p);
    } else if (command == "delPoint") {
        TCameraTrack* t = track(TextOf(this, "curTrack"));
        if (TCameraTaskPoint* p = current(t)) p->Delete();
        // The deleted point's name must not stay behind. With curPoint empty, NewPoint adds at the
        // end of the track, and StopTrack, which gives up on a name it can't find, still stops.
        if (t) SetText(t, "curPoint", "");
    } else if (command == "nextPoint") {
        // The commands overwrite and delPoint take their track from curTrack, so this also selects
        // the track for them.
        SetText(this, "curTrack", name);
        TCameraTrack* t = track(name);
        if (TCameraTaskPoint* p = current(t))
            if (TCameraTaskPoint* next = NextPoint(t, p)) ShowPoint(next);
    } else if (command == "prevPoint") {
        TCameraTrack* t = track(name);
        if (TCameraTaskPoint* p = current(t))
            if (TCameraTaskPoint* prev = PrevPoint(t, p)) ShowPoint(prev);
    } else if (command == "play") {
        Play();
    } else if (command == "stop") {
        StopTrack();
    } else if (command == "pause") {
    } else if (command == "freeFly") {
        if (TGameCamera* cam = Camera()) cam->SetFreeLookMode();
        RunLua("iDesktop.SetMode(\"imSpace\")");
    } else if (command == "save") {
        SaveToFile(name);
    } else if (command == "load") {
        // Stops a running flight and removes the present tracks first, so that they don't mix with
        // the loaded ones.
        Clear();
        LoadFromFile(name);
    } else {
        ReportError("TCameraPlayer.Execute error: action- \"" + command + "\" не используется", "mhl");
    }
    return 0;
}

// The counter grows by 10 with each track, so one made at 20 is followed by one at 30. Tracks are
// flown by num, which puts a new track after those made before it.
void TCameraPlayer::NewTrack(const std::string& name)
{
    auto* track = NewGameNode<TCameraTrack>(name, Tracks());
    SetInt(track, "num", IntOf(this, "trackCounter"));
    SetText(track, "name", name);
    SetInt(this, "trackCounter", IntOf(this, "trackCounter") + 10);
}

void TCameraPlayer::NewPoint(TCameraTrack* track)
{
    // Has to be read before CapturePose, which makes the new point the current one.
    const std::string previous = TextOf(track, "curPoint");
    auto* point = NewGameNode<TCameraTaskPoint>("point_", track->Points());
    point->AppendHexToName();
    SetText(point, "name", point->Name());
    point->SetNum(IntOf(track, "pointCounter"));
    CapturePose(point);
    SetInt(track, "pointCounter", IntOf(track, "pointCounter") + 10);
    // With a current point the new one is inserted right behind it; otherwise it keeps the num
    // taken from pointCounter.
    if (!previous.empty()) {
        auto* prev = CachedCast<TCameraTaskPoint>(track->Points()->Get(previous));
        if (!prev) return;
        RenumberPoints(track, point, prev->Num() + 10);
        ShowNum(point->Num());
    }
}

// Makes room at value by moving the points from there on up by 10. With points 0, 10, 20, the
// current one at 10 and a new one created as 30, value is 20: the old 20 becomes 30 and the new
// point takes 20, giving 0, 10, 20, 30.
void TCameraPlayer::RenumberPoints(TCameraTrack* track, TCameraTaskPoint* point, int32_t value)
{
    const int32_t own = point->Num();
    for (TCameraTaskPoint* p : Items<TCameraTaskPoint>(track->Points()))
        if (p != point && p->Num() >= value && p->Num() != own) p->SetNum(p->Num() + 10);
    point->SetNum(value);
}

// Serves new points and overwritten ones alike: moveTime goes back to 1 and the point becomes
// current, even when there is no camera to take a pose from.
void TCameraPlayer::CapturePose(TCameraTaskPoint* point)
{
    ShowNum(point->Num());
    if (TGameCamera* cam = Camera()) {
        TD3DXVector3 v;
        cam->GetPosition(v);
        SetVector(point, "position", v);
        cam->GetDirection(v);
        SetVector(point, "direction", v);
        cam->GetUpVector(v);
        SetVector(point, "upvector", v);
    }
    SetFloat(point, "moveTime", 1.0f);
    if (TCameraTrack* track = point->Track()) SetText(track, "curPoint", point->Name());
}

// The reverse of CapturePose: moves the camera to the stored pose. The point becomes current, so
// the next step forward or back starts from it.
void TCameraPlayer::ShowPoint(TCameraTaskPoint* point)
{
    ShowNum(point->Num());
    if (TGameCamera* cam = Camera()) {
        cam->SetPosition(VectorOf(point, "position"));
        cam->SetDirection(VectorOf(point, "direction"));
        cam->SetUpVector(VectorOf(point, "upvector"));
    }
    if (TCameraTrack* track = point->Track()) SetText(track, "curPoint", point->Name());
}

TCameraTaskPoint* TCameraPlayer::NextPoint(TCameraTrack* track, TCameraTaskPoint* point)
{
    return After(Items<TCameraTaskPoint>(track->Points()), point->Num());
}

TCameraTaskPoint* TCameraPlayer::PrevPoint(TCameraTrack* track, TCameraTaskPoint* point)
{
    return Before(Items<TCameraTaskPoint>(track->Points()), point->Num());
}

TCameraTrack* TCameraPlayer::NextTrack(TCameraTrack* track)
{
    return After(Items<TCameraTrack>(Tracks()), track->Num());
}

void TCameraPlayer::AppendWayPoint(TCameraTaskPoint* point)
{
    if (TCameraTrack* track = point->Track()) SetText(track, "curPoint", point->Name());
    point->SetNum(point->Num());
    TWayPoint w;
    w.Position = VectorOf(point, "position");
    w.Direction = VectorOf(point, "direction");
    w.UpVector = VectorOf(point, "upvector");
    w.MoveTime = FloatOf(point, "moveTime");
    w.Speed = FloatOf(point, "speed");
    // Only the low byte counts, so 256 would turn the spline off, while useVelocity below is on
    // for exactly 1 and off for 2.
    w.UseSpline = static_cast<uint8_t>(IntOf(point, "useSpline") & 0xFF);
    w.UseVelocity = IntOf(point, "useVelocity") == 1 ? 1 : 0;
    const std::string lookAt = TextOf(point, "directionObj");
    // Without a name the way point keeps its default; a name whose object or body isn't found
    // gives handle 0.
    if (!lookAt.empty()) {
        TBaseGameObject* objects = GetRootList("obj");
        auto* obj = objects ? CachedCast<TBaseGameSceneObject>(objects->Get(lookAt)) : nullptr;
        // By handle: the spline move looks the unit up when its point starts.
        TBaseRenderUnit* unit = obj ? obj->GetBRU() : nullptr;
        w.DirectionObj = unit ? unit->Handle() : 0;
    }
    // The point must be in the list before its callback fires, because the callback appends the
    // points that follow. The other way round the flight would run backwards.
    WayPoints_.push_back(w);
    Fire(point, "callback");
}

void TCameraPlayer::Play()
{
    if (Playing_) StopTrack();
    TCameraTrack *first = nullptr, *last = nullptr;
    if (!Ends(Items<TCameraTrack>(Tracks()), first, last)) {
        ReportError("TCameraPlayer.playTracks error", "mhl");
        return;
    }
    playTracks(first, last);
}

// Sets endTrack before the first track plays, as the track callbacks read it while the list is
// built. When play returns the list is filled, and only then may the camera start.
void TCameraPlayer::playTracks(TCameraTrack* first, TCameraTrack* last)
{
    if (last->Num() < first->Num()) {
        ReportError("TCameraPlayer.playTracks", "mhl");
        return;
    }
    SetText(this, "endTrack", last->Name());
    first->play();
    StartPlaying();
}

void TCameraPlayer::StartPlaying()
{
    TGameCamera* cam = Camera();
    if (cam) {
        cam->ResetFreeLookMode();
        cam->StartSplineMove();
    }
    // Set even without a camera, so that the next Play goes through StopTrack and drops the old
    // way points.
    Playing_ = true;
    if (cam) {
        cam->SetSplineWayPoints(WayPoints_, Child<TGameEvent>(this, "callback"));
        cam->ResumeSplineMove();
    }
}

void TCameraPlayer::StopPlaying()
{
    if (TGameCamera* cam = Camera()) {
        cam->RewindSplineMove();
        cam->StopSplineMove();
        cam->SetFreeLookMode();
    }
    Playing_ = false;
    // AppendWayPoint only adds, so without this the next flight would begin with the points of the
    // last one.
    WayPoints_.clear();
}

// Stops only if curTrack names a track that exists and curPoint is empty or names one of its
// points. In other cases the flight and its way points stay as they are.
void TCameraPlayer::StopTrack()
{
    const std::string cur = TextOf(this, "curTrack");
    if (cur.empty()) return;
    auto* track = CachedCast<TCameraTrack>(Tracks()->Get(cur));
    if (!track) return;
    const std::string point = TextOf(track, "curPoint");
    if (!point.empty() && !track->Points()->Get(point)) return;
    StopPlaying();
}

void TCameraPlayer::Clear()
{
    // Must come before the tracks are deleted, since StopTrack needs the current track and point
    // to be found.
    StopTrack();
    for (TCameraTrack* t : Items<TCameraTrack>(Tracks())) t->Delete();
    SetInt(this, "loop", 0);
    SetText(this, "curTrack", "");
}

void TCameraPlayer::FlightDone()
{
    // Resets Playing_ and empties the way points, so a looping flight is built anew from the
    // tracks as they are now.
    StopTrack();
    if (IntOf(this, "loop") != 0) Play();
}
