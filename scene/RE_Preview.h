#pragma once
// The preview scenes the interface draws into its viewports (dialog heads,
// inventory items, hangar ships), and the video end event of a preview.
// Every fault is a fatal report ("mhl").
#include <cstdint>
#include <string>

class TBaseRenderUnit;
class TEngineObject;
class TMorphedAnimatedObjClass;
class ShipClass;

// The talking head of mesh under root, named text, playing; when the model
// has a "base2" object a second, looping figure follows the first and is the
// answer. nullptr after a report.
TMorphedAnimatedObjClass* AddHead(TBaseRenderUnit* root, const std::string& mesh, const std::string& text,
                                  const std::string& scene, int32_t viewportKey);
// An item of mesh under root, turning about z, looping; added to root once.
TMorphedAnimatedObjClass* AddItemPreview(TBaseRenderUnit* root, const std::string& mesh, const std::string& text,
                                         const std::string& scene, int32_t viewportKey);
// On the preview root: renamed "vpch_" + ship, its "scene" (found or made,
// with its own lights), a turning ship lit by two scene lights only, the
// viewport's camera looking at it from 1.5 radii, all in layer 2.
ShipClass* BuildShipPreview(TBaseRenderUnit* previewRoot, const std::string& ship, int32_t viewportKey);
// The ships of the preview root's "scene" released and its lights emptied:
// the next BuildShipPreview on that root shows its ship alone, in two lights.
void ClearShipPreview(TBaseRenderUnit* previewRoot);
// The first figure under unit (itself included) that plays a video gets
// event as its end event; without one nothing changes.
void SetPreviewVideoEvent(TBaseRenderUnit* unit, TEngineObject* event);
