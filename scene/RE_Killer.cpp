/*
 * Ties a unit's life to another object: the constructor links to the watched object, and Message
 * releases the unit when that object reports its end.
 */
#include "scene/RE_Killer.h"

#include "core/Errors.h"
#include "render/RE_BaseRenderUnit.h"

KillerClass::KillerClass(TBaseRenderUnit* bruToKill, TEngineObject* link) : ClamClass(bruToKill)
{
    if (!bruToKill) {
        ReportError("KillerClass.Init: bruToKill = nil", "mhl");
        return;
    }
    if (!link) {
        ReportError("KillerClass.Init: _link = nil", "mhl");
        return;
    }
    BruToKill_ = bruToKill;
    // Stored as GetSelf's result because Message compares the sender's GetSelf with it.
    LinkObj_ = link->GetSelf();
    Link(LinkObj_);
}

void KillerClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender && LinkObj_ && sender->GetSelf() == LinkObj_ && BruToKill_) {
        TBaseRenderUnit* unit = BruToKill_;
        // Both pointers are cleared before ReleaseSelf, so a message arriving during the release
        // fails the test above and cannot release the unit twice.
        BruToKill_ = nullptr;
        LinkObj_ = nullptr;
        unit->ReleaseSelf();
    }
    ClamClass::Message(sender, msg, param);
}

namespace {

TEngineObject* MakeKiller(TBaseRenderUnit* carrier, TEngineObject* link)
{
    return new KillerClass(carrier, link);
}

}  // namespace

void RE_InstallKillerMaker()
{
    BRUComponentMakers().Killer = &MakeKiller;
}
