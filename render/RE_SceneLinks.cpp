#include "render/RE_SceneLinks.h"

IRenderEnvironment* RenderEnvironment = nullptr;
