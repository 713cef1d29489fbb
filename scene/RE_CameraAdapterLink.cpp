/*
 * Holds one process-wide maker pointer, null until a caller sets it.
 */
#include "scene/RE_CameraAdapterLink.h"

namespace {
TCameraAdapterMaker CameraAdapterMaker = nullptr;
}

void RE_SetCameraAdapterMaker(TCameraAdapterMaker maker) { CameraAdapterMaker = maker; }

TCameraAdapterMaker RE_GetCameraAdapterMaker() { return CameraAdapterMaker; }
