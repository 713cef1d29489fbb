#include "render/RE_Components.h"

#include "core/Errors.h"
#include "render/RE_BaseRenderUnit.h"

ClamClass::ClamClass(TBaseRenderUnit* carrier) : Carrier_(carrier)
{
    if (Carrier_) Link(Carrier_);
}

ClamClass* ClamClass::Create()
{
    ReportError("ClamClass.Create: use Init(_carrier) instead", "mhl");
    return nullptr;
}

void ClamClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && Carrier_ && sender && sender->GetSelf() == Carrier_->GetSelf()) {
        OnCarrierLost();
        Carrier_ = nullptr;
        // Already queued (released by its user in this frame): a second
        // Release would be a fatal "already in list".
        if (!InDestroyList()) Release();
    }
    TEngineObject::Message(sender, msg, param);
}

TBRUComponentMakers& BRUComponentMakers()
{
    // Render states and fog belong to this layer; the higher subsystems set
    // their makers at start-up.
    static TBRUComponentMakers makers{RE_MakeUnitRenderStates, RE_MakeUnitFog};
    return makers;
}
