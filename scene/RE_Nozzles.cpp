/*
 * Gives a unit its engine jets and jet lamps and scales them by thrust. A build hook asks the unit
 * for INozzles, and CreateNozzles goes through the model's nozzle list, making a record and an
 * effect jet where an effect is named, and a lamp. The controller keeps checked and bare
 * references in parallel lists, so a change must touch both. Jets are pooled, hence a record
 * remembers the handle next to the pointer, and a version counter shared by the records tells
 * SetThrust when its flat copy of the driven jets is out of date. QueryNozzles finds the
 * controller by handle.
 */
#include "scene/RE_Nozzles.h"

#include <algorithm>
#include <bit>
#include <exception>

#include "core/Errors.h"
#include "core/misc.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_FXServices.h"
#include "render/RE_MeshTable.h"
#include "render/RE_UnitLoad.h"
#include "scene/RE_Lamp.h"
#include "scene/RE_Ship.h"

namespace {

INozzleJet* JetFace(TBaseRenderUnit* jet)
{
    void* p = nullptr;
    return jet && jet->QueryInterface(IID_INozzleJet, &p) ? static_cast<INozzleJet*>(p) : nullptr;
}

// Build step: the unit's nozzles when it answers INozzles.
void BuildNozzles(const TShipBuildContext& c)
{
    void* p = nullptr;
    if (c.Unit && c.Unit->QueryInterface(IID_INozzles, &p) && p)
        static_cast<INozzles*>(p)->CreateNozzles(c.Model, c.Tree);
}

}  // namespace

void RE_InstallNozzles()
{
    // BuildNozzles is local to this file, so ship building reaches it through this hook alone.
    ShipBuildHooks().Nozzles = &BuildNozzles;
}

TBaseRenderUnit* TBRUFXStruct::GetJet() const
{
    // A pooled jet handed to another ship has been let go of (and has a new
    // handle); one killed or cleared with the scene is dead or discarded
    // until then. Driving either would steer someone else's exhaust.
    TBaseRenderUnit* jet = JetUnit_;
    if (!jet || jet->Handle() != Jet_ || jet->_Is(BRU_DEAD) || jet->_Is(BRU_UNDEFINED)) return nullptr;
    return jet;
}

// The handle is stored beside the pointer so that GetJet can tell a reused jet. GetJet reads
// through that pointer, so LetGoOfJet must drop it when the jet is freed; Link(jet) in
// CreateNozzle is what brings the notice. Raising the version makes each controller rebuild its
// copy before it next drives its jets.
void TBRUFXStruct::SetJet(TBaseRenderUnit* jet, INozzleJet* face)
{
    Jet_ = jet ? jet->Handle() : 0;
    JetUnit_ = jet;
    JetFace_ = face;
    ++Version_;
}

void TBRUFXStruct::LetGoOfJet()
{
    JetUnit_ = nullptr;
    JetFace_ = nullptr;
    ++Version_;
}

// --- NozzlesController -----------------------------------------------------------------------

bool NozzlesController::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_INozzles) {
        *out = static_cast<INozzles*>(this);
        return true;
    }
    if (iid == IID_INozzlesControl) {
        *out = static_cast<INozzlesControl*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void NozzlesController::Init(TBaseRenderUnit* unit)
{
    Jets_.clear();
    JetRecords_.clear();
    Driven_.clear();
    Owned_.clear();
    Lamps_.clear();
    LampUnits_.clear();
    Unit_ = unit;
    if (unit) Link(unit);
    Released_ = 0;
}

void NozzlesController::ReleaseOnce()
{
    // The flag goes up before Release, so a call that comes back here while the object is going
    // does nothing. Both the unit's end and ForgetNozzles lead here.
    if (Released_) return;
    Released_ = 1;
    Release();
}

void NozzlesController::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender && sender == Unit_) {
        Unit_ = nullptr;
        ReleaseOnce();
    }
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender) {
        // The slot is emptied, not erased: LampUnits_ must stay index for index with Lamps_.
        for (TLampClass*& l : LampUnits_)
            if (static_cast<TEngineObject*>(l) == sender) l = nullptr;
    }
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender)
        for (const std::shared_ptr<TBRUFXStruct>& r : Owned_)
            if (static_cast<TEngineObject*>(r->JetUnit()) == sender) r->LetGoOfJet();
    TEngineObject::Message(sender, msg, param);
}

std::string NozzlesController::UnitName() const
{
    return Unit_ ? Unit_->GetName() : std::string();
}

void NozzlesController::Free()
{
    TickAhead_.Leave(*this);
    const std::string name = UnitName();
    const std::string hex = Unit_ ? Unit_->GetHex() : std::string("00000000");
    try {
        // Only the records made here go; a wing's, listed here while it was
        // attached, are the wing's to dispose of (both did, when the ship
        // went first).
        Jets_.clear();
        JetRecords_.clear();
        Driven_.clear();
        Owned_.clear();
    } catch (const std::exception&) {
        ReportError("NozzlesController.Free AV: \"" + name + "\"[" + hex + "] try release NozzlesJetList", "mhl");
    }
    try {
        Lamps_.clear();
        LampUnits_.clear();
    } catch (const std::exception&) {
        ReportError("NozzlesController.Free AV: \"" + name + "\"[" + hex + "] try release JetLampsList", "mhl");
    }
    Unit_ = nullptr;
    TEngineObject::Free();
}

// The first controller given a record becomes its owner and keeps a strong reference in Owned_;
// the jet lists hold it weakly. JetRecords_ has the bare pointer at the same index, to be followed
// only after the weak pointer there has been found alive.
void NozzlesController::AddJet(const std::shared_ptr<TBRUFXStruct>& record)
{
    if (!record) return;
    if (!record->Owner) {
        record->Owner = Handle();
        Owned_.push_back(record);
    }
    Jets_.push_back(record);
    JetRecords_.push_back(record.get());
    // Listing a record does not move the shared version, so the copy is marked stale by hand.
    DrivenVersion_ = 0;
}

void NozzlesController::ListLamp(uint32_t handle)
{
    TLampClass* lamp = LampAt(handle);
    Lamps_.push_back(handle);
    LampUnits_.push_back(lamp);
    if (lamp && !IsSubscriber(lamp)) Link(lamp);
}

void NozzlesController::AddLamp(TLampClass* lamp)
{
    if (lamp) ListLamp(lamp->Handle());
}

// Borrows another list's records: no owner is set and Owned_ is not touched, so this controller
// does not keep them alive.
void NozzlesController::AddJets(const TNozzleJetList* list)
{
    if (!list) return;
    for (const std::weak_ptr<TBRUFXStruct>& w : *list)
        if (std::shared_ptr<TBRUFXStruct> r = w.lock()) {
            Jets_.push_back(r);
            JetRecords_.push_back(r.get());
            DrivenVersion_ = 0;
        }
}

void NozzlesController::AddLamps(const TNozzleLampList* list)
{
    if (!list) return;
    // The list may be this controller's own.
    const TNozzleLampList given = *list;
    for (uint32_t h : given) ListLamp(h);
}

// Marks each jet released, then closes the gaps in both lists in one pass, duplicates included:
// taking a from [a, b, a, c] moves b to 0 and c to 1, and the resize to 2 leaves [b, c]. An owned
// record stays in Owned_.
void NozzlesController::RemoveJets(const TNozzleJetList& list)
{
    // The list may be this controller's own.
    const TNozzleJetList given = list;
    for (const std::weak_ptr<TBRUFXStruct>& w : given) {
        std::shared_ptr<TBRUFXStruct> r = w.lock();
        if (!r) continue;
        if (TBaseRenderUnit* jet = r->GetJet()) jet->_Set(BRU_JETRELEASED);
        size_t kept = 0;
        for (size_t i = 0; i < Jets_.size(); ++i) {
            if (Jets_[i].lock() == r) continue;
            // Not onto itself: a weak_ptr moved onto itself ends empty.
            if (kept != i) {
                Jets_[kept] = std::move(Jets_[i]);
                JetRecords_[kept] = JetRecords_[i];
            }
            ++kept;
        }
        Jets_.resize(kept);
        JetRecords_.resize(kept);
        DrivenVersion_ = 0;
    }
}

TLampClass* NozzlesController::LampAt(uint32_t handle) const
{
    auto* lamp = handle ? FindObjectByHandleAs<TLampClass>(handle) : nullptr;
    return lamp && !lamp->_Is(BRU_DEAD) && !lamp->_Is(BRU_UNDEFINED) ? lamp : nullptr;
}

void NozzlesController::RemoveLamps(const TNozzleLampList& list)
{
    const TNozzleLampList given = list;
    for (uint32_t h : given) {
        if (TLampClass* lamp = LampAt(h)) lamp->ReleaseSelf();
        // Walks backwards so that an erase shifts only entries already tested; a handle listed
        // twice goes both times.
        for (size_t i = Lamps_.size(); i-- > 0;)
            if (Lamps_[i] == h) {
                Lamps_.erase(Lamps_.begin() + static_cast<std::ptrdiff_t>(i));
                LampUnits_.erase(LampUnits_.begin() + static_cast<std::ptrdiff_t>(i));
            }
    }
}

// Only the first record of that name, in any letter case, is switched. Enabled is stored even when
// the jet is gone, which is no error; the report is for an unknown name.
void NozzlesController::EnableJet(const std::string& jetName, bool on)
{
    for (const std::weak_ptr<TBRUFXStruct>& w : Jets_) {
        std::shared_ptr<TBRUFXStruct> r = w.lock();
        if (!r || !StrSameNoCase(r->JetName, jetName)) continue;
        r->Enabled = on ? 1 : 0;
        if (TBaseRenderUnit* jet = r->GetJet()) {
            if (on)
                jet->_Set(BRU_NOZZLEON);
            else
                jet->_Clear(BRU_NOZZLEON);
        }
        return;
    }
    ReportError("Undefined request (bruFX name=\"" + UnitName() + "\", FXIndex=\"" + jetName + "\")", "mhl");
}

// Writes to the jets only when something may have changed: a second call with the same life and
// spawn touches just the lamps, provided no jet was left out and the shared write count has not
// moved.
void NozzlesController::SetThrust(float lamp, float life, float spawn)
{
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winvalid-offsetof"
    // What it reads of the controller, from the first list to the mark
    // after the tick order's links: two lines (the controller starts one).
    static_assert(offsetof(NozzlesController, Driven_) / 64 + 1 ==
                  offsetof(NozzlesController, DrivesFromRecords_) / 64);
#pragma clang diagnostic pop
    if (FXPoorEffects()) return;
    TickAhead_.Start(*this);
    for (const TLampClass* l : LampUnits_)
        if (l) l->AskForIntensity();
    // Must come before Driven_ is read: the copy holds bare unit pointers, and the version moves
    // when a record loses its jet.
    if (DrivenVersion_ != TBRUFXStruct::Version()) CopyDriven();
    // As the record's GetJet would answer now.
    auto drive = [life, spawn](TBaseRenderUnit* jet, uint32_t handle, INozzleJet* face) {
        if (jet->Handle() != handle || jet->_Is(BRU_DEAD) || jet->_Is(BRU_UNDEFINED) || !jet->_Is(BRU_JET))
            return false;
        face->ScaleSpawnTimeDelta(spawn);
        face->ScaleLifeTime(life);
        return true;
    };
    if (!DrivesFromRecords_) {
        // A jet driven then and left out now (gone, or its bit cleared) holds
        // what it was given either way; one left out then may hold anything.
        const bool same = DrivenWrites_ == TNozzleJetScales::Writes &&
                          std::bit_cast<uint32_t>(life) == std::bit_cast<uint32_t>(DrivenLife_) &&
                          std::bit_cast<uint32_t>(spawn) == std::bit_cast<uint32_t>(DrivenSpawn_);
        if (!same) {
            bool all = OwnFaces_;
            // The call to drive stands left of && so that it runs for each jet even after one has
            // been left out.
            for (const TDriven& d : Driven_) all = drive(d.Unit, d.Jet, d.Face()) && all;
            DrivenLife_ = life;
            DrivenSpawn_ = spawn;
            // The count is taken after the writes above, so it includes them. When a jet was left
            // out, 0 is stored instead to have the next call write again.
            DrivenWrites_ = all ? TNozzleJetScales::Writes : 0;
        }
    } else
        for (size_t i = 0; i < Jets_.size(); ++i) {
            const TBRUFXStruct* r = JetRecords_[i];
            if (Jets_[i].expired() || !r->JetUnit() || !r->JetFace()) continue;
            drive(r->JetUnit(), r->JetHandle(), r->JetFace());
        }
    for (TLampClass* l : LampUnits_)
        if (l && !l->_Is(BRU_DEAD) && !l->_Is(BRU_UNDEFINED)) l->SetIntensityFactor(lamp);
    TickAhead_.End({});
}

// Flattens the records into unit, handle and the face's byte distance from the unit: a face 64
// bytes into the jet is stored as 64. If a distance does not fit 32 bits, Driven_ is emptied and
// SetThrust walks the records. Dead jets are copied too, since drive tests for them at each call.
void NozzlesController::CopyDriven()
{
    Driven_.clear();
    DrivesFromRecords_ = false;
    OwnFaces_ = true;
    DrivenWrites_ = 0;
    for (size_t i = 0; i < Jets_.size(); ++i) {
        if (Jets_[i].expired()) continue;
        const TBRUFXStruct* r = JetRecords_[i];
        TBaseRenderUnit* jet = r->JetUnit();
        // Without a face nothing is driven.
        if (!jet || !r->JetFace()) continue;
        const auto at = intptr_t(reinterpret_cast<uintptr_t>(r->JetFace()) - reinterpret_cast<uintptr_t>(jet));
        if (at != intptr_t(int32_t(at))) DrivesFromRecords_ = true;
        if (JetFace(jet) != r->JetFace()) OwnFaces_ = false;
        Driven_.push_back({jet, r->JetHandle(), int32_t(at)});
    }
    if (DrivesFromRecords_) Driven_.clear();
    DrivenVersion_ = TBRUFXStruct::Version();
}

void NozzlesController::AskForLines() const
{
    __builtin_prefetch(this);
    __builtin_prefetch(&Driven_);
    for (const char *at = reinterpret_cast<const char*>(Driven_.data()),
                    *end = reinterpret_cast<const char*>(Driven_.data() + Driven_.size());
         at < end; at += 64)
        __builtin_prefetch(at);
    if (!Driven_.empty()) __builtin_prefetch(reinterpret_cast<const char*>(Driven_.data() + Driven_.size()) - 1);
    __builtin_prefetch(LampUnits_.data());
}

void NozzlesController::AskForReads(const TTickReads&) const
{
    // The first line of each jet driven.
    for (const TDriven& d : Driven_) __builtin_prefetch(d.Unit);
}

void NozzlesController::SetJetsVisible(bool on)
{
    for (const std::weak_ptr<TBRUFXStruct>& w : Jets_) {
        std::shared_ptr<TBRUFXStruct> r = w.lock();
        if (TBaseRenderUnit* jet = r ? r->GetJet() : nullptr) jet->SetVisible(on);
    }
}

void NozzlesController::CreateNozzles(TEngineObject* model, const TCMTreeRef&)
{
    if (!GameMeshTable || !model || !Unit_) return;
    TEngineObject* list = GameMeshTable->GetChild(model, "nozzles");
    if (!list) return;
    const std::vector<TEngineObject*> nozzles = GameMeshTable->GetChildren(list);
    int32_t index = 0;
    try {
        // The number is the entry's place in the list, from 0. An exception ends the whole loop,
        // so the nozzles after it are not made.
        for (TEngineObject* nozzle : nozzles) CreateNozzle(nozzle, index++);
    } catch (const EShutdownRequested&) {
        throw;
    } catch (const std::exception&) {
        ReportError("ShipClass.CreateNozzles: " + UnitName(), "mhl");
    }
}

void NozzlesController::CreateNozzle(TEngineObject* nozzle, int32_t index)
{
    const std::string name = UnitName();
    const std::string fxName = MeshChildText(nozzle, "fx_name");
    const std::string helperName = MeshChildText(nozzle, "helper_name");
    TBaseRenderUnit* jet = nullptr;
    std::shared_ptr<TBRUFXStruct> record;
    if (!fxName.empty()) {
        record = std::make_shared<TBRUFXStruct>();
        record->EffectName = fxName;
        record->HelperName = helperName;
        record->JetName = helperName + IntToStr32(index);
        // Listed before the jet exists: when a step below fails, the record remains without a jet
        // and GetJet answers nullptr for it. Those early returns also skip the lamp.
        AddJet(record);
        FXDescrStruct d;
        if (!Unit_->GetHelper(helperName, d.JetBRU) || !d.JetBRU) {
            ReportError("ShipClass.CreateNozzles: " + name + ": GetHelper(" + helperName + ",fxdesc.JetBRU)", "mhl");
            return;
        }
        TBaseRenderUnit* templ = TBaseRenderUnit::FindFXTemplate(fxName, &FXNozzleJetList());
        if (!templ) return;
        TBaseRenderUnit* root = Unit_->GetRoot();
        jet = root ? root->SpawnEffect(templ, &d) : nullptr;
        if (!jet || std::string(jet->ClassName()) != "FXJetClass" || !JetFace(jet)) {
            ReportError("ShipClass.CreateNozzles: fxjet.ClassType<>FXJetClass", "mhl");
            return;
        }
        jet->SetName(name + "_" + Unit_->GetHex() + ".fxjet_" + jet->GetHex());
        Unit_->Link(jet);
        Link(jet);
        record->SetJet(jet, JetFace(jet));
    }
    if (!FXPoorEffects()) {
        TBaseRenderUnit* helper = nullptr;
        const bool hasHelper = Unit_->GetHelper(helperName, helper) && helper;
        // Without helpers the lamp stands at the unit's origin, not at
        // whatever the variable held.
        TD3DXVector3 position{0, 0, 0};
        Unit_->GetWHelper(helperName, position);
        auto* lamp = dynamic_cast<TLampClass*>(Unit_->AddLamp("lamp for " + name + "jet", position, 10));
        if (lamp) {
            if (hasHelper) lamp->FollowUnit(helper);
            AddLamp(lamp);
            lamp->SetModeStatic();
            const std::string color = MeshChildText(nozzle, "color");
            if (!color.empty()) {
                lamp->SetName(name + ".jetlamp_" + lamp->GetHex());
                // The field holds hex digits without a prefix, alpha first: "80FF8000" has alpha
                // 0x80, that is 128, and so gives an intensity of 128 / 255, about 0.5.
                const auto argb =
                    static_cast<uint32_t>(ads2i("$" + color, "ShipClass.CreateNozzles: " + name + ": color"));
                lamp->SetColor(argb);
                lamp->SetIntensity(static_cast<float>(argb >> 24) / 255.0f);
                if (const std::string texture = MeshChildText(nozzle, "texture"); !texture.empty())
                    lamp->SetTexture(texture);
                lamp->SetSize(MeshChildFloat(nozzle, "size"));
                lamp->SetFrequency(MeshChildFloat(nozzle, "frequency"));
                // Only a lamp with a colour gets here; others are left in the static mode set
                // above. A field of 25 is passed as 0.25.
                lamp->SetModeRandom(MeshChildFloat(nozzle, "percents") * 0.01f);
            }
            INozzleJet* j = JetFace(jet);
            // A jet of thickness 2 gives a lamp of size 3; a nozzle without an effect has no jet
            // and uses its "size" field.
            lamp->SetCurSize(j ? 1.5f * j->GetThickness() : MeshChildFloat(nozzle, "size"));
        }
    }
    if (record) EnableJet(record->JetName, true);
}

// --- what ships and wings answer ---------------------------------------------------------------

bool QueryNozzles(TBaseRenderUnit* unit, uint32_t& slot, bool create, const TGUID& iid, void** out)
{
    // A controller already released counts as none, so with create set a new one takes its place
    // in slot; without it the answer is false and *out is null.
    auto* c = slot ? FindObjectByHandleAs<NozzlesController>(slot) : nullptr;
    if (c && c->IsReleased()) c = nullptr;
    if (!c && create) {
        c = new NozzlesController();
        c->Init(unit);
        slot = c->Handle();
    }
    if (!c) {
        *out = nullptr;
        return false;
    }
    return c->QueryInterface(iid, out);
}

void ForgetNozzles(uint32_t& slot)
{
    auto* c = slot ? FindObjectByHandleAs<NozzlesController>(slot) : nullptr;
    slot = 0;
    if (c) c->ReleaseOnce();
}
