#pragma once
// A figure whose animation holds exactly two cameras moves its viewport's
// camera along them through a camera adapter. The adapter lives in physics/,
// above scene/, so physics sets the maker at start-up; without a maker a
// figure makes no adapter.
#include <string>

#include "render/RE_CMTree.h"

class TBaseRenderUnit;
class IViewportCamera;
class TEngineObject;

// Makes the adapter driving camera, carried by carrier, and binds it to the
// tree's eye and target cameras. Answers the adapter, which the figure frees
// (Free) when it goes, or nullptr.
using TCameraAdapterMaker = TEngineObject* (*)(IViewportCamera* camera, TBaseRenderUnit* carrier,
                                               const TCMTreeRef& tree, const std::string& eyeCamera,
                                               const std::string& targetCamera);

// nullptr clears the maker.
void RE_SetCameraAdapterMaker(TCameraAdapterMaker maker);
TCameraAdapterMaker RE_GetCameraAdapterMaker();
