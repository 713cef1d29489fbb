#pragma once
// Recorded camera flights in the object tree: the player node "cameraPlayer"
// records points from the camera's pose into numbered tracks, steps through
// them, inserts and deletes them, plays a sequence of tracks through the
// camera's spline move (optionally looping), and saves and loads them.
//
// - a track's points and the player's tracks are ordered by "num";
// - a flight is built completely before the camera moves: each point's
//   callback event appends the next point, each track's the next track,
//   before the event's script text runs (so those texts run last point first);
// - the end of a flight (the player's callback) stops it, or plays again.
#include <cstdint>
#include <string>
#include <vector>

#include "game/ge_BGU.h"
#include "physics/CA_GameCamera.h"
#include "physics/CA_SplineMoveComponent.h"

class TGameEvent;
class TCameraTrack;
class TCameraPlayer;

class TCameraTaskPoint : public TBaseGameObjectList {
    YORV_GAME_CLASS(TCameraTaskPoint)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

    int32_t Num();
    void SetNum(int32_t num);
    TCameraTrack* Track();
    TCameraPlayer* Player();

protected:
    ~TCameraTaskPoint() override = default;

private:
    void MakeChildren();
};

// The cinematic point of the player's cut-scene start; its keys are
// children that scripts add, read by the game camera.
class TCameraTaskPoint2 : public TBaseGameObjectList, public ICinematicPoint {
    YORV_GAME_CLASS(TCameraTaskPoint2)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

    // --- ICinematicPoint: keys by Get, which reports a missing one ---
    std::string Text(const std::string& key) override;
    float Float(const std::string& key) override;
    // A key that is no vector parameter is a fatal report.
    TD3DXVector3 Vector(const std::string& key) override;
    std::vector<std::string> Names(const std::string& key) override;
    // The object of that name in "obj" (Get reports a missing one).
    bool Body(const std::string& name, TBaseRenderUnit*& body) override;

protected:
    ~TCameraTaskPoint2() override = default;
};

class TCameraTrack : public TBaseGameObjectList {
    YORV_GAME_CLASS(TCameraTrack)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

    int32_t Num();
    TBaseGameObjectList* Points();
    TCameraPlayer* Player();
    // The first and last point by num, then playPoints.
    void play();
    void playPoints(TCameraTaskPoint* first, TCameraTaskPoint* last);

protected:
    ~TCameraTrack() override = default;

private:
    void MakeChildren();
};

class TCameraPlayer : public TBaseGameObjectList {
    YORV_GAME_CLASS(TCameraPlayer)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // engine_Execute (path, command [, name]): no Lua results.
    int Execute(lua_State* L) override;

    void NewTrack(const std::string& name);
    void NewPoint(TCameraTrack* track);
    void CapturePose(TCameraTaskPoint* point);
    void ShowPoint(TCameraTaskPoint* point);
    void RenumberPoints(TCameraTrack* track, TCameraTaskPoint* point, int32_t value);
    // The point after / before point in its track by num; nullptr at the ends.
    TCameraTaskPoint* NextPoint(TCameraTrack* track, TCameraTaskPoint* point);
    TCameraTaskPoint* PrevPoint(TCameraTrack* track, TCameraTaskPoint* point);
    TCameraTrack* NextTrack(TCameraTrack* track);
    void AppendWayPoint(TCameraTaskPoint* point);
    void Play();
    void playTracks(TCameraTrack* first, TCameraTrack* last);
    void StartPlaying();
    void StopPlaying();
    void StopTrack();
    void Clear();

    TBaseGameObjectList* Tracks();
    bool Playing() const { return Playing_; }
    const TWayPointArray& WayPoints() const { return WayPoints_; }

protected:
    ~TCameraPlayer() override = default;

private:
    void MakeChildren();
    // The end of a played flight.
    void FlightDone();

    TWayPointArray WayPoints_;
    bool Playing_ = false;
};
