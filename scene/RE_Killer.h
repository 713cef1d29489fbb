#pragma once
// The killer component: releases its carrier (ReleaseSelf) once when the
// watched object is freed. A carrier that goes first leaves it nothing to do.
#include "render/RE_Components.h"

class KillerClass : public ClamClass {
public:
    // Both are required: a nil one is a fatal report.
    KillerClass(TBaseRenderUnit* bruToKill, TEngineObject* link);
    const char* ClassName() const override { return "KillerClass"; }
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void OnCarrierLost() override { BruToKill_ = nullptr; }

    TBaseRenderUnit* GetBruToKill() const { return BruToKill_; }
    TEngineObject* GetLinkObj() const { return LinkObj_; }

protected:
    ~KillerClass() override = default;

private:
    TBaseRenderUnit* BruToKill_ = nullptr;
    TEngineObject* LinkObj_ = nullptr;
};

// Sets the killer maker of BRUComponentMakers.
void RE_InstallKillerMaker();
