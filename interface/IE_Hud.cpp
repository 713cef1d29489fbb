#include "interface/IE_Hud.h"

#include "core/eClassManager.h"
#include "interface/IE_Lists.h"
#include "interface/IE_ViewportNode.h"

namespace {

template <class T>
void Register(const char* name)
{
    ClassManager().RegisterClass({name, []() -> TEngineObject* { return new T(); }});
}

}  // namespace

void RegisterHudNodeClasses()
{
    Register<TGameTimer>("TGameTimer");
    RegisterListNodeClasses();
    Register<TMovingNode>("TMovingNode");
    Register<TActiveHelperBar>("TActiveHelperBar");
    Register<TAHObjParamBar>("TAHObjParamBar");
    Register<TAHObjComplexParamBar>("TAHObjComplexParamBar");
    Register<TAHSpeed>("TAHSpeed");
    Register<TAHRange>("TAHRange");
    Register<TAHLayer>("TAHLayer");
    Register<TNoiseGenerator>("TNoiseGenerator");
    Register<TIndicator>("TIndicator");
    Register<TVarFOV>("TVarFOV");
    Register<TCommandPanel>("TCommandPanel");
    RegisterViewportNodeClasses();
}
