/*
 * The numbers, texts and links of game objects live here as nodes of a named tree, which can be
 * set from text, read back as text and mirrored to a script. Links subscribe to their target both
 * ways, so they drop it when it goes; a name not found yet is left to a linker child, which looks
 * it up when its event fires. Rate parameters move "cur" by "speed" on each tick between their
 * bounds, and still cells mark steps that would change nothing. Look-ups and values are also
 * remembered outside the nodes, so a write that goes round the setters has to report the change
 * itself.
 */
#include "game/ge_param.h"

#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "game/ge_events.h"
#include "game/ge_script.h"
#include "platform/rtl.h"

YORV_REGISTER_GAME_CLASS(TGameObjectSubParam)
YORV_REGISTER_GAME_CLASS(TGameObjectCurSubParam)
YORV_REGISTER_GAME_CLASS(TGameObjectIntParam)
YORV_REGISTER_GAME_CLASS(TGameObjectStringParam)
YORV_REGISTER_GAME_CLASS(TGameObjectLink)
YORV_REGISTER_GAME_CLASS(TFractionLink)
YORV_REGISTER_GAME_CLASS(TGameMeshLink)
YORV_REGISTER_GAME_CLASS(TGameObjectParam)
YORV_REGISTER_GAME_CLASS(TGameObjectVectorParam)
YORV_REGISTER_GAME_CLASS(TGameMinMaxParam)
YORV_REGISTER_GAME_CLASS(TGameObjectInvisibilityParam)

namespace {

// Both directions of a subscription, each only when present: the two sides
// may already have dropped each other on a message.
void UnlinkBoth(TEngineObject* a, TEngineObject* b)
{
    b->RemoveSubscriberIfPresent(a);
    a->RemoveSubscriberIfPresent(b);
}

// Points self's target at obj with a two-way subscription, so either side
// learns when the other is freed.
void Retarget(TEngineObject* self, TEngineObject*& target, TEngineObject* obj)
{
    // Setting the same target again would otherwise undo the subscription only to make it anew.
    if (obj == target) return;
    if (target) UnlinkBoth(self, target);
    if (obj) self->Link(obj);
    target = obj;
}

}  // namespace

// --- Still steps ------------------------------------------------------------------------

struct TStillSteps::TTable {
    std::vector<uint8_t> Cells = std::vector<uint8_t>(1, 0);  // cell 0: none
    // Numbers given back. The last one in is handed out first, and Cells grows only when none is
    // waiting.
    std::vector<uint32_t> Free;
};

// Returns a cell number, not a pointer, because the cells can move when the table grows. The first
// call makes the table and returns 1, since place 0 is taken from the start; after Give(1) the
// next call returns 1 again.
uint32_t TStillSteps::Take()
{
    if (!Table_) {
        Table_ = new TTable;
        Cells_ = Table_->Cells.data();
    }
    uint32_t cell = 0;
    if (!Table_->Free.empty()) {
        cell = Table_->Free.back();
        Table_->Free.pop_back();
    } else {
        cell = static_cast<uint32_t>(Table_->Cells.size());
        Table_->Cells.push_back(0);
        // push_back may have moved the storage, and Cells_ is a bare pointer into it, so it is
        // fetched again.
        Cells_ = Table_->Cells.data();
    }
    Cells_[cell] = 0;
    return cell;
}

// 0 is accepted, so a parameter that took no cell can call this from its destructor. A cell must
// be given back only once: twice on the free list, it would later be shared by two parameters,
// each speaking for the other.
void TStillSteps::Give(uint32_t cell)
{
    if (!cell || !Table_) return;
    Cells_[cell] = 0;
    Table_->Free.push_back(cell);
}

// --- TGameObjectBaseParam --------------------------------------------------------------

void TGameObjectBaseParam::UpdateToEngine(const std::string& luaPath)
{
    // The script's value takes the same way as one set by text, so it meets the same parsing and
    // error reports.
    stringUpdate(LuaMirrorEvalStr(luaPath));
}

void TGameObjectBaseParam::NotifyChange(int32_t value)
{
    if (OnChange_) OnChange_(value);
}

// --- Floats ----------------------------------------------------------------------------

void TGameObjectSubParam::stringUpdate(const std::string& text)
{
    // The report's text only for a value ads2f refuses: a load reads every
    // value through here.
    const std::optional<double> parsed = text.empty() ? std::nullopt : rtl::ParseFloat(text);
    // An empty text counts as not parsed and also goes to ads2f; what that returns is stored. The
    // value is parsed in double and narrowed to float only at the end.
    const double v = parsed ? *parsed
                            : ads2f(text, "TGameObjectSubParam.stringUpdate error: инициализация обьекта " +
                                              GetDebugPath() + " неправильным значением" + text);
    SetValue(static_cast<float>(v));
}

std::string TGameObjectSubParam::stringValue()
{
    return FloatToStrSci(static_cast<double>(Value_));
}

void TGameObjectSubParam::UpdateToScript(const std::string& luaPath)
{
    MirrorAssign(*this, luaPath, "", stringValue());
}

void TGameObjectSubParam::CopyStructureTo(TBaseGameObject* target)
{
    TGameObjectBaseParam::CopyStructureTo(target);
    // Only onto a float: a script-made child of another class under the same
    // name keeps its own value.
    if (auto* t = CachedCast<TGameObjectSubParam>(target)) t->SetValue(Value_);
}

// Keeps "cur" inside its bounds. With bounds 0 and 100, a value of 130 is stored as 100 and -3 as
// 0. A NaN fails both comparisons and is stored as it is, which is why StepLeaves tests for it.
void TGameObjectCurSubParam::SetValue(float value)
{
    if (value > High_)
        Value_ = High_;
    else if (value < Low_)
        Value_ = Low_;
    else
        Value_ = value;
    Written();
}

// The bound is kept twice: here as the node's value, and as a clamp in the sibling "cur", which is
// what SetValue there reads. Without a parent or a "cur" only the value is kept. It is not
// compared with "max"; that node works the same way for the upper bound.
void TGameObjectMinSubParam::SetValue(float value)
{
    Value_ = value;
    if (!Parent_) return;
    if (auto* cur = CachedCast<TGameObjectCurSubParam>(Parent_->Find("cur"))) cur->SetLowClamp(value);
}

void TGameObjectMaxSubParam::SetValue(float value)
{
    Value_ = value;
    if (!Parent_) return;
    if (auto* cur = CachedCast<TGameObjectCurSubParam>(Parent_->Find("cur"))) cur->SetHighClamp(value);
}

// --- Integers and strings ----------------------------------------------------------------

void TGameObjectIntParam::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectBaseParam::Create(name, parent);
    SetValue(0);
}

void TGameObjectIntParam::CreateEmpty()
{
    TGameObjectBaseParam::CreateEmpty();
    SetValue(0);
}

void TGameObjectIntParam::Init(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectBaseParam::Init(name, parent);
    // Through SetValue, not by writing the field, so that an owner holding a copy and the change
    // handler learn of the reset.
    SetValue(0);
}

void TGameObjectIntParam::SetValue(int32_t value)
{
    // A kept copy holds the value already when it does not change: the
    // detection pass clears every target's "detected" each pass.
    const bool changed = Value_ != value;
    Value_ = value;
    // Before the handler, which may ask the owner.
    if (CopyOwner_ && changed) TellCopyOwner();
    // Called on each write, also when the value stays the same; only the owner's copy is spared
    // the repeat.
    NotifyChange(value);
}

void TGameObjectIntParam::TellCopyOwner()
{
    // The owner may be gone while its child lives on: asked by handle
    // (handles are never given twice, so a live one is still the owner).
    if (!Parent_ || FindObjectByHandle(CopyOwner_) != static_cast<TEngineObject*>(Parent_)) return;
    // The cast rests on the test above: KeptValues hands out its own object's handle, and the
    // parent has just been shown to be the object with that handle.
    static_cast<TGameObjectInvisibilityParam*>(Parent_)->ChildValueWritten(this, Value_);
}

void TGameObjectIntParam::stringUpdate(const std::string& text)
{
    // Parsed quietly first; only an empty or refused text goes on to ads2i, with the path built
    // for its report.
    const std::optional<int32_t> parsed = text.empty() ? std::nullopt : rtl::ParseInt(text);
    SetValue(parsed ? *parsed : ads2i(text, "TGameObjectIntParam.stringUpdate error " + GetDebugPath()));
}

std::string TGameObjectIntParam::stringValue()
{
    return IntToStr32(Value_);
}

void TGameObjectIntParam::UpdateToScript(const std::string& luaPath)
{
    MirrorAssignText(*this, luaPath, stringValue());
}

void TGameObjectIntParam::CopyStructureTo(TBaseGameObject* target)
{
    TGameObjectBaseParam::CopyStructureTo(target);
    if (auto* t = CachedCast<TGameObjectIntParam>(target)) t->SetValue(Value_);
}

void TGameObjectStringParam::Init(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectBaseParam::Init(name, parent);
    Value_.clear();
    // The text was cleared in place, so the ticked pass's copy has to be told by hand, or it would
    // go on using the former text.
    if (InTickCopy()) TickCopyChanged();
}

void TGameObjectStringParam::UpdateToScript(const std::string& luaPath)
{
    // Quoted, not in long brackets: a text holding "]]" or "[[" would break
    // the string (and run its rest as code), and a leading line break would
    // be dropped.
    MirrorAssignText(*this, luaPath, Value_);
}

void TGameObjectStringParam::CopyStructureTo(TBaseGameObject* target)
{
    TGameObjectBaseParam::CopyStructureTo(target);
    if (auto* t = CachedCast<TGameObjectStringParam>(target)) {
        t->Value_ = Value_;
        // It is the target that was written, so the target's mark is asked and not this node's.
        if (t->InTickCopy()) TickCopyChanged();
    }
}

// --- Links by name ---------------------------------------------------------------------

void TGameObjectLinkParam::MakeLinker()
{
    // The child list must stand before the linker can be put into it.
    CreateChildList();
    NewGameNode<TGameLinker>("linker", this);
}

void TGameObjectLinkParam::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectBaseParam::Create(name, parent);
    MakeLinker();
}

void TGameObjectLinkParam::CreateEmpty()
{
    TGameObjectBaseParam::CreateEmpty();
    MakeLinker();
}

TGameLinker* TGameObjectLinkParam::Linker() const
{
    return CachedCast<TGameLinker>(const_cast<TGameObjectLinkParam*>(this)->Find("linker"));
}

// Table_ is the list in which names are looked up. The object, fraction and mesh links set it when
// they are created; any other link needs it before its first use. The argument only names the
// caller in the report.
bool TGameObjectLinkParam::CheckTable(const char* who)
{
    if (Table_) return true;
    ReportError(std::string(who) + " error: в ссылке " + GetDebugPath() + " не указана ассоциативная таблица", "mhl");
    return false;
}

void TGameObjectLinkParam::SetValue(TEngineObject* obj)
{
    // The table is asked for even when obj is null or already known, so a link without one cannot
    // be set at all. Whether obj is really in that table is not tested.
    if (!CheckTable("TGameObjectLinkParam.setValue")) return;
    Retarget(this, Target_, obj);
}

void TGameObjectLinkParam::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    // Target_ is a bare pointer, so it is dropped on either message, before the base class gets
    // its turn.
    if ((msg == EM_SENDER_IS_NO_LONGER_EXISTS || msg == EM_SENDER_DELETED) && sender && sender == Target_)
        Target_ = nullptr;
    TGameObjectBaseParam::Message(sender, msg, param);
}

// The linker holds a single request: a later name replaces one that is still waiting.
void TGameObjectLinkParam::Defer(const std::string& name)
{
    if (TGameLinker* linker = Linker()) linker->Request(Table_, this, name);
}

// An empty text clears the target, a known name sets it at once, and an unknown one is left to the
// linker; until that runs the former target stays.
void TGameObjectLinkParam::stringUpdate(const std::string& text)
{
    if (!CheckTable("TGameObjectLinkParam.stringUpdate")) return;
    TGameLinker* linker = Linker();
    if (text.empty()) {
        SetValue(nullptr);
        if (linker) linker->Cancel();
        return;
    }
    if (TBaseGameObject* found = Table_->Find(text)) {
        SetValue(found);
        // Drops an older request. If "a" was deferred and "b" is found now, the linker would
        // otherwise put "a" back over "b" when its event fires.
        if (linker) linker->Cancel();
        return;
    }
    Defer(text);
}

// A target that is not a node of the tree has no name to give and reads as empty, just like no
// target.
std::string TGameObjectLinkParam::stringValue()
{
    auto* node = CachedCast<TBaseGameObject>(Target_);
    return node ? node->Name() : std::string();
}

void TGameObjectLinkParam::UpdateToScript(const std::string& luaPath)
{
    // Without a target nothing is written, so whatever the script holds at this path is not
    // overwritten with an empty name.
    if (!Target_) return;
    MirrorAssignText(*this, luaPath, stringValue());
}

void TGameObjectLinkParam::CopyStructureTo(TBaseGameObject* target)
{
    TGameObjectBaseParam::CopyStructureTo(target);
    if (auto* t = CachedCast<TGameObjectLinkParam>(target)) {
        // The table goes first: SetValue refuses to set a link that has none.
        t->Table_ = Table_;
        t->SetValue(Target_);
    }
}

// Looks nothing up at once, even if the name is already in the table. An empty text clears the
// target now and also replaces a waiting name, so that the linker later sets null and not the
// older target.
void TGameObjectDelayedLinkParam::stringUpdate(const std::string& text)
{
    if (!CheckTable("TGameObjectDelayedLinkParam.stringUpdate")) return;
    if (text.empty()) SetValue(nullptr);
    Defer(text);
}

void TGameObjectLink::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectLinkParam::Create(name, parent);
    Table_ = GetRootList("obj");
}

void TGameObjectLink::CreateEmpty()
{
    TGameObjectLinkParam::CreateEmpty();
    Table_ = GetRootList("obj");
}

void TFractionLink::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectLinkParam::Create(name, parent);
    Table_ = GetRootList("fractions");
}

void TFractionLink::CreateEmpty()
{
    TGameObjectLinkParam::CreateEmpty();
    Table_ = GetRootList("fractions");
}

void TGameMeshLink::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectLinkParam::Create(name, parent);
    Table_ = GetRootList("mesh");
}

void TGameMeshLink::CreateEmpty()
{
    TGameObjectLinkParam::CreateEmpty();
    Table_ = GetRootList("mesh");
}

// --- The deferred request --------------------------------------------------------------

void TGameLinker::MakeChildren()
{
    auto* ev = NewGameNode<TonLink>("onLink", this);
    ev->SetHandler([this](TEngineObject* eventObj, TEngineObject* eventData) { onLinkFunc(eventObj, eventData); });
}

void TGameLinker::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TGameLinker::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

TonLink* TGameLinker::OnLink() const
{
    return CachedCast<TonLink>(const_cast<TGameLinker*>(this)->Find("onLink"));
}

// Only remembers the request; the name is looked up when "onLink" fires, so the object may be
// created in the meantime. Table and link are kept as bare pointers.
void TGameLinker::Request(TBaseGameObject* table, TGameObjectLinkParam* link, const std::string& name)
{
    Table_ = table;
    Link_ = link;
    Name_ = name;
    if (TonLink* ev = OnLink()) ev->Activate();
}

void TGameLinker::Cancel()
{
    // Only the event is put to rest. The table, link and name stay until the next Request
    // overwrites them.
    if (TonLink* ev = OnLink()) ev->Deactivate();
}

void TGameLinker::onLinkFunc(TEngineObject*, TEngineObject*)
{
    if (!Link_) {
        ReportError("TGameLinker.onLinkFunc error: " + GetDebugPath() + " link=nil", "mhl");
        return;
    }
    if (!Table_) {
        ReportError("TGameLinker.onLinkFunc error: " + GetDebugPath() + " linktable=nil", "mhl");
        return;
    }
    // An empty name is a valid request: it comes from a delayed link that was given an empty text.
    if (!Name_.empty())
        Link_->SetValue(Table_->Get(Name_));
    else
        Link_->SetValue(nullptr);
    // The request has been served; the event rests until the next Request wakes it.
    Cancel();
}

// --- Free links and methods --------------------------------------------------------------

void TGameObjectFreeLink::Init(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObject::Init(name, parent);
    // A node taken into use again must not keep the target of its former use, nor the subscription
    // to it.
    SetValue(nullptr);
}

// Every change of the target moves the tree's epoch on (and the ticked
// copies' or the held bodies' one, for a link such a copy rests on): the
// ticked pass's copies of a firing hold the link's target unread while it
// stands still.
void TGameObjectFreeLink::SetValue(TEngineObject* obj)
{
    // The same target again changes nothing a copy checked against the
    // epoch read: shots and launches set links to what they already hold.
    if (obj == Target_) return;
    TreeChanged();
    if (InTickCopy_) MarkedNodeChanged();
    TargetChanged();
    Retarget(this, Target_, obj);
}

void TGameObjectFreeLink::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    // The target goes here without a call of SetValue, so the same three marks of change are made
    // by hand. They come before the pointer is cleared, as in SetValue.
    if ((msg == EM_SENDER_IS_NO_LONGER_EXISTS || msg == EM_SENDER_DELETED) && sender && sender == Target_) {
        TreeChanged();
        if (InTickCopy_) MarkedNodeChanged();
        TargetChanged();
        Target_ = nullptr;
    }
    TBaseGameObject::Message(sender, msg, param);
}

void TGameObjectFreeLink::stringUpdate(const std::string& text)
{
    const int32_t handle = ads2i(text, "TGameObjectFreeLink.stringUpdate error" + GetDebugPath());
    if (handle == 0) {
        SetValue(nullptr);
        return;
    }
    // A script's number is taken only when it names a live object: a stale
    // handle would otherwise become a dangling target.
    TEngineObject* obj = FindObjectByHandle(static_cast<uint32_t>(handle));
    if (!obj) {
        // A refused handle leaves the former target in place.
        ReportError("TGameObjectFreeLink.stringUpdate error" + GetDebugPath() + ": no live object has the handle " + text,
                    "mhl");
        return;
    }
    SetValue(obj);
}

std::string TGameObjectFreeLink::stringValue()
{
    // Written as a signed number: the handle 4294967295 becomes "-1", and the cast in stringUpdate
    // turns that back into the same handle. "0" stands for no target both ways.
    return Target_ ? IntToStr32(static_cast<int32_t>(Target_->Handle())) : "0";
}

// The script's arguments are not looked at: Method_ takes none, and the result is 0 whether it ran
// or not.
int TGameObjectMethodParam::Execute(lua_State*)
{
    if (!Method_) {
        ReportError("TGameObjectMethodParam.Execute error: обьекту " + GetDebugPath() +
                        " не назначена исполняеммая процедура",
                    "mhl");
        return 0;
    }
    Method_();
    return 0;
}

// --- Rate parameters -----------------------------------------------------------------------

void TGameObjectParam::MakeChildren()
{
    // Its five children in one allocation: the list grew four times.
    CreateChildList();
    Children_->reserve(5);
    // "cur" is made first because "min" and "max" look for it when they are written. Its low bound
    // is 0 from the start, so negative values need a "min" below 0 to be set first.
    NewGameNode<TGameObjectCurSubParam>("cur", this)->SetLowClamp(0);
    NewGameNode<TGameObjectSubParam>("speed", this);
    // The tick event is told which parameter it works for.
    NewGameNode<TGameObjectParamTick>("onTick", this)->SetParam(this);
    NewGameNode<TGameObjectMinSubParam>("min", this);
    NewGameNode<TGameObjectMaxSubParam>("max", this);
}

void TGameObjectParam::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

// Pools take their nodes from here: built complete, so a pooled rate
// parameter has its "cur" like any other.
void TGameObjectParam::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

void TGameObjectParam::Init(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Init(name, parent);
    // The 0 passes through the clamp: with bounds 10 to 100 still in place from before, "cur"
    // starts at 10.
    if (TGameObjectCurSubParam* cur = Cur()) cur->SetValue(0);
}

TGameObjectCurSubParam* TGameObjectParam::Cur() const
{
    // The look-up is remembered in CurLink_ and found again by its child generation. Calling these
    // getters is what fills the links that CurrentTickLinks reads later; the four below work
    // alike.
    return const_cast<TGameObjectParam*>(this)->LinkedChild(CurLink_, "cur");
}

TGameObjectSubParam* TGameObjectParam::Speed() const
{
    return const_cast<TGameObjectParam*>(this)->LinkedChild(SpeedLink_, "speed");
}

TGameObjectMinSubParam* TGameObjectParam::Min() const
{
    return const_cast<TGameObjectParam*>(this)->LinkedChild(MinLink_, "min");
}

TGameObjectMaxSubParam* TGameObjectParam::Max() const
{
    return const_cast<TGameObjectParam*>(this)->LinkedChild(MaxLink_, "max");
}

TGameObjectParamTick* TGameObjectParam::OnTickEvent() const
{
    return const_cast<TGameObjectParam*>(this)->LinkedChild(OnTickLink_, "onTick");
}

// As text, a rate parameter is its "cur": writing "50" sets "cur" to 50, within its bounds, and
// leaves "speed", "min" and "max" alone.
void TGameObjectParam::stringUpdate(const std::string& text)
{
    if (TBaseGameObject* cur = Get("cur")) cur->stringUpdate(text);
}

std::string TGameObjectParam::stringValue()
{
    TBaseGameObject* cur = Get("cur");
    return cur ? cur->stringValue() : std::string();
}

void TGameObjectParam::UpdateToEngine(const std::string& luaPath)
{
    // "cur" is read before "min" and "max": under the bounds from before the
    // read, a saved value outside them (-3 with "min" -5) would come back
    // clamped. Read without bounds it comes back as saved, and "min" and
    // "max" then set the bounds they read.
    const TReadBounds bounds = OpenBoundsForRead();
    UpdateChildrenToEngine(luaPath);
    CloseBoundsAfterRead(bounds);
}

// Notes the bounds in force, then opens them as wide as a float goes. Each call must be followed
// by CloseBoundsAfterRead with the result, or a parameter lacking "min" or "max" stays open on
// that side.
TGameObjectParam::TReadBounds TGameObjectParam::OpenBoundsForRead()
{
    TReadBounds b;
    b.Cur = Cur();
    b.Low = b.Cur ? b.Cur->LowClamp() : 0.0f;
    b.High = b.Cur ? b.Cur->HighClamp() : 0.0f;
    if (b.Cur) {
        // lowest() and not min(): for a float, min() is the smallest positive normal number, which
        // would clamp negative values away.
        b.Cur->SetLowClamp(std::numeric_limits<float>::lowest());
        b.Cur->SetHighClamp(std::numeric_limits<float>::max());
    }
    return b;
}

// Puts back only a bound whose node is missing; the others were set when their node was read. A
// saved "cur" of -3 with "min" -5 and "max" 10 is read as -3 while open, then the two nodes set
// the bounds to -5 and 10.
void TGameObjectParam::CloseBoundsAfterRead(const TReadBounds& b)
{
    if (b.Cur && !Min()) b.Cur->SetLowClamp(b.Low);
    if (b.Cur && !Max()) b.Cur->SetHighClamp(b.High);
}

void TGameObjectParam::OnTick(TEngineObject* eventData)
{
    // The tick list itself as a rule: its exact class spares the cast.
    auto* list = eventData && typeid(*eventData) == typeid(tTickedObjects) ? static_cast<tTickedObjects*>(eventData)
                                                                          : CachedCast<tTickedObjects>(eventData);
    // dt counts thousandths of a second: at speed 5 a dt of 20 adds 0.1. Without a tick list dt is
    // 0, so the step adds nothing.
    const double dt = list ? static_cast<double>(list->Dt()) : 0.0;
    TGameObjectCurSubParam* cur = Cur();
    TGameObjectSubParam* speed = Speed();
    if (!cur || !speed) return;
    Step(cur, speed, CurLink_.Exact, dt);
}

// Overrides of OnTick do more than the step: their tick is called itself.
static_assert(std::is_same_v<decltype(&TGameObjectIncDecParam::OnTick), void (TGameObjectParam::*)(TEngineObject*)>,
              "TGameObjectIncDecParam is taken as ticking through TGameObjectParam::OnTick");

// Gives the ticked pass the nodes this parameter last looked up, without a new search. False means
// that one of them is missing or no longer current; out and gen are then untouched. The generation
// lets the caller see later whether the children have changed since.
bool TGameObjectParam::CurrentTickLinks(TTickLinks& out, uint32_t& gen) const
{
    TGameObjectCurSubParam* cur = const_cast<TGameObjectCurSubParam*>(CurrentLinked(CurLink_));
    TGameObjectSubParam* speed = const_cast<TGameObjectSubParam*>(CurrentLinked(SpeedLink_));
    if (!cur || !speed) return false;
    const std::type_info& cls = typeid(*this);
    // The classes are compared exactly, so a class derived from one of those below falls back to
    // its own OnTick and nothing it adds there is skipped.
    TTickLinks::TKind kind = TTickLinks::ThroughOnTick;
    if (cls == typeid(TGameObjectParam) || cls == typeid(TGameObjectIncDecParam))
        kind = TTickLinks::PlainStep;
    else if (CurLink_.Exact && cls == typeid(TGameObjectParamP_engine))
        kind = TTickLinks::EngineStep;
    else if (CurLink_.Exact && cls == typeid(TGameObjectParamP_versatility))
        kind = TTickLinks::VersatilityStep;
    // The cell's word was about the links taken before.
    const bool mayBeStill = kind != TTickLinks::ThroughOnTick && CurLink_.Exact && SpeedLink_.Exact;
    if (StillCell_) TStillSteps::Clear(StillCell_);
    // The cell's number is passed on only when the step can be judged from outside: a known kind,
    // with both nodes of the plain expected class.
    out = {cur, speed, mayBeStill ? StillCell_ : 0, CurLink_.Exact, kind, mayBeStill};
    gen = ChildGen_;
    return true;
}

bool TGameObjectParam::StepLeaves(float cur, float speed, float low, float high)
{
    // cur + speed x dt / 1000 in double, then rounded, moves away from cur
    // only in speed's direction (or not at all), by any amount: at speed 0
    // it stays cur (a -0 cur would come back +0), else the clamp must give
    // cur back, bit for bit. An infinite speed times a dt of 0 is NaN; a
    // cur of +0 held at its low bound comes back -0 from a step that rounds
    // to 0, which a dt StillDt takes cannot make of a speed this large.
    if (cur != cur || (cur == 0.0f && std::signbit(cur)) || !std::isfinite(speed)) return false;
    // Written as "not outside" to match SetValue, which clamps only when a comparison holds.
    // Within the bounds a speed of 0 changes nothing.
    if (speed == 0.0f) return !(cur > high) && !(cur < low);
    // With a high bound of 100 and speed 5, a cur of 100 is clamped back to 100 and stays, while
    // 99 would move. Bits are compared because == takes +0 and -0 for equal.
    if (speed > 0.0f) return SameBits(cur, high) && !(cur < low);
    if (cur == 0.0f && speed > -kStillSpeedAtZero) return false;
    // The mirror case: at a low bound of 20 and speed -4 a cur of 20 is held there.
    return SameBits(cur, low) && !(cur > high);
}

void TGameObjectParam::NoteStill(TTickLinks& links) const
{
    TGameObjectCurSubParam* cur = links.Cur;
    if (!StepLeaves(cur->GetValue(), links.Speed->GetValue(), cur->LowClamp(), cur->HighClamp())) return;
    // Taken only when a step first proves still, so a parameter that keeps moving uses no cell.
    // Once taken it is kept until the destructor gives it back.
    if (!StillCell_) StillCell_ = TStillSteps::Take();
    links.Still = StillCell_;
    // The mark rests on the values just tested, so "cur" and "speed" learn which cell depends on
    // them before it is set.
    cur->WatchStill(StillCell_);
    links.Speed->WatchStill(StillCell_);
    TStillSteps::Set(StillCell_);
}

TGameObjectParam::~TGameObjectParam()
{
    TStillSteps::Give(StillCell_);
}

// The engine's and the versatility's OnTick read the parameter's own
// lines again for "cur": the pass's links spare them.
void TGameObjectParam::TickOtherWith(TTickLinks& links, TEngineObject* list, double dt)
{
    // The class does something of its own in OnTick, so that is called whole and no still mark is
    // considered.
    if (links.Kind == TTickLinks::ThroughOnTick) {
        OnTick(list);
        return;
    }
    const float before = links.Cur->GetValue();
    Step(links.Cur, links.Speed, links.CurExact, dt);
    // Their own part does nothing while cur is the one it applied last.
    float applied = 0;
    if (links.Kind == TTickLinks::EngineStep) {
        auto* engine = static_cast<TGameObjectParamP_engine*>(this);
        engine->Apply(links.Cur);
        applied = engine->LastApplied();
    } else if (links.Kind == TTickLinks::VersatilityStep) {
        auto* versatility = static_cast<TGameObjectParamP_versatility*>(this);
        versatility->Apply(links.Cur);
        applied = versatility->LastApplied();
    }
    const float now = links.Cur->GetValue();
    // Marked only when this step left "cur" alone and the class has nothing left to apply. The
    // versatility of a ship that is not the player's keeps its former applied value, so unless
    // that equals "cur" it is not marked and the player test is made again on the next tick.
    if (links.MayBeStill && SameBits(before, now) && now == applied) NoteStill(links);
}

// Two levels up: the parameter sits in the statistics list, and that list in the game object. Null
// when the parameter has no parent.
TBaseGameObject* TGameObjectParam::OwnerObject() const
{
    return Parent_ ? Parent_->Parent() : nullptr;
}

void TGameObjectIncDecParam::MakeChildren()
{
    TGameObjectParam::MakeChildren();
    NewGameNode<TGameObjectSubParam>("incSpeed", this);
    NewGameNode<TGameObjectSubParam>("decSpeed", this);
}

// One shared set of callbacks, returned by reference so that it can be filled in from outside.
// Each one is tested before its call, so an unset callback simply does nothing.
TParamPhysicsHooks& ParamPhysicsHooks()
{
    static TParamPhysicsHooks hooks;
    return hooks;
}

void TGameObjectParamP_engine::OnTick(TEngineObject* eventData)
{
    TGameObjectParam::OnTick(eventData);
    Apply(Cur());
}

void TGameObjectParamP_engine::Apply(TGameObjectCurSubParam* cur)
{
    if (!cur || cur->GetValue() == LastApplied_) return;
    const float value = cur->GetValue();
    // Noted before the work, so a value counts as applied even when there is no owner or no
    // velocity parameter to use it on; the next try comes when "cur" changes.
    LastApplied_ = value;
    TBaseGameObject* obj = OwnerObject();
    if (!obj) return;
    const TParamPhysicsHooks& hooks = ParamPhysicsHooks();
    if (hooks.IsPlayerShip && hooks.IsPlayerShip(obj)) {
        // "max" picks the engine power between the table's limits; "cur" is
        // the throttle in per cent.
        TGameObjectMaxSubParam* max = Max();
        if (hooks.ApplyPlayerEnginePower) hooks.ApplyPlayerEnginePower(obj, max ? max->GetValue() : 0.0f, value);
        return;
    }
    TBaseGameObject* physic = obj->Get("physic_params");
    if (!physic) return;
    TBaseGameObject* maxVelocity = physic->Get("ph_MaxVelocity");
    if (!maxVelocity) return;
    const double limit = ads2f(maxVelocity->stringValue(), "TGameObjectParamP_engine.OnTick error: " + GetDebugPath());
    // "cur" is in per cent of the ship's top velocity: 50 with a limit of 200 gives 0.01 x 50 x
    // 200 = 100.
    if (hooks.SetThrottleVelocity)
        hooks.SetThrottleVelocity(obj, static_cast<float>(0.01 * static_cast<double>(value) * limit));
}

void TGameObjectParamP_versatility::OnTick(TEngineObject* eventData)
{
    TGameObjectParam::OnTick(eventData);
    Apply(Cur());
}

void TGameObjectParamP_versatility::Apply(TGameObjectCurSubParam* cur)
{
    // The unchanged value first: the player test is the dearer one, and
    // neither changes anything.
    if (!cur || cur->GetValue() == LastApplied_) return;
    TBaseGameObject* obj = OwnerObject();
    const TParamPhysicsHooks& hooks = ParamPhysicsHooks();
    if (!obj || !hooks.IsPlayerShip || !hooks.IsPlayerShip(obj)) return;
    // Noted only for the player's ship. A ship that becomes the player's later still gets its
    // value, because nothing was marked as applied before.
    LastApplied_ = cur->GetValue();
    if (hooks.ApplyPlayerVersatility) hooks.ApplyPlayerVersatility(obj, LastApplied_);
}

// --- Vectors, min/max pairs ------------------------------------------------------------------

void TGameObjectVectorParam::MakeChildren()
{
    NewGameNode<TGameObjectSubParam>("x", this);
    NewGameNode<TGameObjectSubParam>("y", this);
    NewGameNode<TGameObjectSubParam>("z", this);
}

void TGameObjectVectorParam::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TGameObjectVectorParam::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

TD3DXVector3 TGameObjectVectorParam::GetValue() const
{
    // A missing component reads as 0, so the vector can be used without further tests.
    auto component = [this](const char* name) {
        auto* p = CachedCast<TGameObjectSubParam>(const_cast<TGameObjectVectorParam*>(this)->Find(name));
        return p ? p->GetValue() : 0.0f;
    };
    return TD3DXVector3{component("x"), component("y"), component("z")};
}

void TGameObjectVectorParam::SetValue(const TD3DXVector3& v)
{
    // Each component goes through its own node's setter; one whose node is missing is skipped and
    // the others are still set.
    auto component = [this](const char* name, float value) {
        if (auto* p = CachedCast<TGameObjectSubParam>(Find(name))) p->SetValue(value);
    };
    component("x", v.x);
    component("y", v.y);
    component("z", v.z);
}

void TGameMinMaxParam::MakeChildren()
{
    // Plain floats, not the clamping "min" and "max" of a rate parameter: there is no "cur" here
    // to hold between them.
    NewGameNode<TGameObjectSubParam>("min", this);
    NewGameNode<TGameObjectSubParam>("max", this);
}

void TGameMinMaxParam::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TGameMinMaxParam::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

void TGameMinMaxPhysicParams::MakeChildren()
{
    for (const char* name : {"rollForceMultiply", "rollFading", "rollAngle", "rotateVelocity", "rotateMass",
                             "maxVelocity", "accelerateTime"})
        NewGameNode<TGameMinMaxParam>(name, this);
}

void TGameMinMaxPhysicParams::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TGameMinMaxPhysicParams::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

// --- Invisibility -----------------------------------------------------------------------------

void TGameObjectInvisibilityParam::MakeChildren()
{
    NewGameNode<TGameObjectIntParam>("active", this);
    NewGameNode<TGameObjectIntParam>("detected", this);
}

void TGameObjectInvisibilityParam::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TGameObjectInvisibilityParam::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

void TGameObjectInvisibilityParam::Init(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Init(name, parent);
    // Both flags are cleared when the node is taken into use, so an object does not start out
    // hidden or detected because of its former user.
    if (TGameObjectIntParam* active = Active()) active->SetValue(0);
    if (TGameObjectIntParam* detected = Detected()) detected->SetValue(0);
}

TGameObjectIntParam* TGameObjectInvisibilityParam::Active() const
{
    auto* self = const_cast<TGameObjectInvisibilityParam*>(this);
    return self->LinkedChild(self->ActiveLink_, "active");
}

TGameObjectIntParam* TGameObjectInvisibilityParam::Detected() const
{
    auto* self = const_cast<TGameObjectInvisibilityParam*>(this);
    return self->LinkedChild(self->DetectedLink_, "detected");
}

// Spares the two child look-ups while the copy is good. On false the outputs are untouched, and
// the caller must read the nodes itself.
bool TGameObjectInvisibilityParam::KeptValues(int32_t& active, int32_t& detected) const
{
    // The copy holds for one set of children of one object: a change of the child generation or of
    // the handle makes it be taken anew.
    if (CopyGen_ != ChildGen_ || CopyHandle_ != Handle()) {
        // Kept when both look-ups are remembered and of the plain class.
        Detected();
        Active();
        auto* a = const_cast<TGameObjectIntParam*>(CurrentLinked(ActiveLink_));
        auto* d = const_cast<TGameObjectIntParam*>(CurrentLinked(DetectedLink_));
        // A child of a derived class is not copied, because its own setter or getter might not
        // keep the copy true.
        if (!a || !d || !ActiveLink_.Exact || !DetectedLink_.Exact) return false;
        // From now on both children report their changed values through ChildValueWritten, which
        // keeps the copy right between refills.
        a->SetCopyOwner(Handle());
        d->SetCopyOwner(Handle());
        CopyActive_ = a->GetValue();
        CopyDetected_ = d->GetValue();
        CopyGen_ = ChildGen_;
        CopyHandle_ = Handle();
    }
    active = CopyActive_;
    detected = CopyDetected_;
    return true;
}

int32_t TGameObjectInvisibilityParam::getValue() const
{
    int32_t active = 0, detected = 0;
    // Being detected overrides being active: active 1 with detected 1 gives 0, active 1 with
    // detected 0 gives 1. The path below applies the same rule to the nodes themselves.
    if (KeptValues(active, detected)) return detected == 1 ? 0 : active;
    TGameObjectIntParam* detectedParam = Detected();
    if (detectedParam && detectedParam->GetValue() == 1) return 0;
    TGameObjectIntParam* activeParam = Active();
    return activeParam ? activeParam->GetValue() : 0;
}

void TGameObjectInvisibilityParam::ChildValueWritten(const TGameObjectIntParam* child, int32_t value)
{
    // With the children changed since, the copy is out of date as a whole; KeptValues will refill
    // it, so there is nothing to mend here.
    if (CopyGen_ != ChildGen_) return;
    if (child == ActiveLink_.Node) CopyActive_ = value;
    if (child == DetectedLink_.Node) CopyDetected_ = value;
}

// Takes 0 or 1 and writes "active" only. "detected" keeps its value, so after setValue(1) getValue
// still gives 0 for an object that is detected.
void TGameObjectInvisibilityParam::setValue(int32_t value)
{
    if (value != 0 && value != 1) {
        ReportError("TGameObjectInvisibilityParam.setValue error:(_value<>1) and (_value<>0) " + GetDebugPath(), "mhl");
        return;
    }
    TGameObjectIntParam* active = Active();
    // An equal value is not written, since each write would call the change handler again.
    if (active && active->GetValue() != value) active->SetValue(value);
}

void TGameObjectInvisibilityParam::stringUpdate(const std::string& text)
{
    setValue(ads2i(text, "TGameObjectInvisibilityParam.stringUpdate error " + GetDebugPath()));
}

std::string TGameObjectInvisibilityParam::stringValue()
{
    // The text is the effective state, not the "active" flag: an active but detected object reads
    // as "0".
    return IntToStr32(getValue());
}

void TGameObjectInvisibilityParam::Update()
{
    int32_t activeValue = 0, detectedValue = 0;
    if (!KeptValues(activeValue, detectedValue)) {
        TGameObjectIntParam* active = Active();
        TGameObjectIntParam* detected = Detected();
        activeValue = active ? active->GetValue() : 0;
        detectedValue = detected ? detected->GetValue() : 0;
    }
    // Packs both flags into one number: active alone gives 1, detected alone 2, both 3. A single
    // comparison then shows a change in either.
    const int32_t state = activeValue + 2 * detectedValue;
    if (state == State_) return;
    // Called only on a change, and before State_ is moved on, so during the call State_ still
    // holds the former state.
    if (OnState_) OnState_(state);
    State_ = state;
}

// --- The statistics of a game object ------------------------------------------------------------

void TGameObjectParams::MakeChildren()
{
    // The names are the keys that Param and ActivateTicks use, so a change here must be made there
    // too. "versatility" and "p_engine" have classes of their own, because their ticks also pass
    // the value on to the physics hooks.
    NewGameNode<TGameObjectParam>("durability", this);
    NewGameNode<TGameObjectParam>("armor", this);
    NewGameNode<TGameObjectParamP_versatility>("versatility", this);
    NewGameNode<TGameObjectParam>("power", this);
    NewGameNode<TGameObjectParamP_engine>("p_engine", this);
    NewGameNode<TGameObjectIncDecParam>("force_charge", this);
    for (const char* name : {"sensibility", "invisibility", "damagefactor", "defencefactor", "capacity", "shield",
                             "temperature"})
        NewGameNode<TGameObjectParam>(name, this);
}

void TGameObjectParams::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TGameObjectParams::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

// Searches by name on each call; the version taking a TFixedParam remembers its look-up and suits
// the parameters asked for often.
TGameObjectParam* TGameObjectParams::Param(const std::string& name) const
{
    return CachedCast<TGameObjectParam>(const_cast<TGameObjectParams*>(this)->Find(name));
}

TGameObjectParam* TGameObjectParams::Param(TFixedParam which) const
{
    // Must stay in the order of TFixedParam: the same index picks the name and the remembered
    // link, and a swap would return the wrong parameter.
    static constexpr const char* names[FixedParamCount] = {"damagefactor", "temperature", "shield"};
    return const_cast<TGameObjectParams*>(this)->LinkedChild(Fixed_[which], names[which]);
}

// Decides which parameters move by themselves. One that is switched off keeps its "cur" whatever
// "speed" says, as its tick event no longer runs the step.
void TGameObjectParams::ActivateTicks()
{
    struct Step {
        const char* Name;
        bool On;
    };
    // One row for each of the thirteen parameters MakeChildren builds. A parameter without a row
    // would keep its tick event in the state it was created with.
    static constexpr Step steps[] = {
        {"sensibility", false}, {"versatility", true}, {"invisibility", false}, {"damagefactor", false},
        {"defencefactor", false}, {"durability", true}, {"armor", true}, {"power", true},
        {"p_engine", true}, {"force_charge", true}, {"capacity", false}, {"shield", true},
        {"temperature", true},
    };
    for (const Step& s : steps) {
        TGameObjectParam* p = Param(s.Name);
        TGameObjectParamTick* tick = p ? p->OnTickEvent() : nullptr;
        // A missing parameter, or one without a tick event, is passed over and the rest are still
        // set.
        if (!tick) continue;
        if (s.On)
            tick->Activate();
        else
            tick->Deactivate();
    }
}
