/*
 * Sets up the units for showing a single head, item or ship in a viewport of its own. Each builder
 * creates its units under the root it is given, loads the model, and ties the result to the
 * caller's viewport key. Heads and items name their scene in the load call, whereas a ship hangs
 * under a child unit called "scene", which is looked up by that name and reused. Clearing a ship
 * preview therefore releases the ships and lights but leaves that child in place for the next
 * build.
 */
#include "scene/RE_Preview.h"

#include <algorithm>
#include <cmath>

#include "core/Errors.h"
#include "render/RE_MultiroleBRU.h"
#include "render/RE_Scene.h"
#include "render/RE_Shader.h"
#include "render/RE_UnitLoad.h"
#include "render/RE_Video.h"
#include "render/RE_Viewport.h"
#include "scene/RE_Light.h"
#include "scene/RE_MorphedAnimatedObj.h"
#include "scene/RE_Nozzles.h"
#include "scene/RE_PhysicOps.h"
#include "scene/RE_Ship.h"

namespace {

// Camera bits a preview's camera must not run: user control and fluctuation.
constexpr uint64_t PreviewCameraOff = 1 | 8;
constexpr uint32_t FillMode = 8;
constexpr uint32_t FillSolid = 3;

TMorphedAnimatedObjClass* NewFigure(TBaseRenderUnit* root)
{
    // The cast is unchecked: it relies on Init of this very class producing an object of it.
    return static_cast<TMorphedAnimatedObjClass*>(TMorphedAnimatedObjClass::Class().Init(root));
}

// The rotator component as the scene's class, for its axis and speed.
RotatorClass* RotatorOf(TBaseRenderUnit* unit)
{
    // Null both when the unit has no rotator and when its rotator is of another class, so callers
    // test the result.
    return dynamic_cast<RotatorClass*>(unit->GetRotator());
}

}  // namespace

TMorphedAnimatedObjClass* AddHead(TBaseRenderUnit* root, const std::string& mesh, const std::string& text,
                                  const std::string& scene, int32_t viewportKey)
{
    TMorphedAnimatedObjClass* answer = nullptr;
    GuardedAs("TBaseRenderUnit.AddHead: " + mesh, [&] {
        TMorphedAnimatedObjClass* head = NewFigure(root);
        head->_Set2(BRU2_KEEPLIGHTS);
        head->Load(mesh, text, scene, "base", true, 0);
        head->Play(0);
        head->SetViewportID(viewportKey);
        // Set before "base2" is looked for: a model without it leaves the lambda early, and the
        // head itself is returned.
        answer = head;
        GeomObjStruct* base2 = nullptr;
        const TCMTreeRef& tree = head->GetModelTree();
        if (!tree || !tree->FindGeomObj("base2", base2)) return;
        TMorphedAnimatedObjClass* second = NewFigure(root);
        second->_Set2(BRU2_KEEPLIGHTS);
        second->Load(mesh, text, scene, "base2", false, 0);
        head->SetFollower(second);
        second->Play(0);
        second->SetLoop(true);
        second->SetViewportID(viewportKey);
        // With two figures the caller gets the second one, not the head, which is linked to it
        // only through SetFollower.
        answer = second;
    });
    return answer;
}

TMorphedAnimatedObjClass* AddItemPreview(TBaseRenderUnit* root, const std::string& mesh, const std::string& text,
                                         const std::string& scene, int32_t viewportKey)
{
    (void)scene;  // items always take their background from "items_scene"
    TMorphedAnimatedObjClass* item = NewFigure(root);
    item->Load(mesh, text, "items_scene", "base", true, FIGURE_SCENE_BACKGROUND | FIGURE_SCENE_AMBIENT);
    if (RotatorClass* rotator = RotatorOf(item)) rotator->SetAxisFlags(ROT_Z);
    item->_Set2(BRU2_KEEPLIGHTS);
    if (const TCMTreeRef& tree = item->GetModelTree()) {
        GeomObjStruct* base = nullptr;
        // The lookup only tests that "base" exists; the matrix is fetched separately, and without
        // the object the item keeps the one it had after loading.
        if (tree->FindGeomObj("base", base)) item->SetLocalMatrix(tree->GetObjectMatrix("base"));
    }
    item->Play(0);
    item->SetLoop(true);
    item->SetViewportID(viewportKey);
    return item;
}

ShipClass* BuildShipPreview(TBaseRenderUnit* previewRoot, const std::string& shipName, int32_t viewportKey)
{
    previewRoot->_Set2(BRU2_SHIPPREVIEW);
    previewRoot->SetName("vpch_" + shipName);

    // Only the scene and its light holder are reused. A ship from an earlier build is not removed
    // here; ClearShipPreview does that.
    TBaseRenderUnit* scene = previewRoot->FindChildBRU("scene");
    if (!scene) {
        scene = SceneClass::Class().Init(previewRoot);
        // The scene carries its lights itself: the preview root may be
        // freed while the scene, which a clean-up never tears down, lives on.
        LightClass::Create(scene);
        previewRoot->AddChild(scene);
        scene->SetName("scene");
    }

    auto* ship = static_cast<ShipClass*>(ShipClass::Class().Init(scene));
    scene->AddChild(ship);
    ShipConfigClass* config = ShipConfigClass::Create();
    config->SetFlag(false);
    ship->LoadModel(shipName, shipName, config);  // the builder frees the configuration

    ship->_Set2(BRU2_PARENTLIGHTS);
    if (RotatorClass* rotator = RotatorOf(ship)) {
        rotator->SetAxisFlags(ROT_Z);
        rotator->SetZSpeed(0.2f);
    }
    ship->SetViewportID(viewportKey);
    ship->SetPosition({0, 0, 0});
    ship->SetLightingMode(4);
    // The pointer itself is not used: the request is there for its side effect, ahead of hiding
    // the jets.
    void* nozzles = nullptr;
    ship->QueryInterface(IID_INozzles, &nozzles);  // made on first request
    void* control = nullptr;
    if (ship->QueryInterface(IID_INozzlesControl, &control) && control)
        static_cast<INozzlesControl*>(control)->SetJetsVisible(false);
    if (IRenderStatesInterface* states = ship->GetRenderStates()) {
        states->AddSetState(FillMode, FillSolid, "");
        states->AddRestoreState(FillMode, FillSolid, "");
    }

    // Read after LoadModel, because the camera distance, near plane and light position below all
    // scale with the loaded hull.
    const float r = ship->GetRadiusSingle();
    if (IViewportCamera* camera = RootViewports ? RootViewports->GetViewportCamera(viewportKey) : nullptr) {
        camera->ClearModeBits(PreviewCameraOff);
        // The eye sits on the cube's diagonal, so its distance is c times the root of 3, which is
        // 1.5 r: for r = 2, c is about 1.73 and the distance 3.
        const float c = r * std::sqrt(3.0f) / 2.0f;
        camera->PlaceAt({c, c, c}, {0, 0, 0});
    }
    // The eye stands 1.5 radii from the centre, the hull as near as half a
    // radius: the scene's near plane would cut the front of a small ship
    // away and show its dark inside.
    if (RootViewports && r > 0) RootViewports->SetNearPlane(viewportKey, std::min(VIEWPORT_NEAR, 0.25f * r));

    if (ILights* lights = scene->GetLights()) {
        // The first light shares the camera's diagonal but lies farther out, about 2.6 r from the
        // centre against 1.5 r, so it lights the side facing the viewer.
        const float d = 1.5f * r;
        lights->AddPointLight("scenelight", {d, d, d}, 0xFFFFFF, 0xFFFFFF, 1.0f, 0.0f);
        lights->AddPointLight("scenelight", {0, 0, 0}, 0xFFFFFF, 0xFFFFFF, 1.0f, 0.0f);
    }
    // Done last, when the ship is already a child of the scene and can be reached from it.
    scene->SetLayerRecursive(2);
    return ship;
}

void ClearShipPreview(TBaseRenderUnit* previewRoot)
{
    TBaseRenderUnit* scene = previewRoot ? previewRoot->FindChildBRU("scene") : nullptr;
    if (!scene) return;
    for (TBaseRenderUnit* child : scene->ChildsBRU)
        if (auto* ship = dynamic_cast<ShipClass*>(child)) ship->ReleaseSelf();
    if (auto* lights = dynamic_cast<LightClass*>(scene->GetLights())) lights->Clear();
}

void SetPreviewVideoEvent(TBaseRenderUnit* unit, TEngineObject* event)
{
    // Only the first figure found receives the event; with no figure, another class or no video
    // renderer the call does nothing.
    const std::vector<TBaseRenderUnit*> figures = unit->GetUnitsByFlags(BRU_FIGURE_B);
    if (figures.empty()) return;
    auto* figure = dynamic_cast<TMorphedAnimatedObjClass*>(figures.front());
    if (!figure) return;
    if (IVideoRenderer* video = figure->GetVideoRenderer()) video->SetEndEvent(event);
}
