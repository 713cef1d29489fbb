/*
 * Registers the HUD node classes under their text names, partly by direct calls and partly through
 * the list and viewport helpers.
 */
#include "interface/IE_Hud.h"

#include "core/eClassManager.h"
#include "interface/IE_Lists.h"
#include "interface/IE_ViewportNode.h"

// Each string matches its class name; renaming one changes the name under which the class registry
// knows it.
void RegisterHudNodeClasses()
{
    RegisterClassAs<TGameTimer>("TGameTimer");
    RegisterListNodeClasses();
    RegisterClassAs<TMovingNode>("TMovingNode");
    RegisterClassAs<TActiveHelperBar>("TActiveHelperBar");
    RegisterClassAs<TAHObjParamBar>("TAHObjParamBar");
    RegisterClassAs<TAHObjComplexParamBar>("TAHObjComplexParamBar");
    RegisterClassAs<TAHSpeed>("TAHSpeed");
    RegisterClassAs<TAHRange>("TAHRange");
    RegisterClassAs<TAHLayer>("TAHLayer");
    RegisterClassAs<TNoiseGenerator>("TNoiseGenerator");
    RegisterClassAs<TIndicator>("TIndicator");
    RegisterClassAs<TVarFOV>("TVarFOV");
    RegisterClassAs<TCommandPanel>("TCommandPanel");
    RegisterViewportNodeClasses();
}
