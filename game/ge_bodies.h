#pragma once
// The bodies of game objects as their creation events build them:
// - engine_AddObj: the body and flight unit of a scene object through
//   TEnv.AddObjectAdv, placed by the template its string fields select (a
//   universal helper of the planet system or of a location, a helper of a
//   parent ship, the parent ship itself, or a position text);
// - engine_ChangeObjMesh, the script function: the body of an object of
//   "obj" loads another model;
// - the planet bodies and rocket bodies wait for the planets and rockets.
class TBaseGameSceneObject;
class TBaseGameObject;

void engine_AddObj(TBaseGameSceneObject* object);
void AddEnvObjForGameObject(TBaseGameSceneObject* object);
void engine_AddRocketAdv(TBaseGameSceneObject* rocket);

// The game's world script functions (engine_ChangeObjMesh).
void GE_RegisterBodyFunctions();
