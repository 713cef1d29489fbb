/*
 * Builds HUD entries from a pattern, stacks them and keeps the whole column placed above its foot
 * control. AddItem and the removal paths both end in Refresh, which picks the entry pictures, sets
 * the list's TOP and then passes the refresh to the head list, so a change low in a chain moves
 * the lists above it. Object lists fill a new entry's named parts from the game object it is bound
 * to. Mission lists let the end of an entry's flash turn off its lamp and, after completion or
 * failure, remove the entry. Pattern, class, prefix and mission text are read when an entry is
 * made, so they must be set before ADD.
 */
#include "interface/IE_Lists.h"

#include <stdexcept>

#include "core/Errors.h"
#include "core/eClassManager.h"
#include "game/ge_BGU.h"
#include "interface/IE_Hud.h"
#include "interface/IE_Indicator.h"
#include "interface/IE_Start.h"
#include "interface/IE_desktop.h"
#include "interface/IE_iTools.h"
#include "platform/rtl.h"

namespace {

// Goes through iTools when it exists and otherwise straight to ReportError, where severity 2
// becomes "mh" and any other value "m".
void Report(const std::string& text, int severity)
{
    if (iTools) iTools->ReportFault(text, severity);
    else ReportError(text, severity == 2 ? "mh" : "m");
}

TRectNode* AsRectNode(TSimpleNode* n)
{
    return dynamic_cast<TRectNode*>(n);
}

// A node that is no TRectNode counts as 0 high, so it takes no room in the stack.
int32_t HeightOf(TSimpleNode* n)
{
    TRectNode* r = AsRectNode(n);
    return r ? r->Height : 0;
}

void SetTopOf(TSimpleNode* n, int32_t top)
{
    if (TRectNode* r = AsRectNode(n)) r->SetTop(top);
}

// The entry's part of that name; a missing one is reported and skipped.
TSimpleNode* Part(TSimpleNode* in, const char* name)
{
    if (!in) return nullptr;
    int32_t status = 0;
    return in->ChildByName(status, name, true);
}

// The lamp of that type name; an empty name means the list has none.
void Lamp(const std::string& name, bool on)
{
    if (name.empty() || !DeskTop) return;
    TIndicator* lamps = DeskTop->IndicatorArray();
    if (!lamps) return;
    if (on) lamps->TurnOnByName(name);
    else lamps->TurnOffByName(name);
}

// Gives an empty string both for a null object and for a missing parameter, so callers need no
// check of their own.
std::string TextOf(TBaseGameObject* object, const char* param)
{
    TBaseGameObject* p = object ? object->Find(param) : nullptr;
    return p ? p->stringValue() : std::string();
}

}  // namespace

// --- TListNode -------------------------------------------------------------------

void TListNode::Assign(TSimpleNode* target)
{
    // The settings go from this list to target; a target that is no TListNode gets only the base
    // part. The bound foot and head ids are not handed over here, so a new copy looks both up by
    // name for itself.
    TLabelNode::Assign(target);
    auto* t = dynamic_cast<TListNode*>(target);
    if (!t) return;
    t->AddTime = AddTime;
    t->CompleteTime = CompleteTime;
    t->Prefix = Prefix;
    t->ChildPattern = ChildPattern;
    t->ChildClass = ChildClass;
    t->BodyImage = BodyImage;
    t->FootImage = FootImage;
    t->FootImageHeight = FootImageHeight;
    t->FootControlName = FootControlName;
    t->FootDistance = FootDistance;
    t->HeadControlName = HeadControlName;
}

// Makes one object of the class just to test its type and frees it again. On a throw ChildClass
// keeps its old value.
void TListNode::SetChildClass(const std::string& value)
{
    // Entries are linked into the list as nodes: a class that is none would
    // be filled in and walked as one.
    const TClassRef* cls = ClassManager().LookupClass(value);
    TEngineObject* probe = cls ? cls->Create() : nullptr;
    const bool node = dynamic_cast<TSimpleNode*>(probe) != nullptr;
    if (probe) probe->Free();
    if (!node) throw std::invalid_argument("not a node class");
    ChildClass = value;
}

// ADD, REMOVE and SELECT act at once instead of storing a value, so their order among the other
// keys matters: an ADD uses the PREFIX, CHILDPATTERN and CHILDCLASS set up to then.
bool TListNode::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardSetProperty("TListNode", *this, k, value, [&] {
        if (k == "ADDTIME") AddTime = PropInt(value);
        else if (k == "COMPLETETIME") CompleteTime = PropInt(value);
        else if (k == "FOOTIMAGEHEIGHT") FootImageHeight = PropInt(value);
        else if (k == "FOOTDISTANCE") FootDistance = PropInt(value);
        else if (k == "CHILDPATTERN") ChildPattern = value;
        else if (k == "CHILDCLASS") SetChildClass(value);
        else if (k == "PREFIX") Prefix = value;
        else if (k == "BODYIMAGE") BodyImage = value;
        else if (k == "FOOTIMAGE") FootImage = value;
        else if (k == "FOOTCONTROL") FootControlName = value;
        else if (k == "HEADCONTROL") HeadControlName = value;
        else if (k == "ADD") AddItem(value);
        else if (k == "REMOVE") {
            // Only an entry of this list: the name search of the subtree
            // would also take a part inside an entry, or the list itself.
            if (TSimpleNode* entry = Entry(value)) {
                // Unlinked first, so that the relayout inside RemoveChild already closes the gap;
                // the entry itself is released last.
                RemoveChild(entry);
                entry->Parent = nullptr;
                entry->Release();
            } else {
                Report("TSimpleNode.ChildByName fault: incorect name: " + Prefix + value, 1);
            }
        } else if (k == "SELECT") FindItem(value);
        else return TLabelNode::SetProperty(k, value);
        return true;
    });
}

void TListNode::ExeMethod(const std::string& name)
{
    const std::string n = rtl::UpperCase(name);
    if (n == "CLEAR") Clear();
    else if (n == "REFRESH") Refresh();
    else TLabelNode::ExeMethod(name);
}

// Returns a fresh vector, so a caller's walk is not upset when Children changes meanwhile. Entries
// already waiting for destruction are left out and thus count neither for positions nor for the
// last place.
std::vector<TSimpleNode*> TListNode::Entries() const
{
    std::vector<TSimpleNode*> out;
    out.reserve(Children.size());
    for (TSimpleNode* c : Children)
        if (!c->InDestroyList()) out.push_back(c);
    return out;
}

// Looks at direct children only and reports nothing. If two entries share a name, the first one in
// order is returned.
TSimpleNode* TListNode::Entry(const std::string& name) const
{
    const std::string full = Prefix + name;
    for (TSimpleNode* c : Children)
        if (!c->InDestroyList() && c->Name == full) return c;
    return nullptr;
}

void TListNode::RemoveChild(TSimpleNode* node)
{
    TLabelNode::RemoveChild(node);
    // A list that is itself being destroyed skips the relayout, which would also refresh its head
    // list.
    if (!InDestroyList()) Relayout();
}

// Adds up each entry's own height, so mixed heights work: heights 20, 42 and 20 give TOP 0, 20 and
// 62.
void TListNode::Relayout()
{
    int32_t top = 0;
    for (TSimpleNode* e : Entries()) {
        SetTopOf(e, top);
        top += HeightOf(e);
    }
    Refresh();
}

void TListNode::Clear()
{
    ReleaseChildren();
    // With no entries left the list keeps its place and visibility; the pass still reaches the
    // head list.
    Refresh();
}

TSimpleNode* TListNode::MakeEntry(const std::string& name, bool bind)
{
    // Taken before the new entry exists, so its size is the new entry's position. With three
    // entries and a first one 20 high, the new TOP is 20 * 3 = 60. This relies on equal heights;
    // TMissionList sets the TOP again because its entries differ.
    const std::vector<TSimpleNode*> before = Entries();
    const int32_t h = before.empty() ? 0 : HeightOf(before.front());
    TSimpleNode* entry = CreateChild(ChildClass, ChildPattern, false);
    if (!entry) return nullptr;
    SetTopOf(entry, h * static_cast<int32_t>(before.size()));
    if (bind)
        if (auto* o = dynamic_cast<TObjectNode*>(entry)) o->BindByName(name);
    // The prefix goes on here, and Entry and FindItem add the same one when they search. Changing
    // PREFIX while entries exist makes the old ones unreachable by their short names.
    entry->Name = Prefix + name;
    if (TSensNode* s = entry->AsSens()) s->Ticked = true;
    if (auto* f = dynamic_cast<TFlashNode*>(entry)) {
        // The time has to be in place before the flash is started.
        f->FlashTime = AddTime;
        f->StartTimedFlash();
    }
    return entry;
}

void TListNode::AddItem(const std::string& name)
{
    // The result may be null when no entry could be made; Refresh copes with that, as it walks the
    // entries anew.
    MakeEntry(name, true);
    Refresh();
}

TSimpleNode* TListNode::FindItem(const std::string& name)
{
    int32_t status = 0;
    return ChildByName(status, Prefix + name, true);
}

TLabelNode* TListNode::FootControl()
{
    if (!FootBound_ && !FootControlName.empty()) {
        // Set before the search and kept even if it fails, so the tree is searched once at most. A
        // foot name changed after that has no effect on this list. HeadList works the same way.
        FootBound_ = true;
        auto* foot = dynamic_cast<TLabelNode*>(FindNode(FootControlName, true));
        FootId_ = foot ? foot->Handle() : 0;
    }
    return LiveNodeById<TLabelNode>(FootId_);
}

TListNode* TListNode::HeadList()
{
    if (!HeadBound_ && !HeadControlName.empty()) {
        HeadBound_ = true;
        auto* head = dynamic_cast<TListNode*>(FindNode(HeadControlName, true));
        HeadId_ = head ? head->Handle() : 0;
    }
    return LiveNodeById<TListNode>(HeadId_);
}

// Example: a list's foot is a hidden list whose own foot is a visible label at TOP 400. The walk
// steps once and returns 400, so the upper list drops into the hidden one's place. The caller must
// pass a foot that is not null.
int32_t TListNode::FootTop(TLabelNode* foot)
{
    // A hidden foot hands on to its own foot; a foot that is no list (or a
    // list without one) has none, and the list stacks on its TOP. The walk
    // is bounded, so feet naming each other cannot loop.
    TLabelNode* at = foot;
    for (int32_t step = 0; step < 64 && !at->Visible; ++step) {
        auto* list = dynamic_cast<TListNode*>(at);
        TLabelNode* next = list ? list->FootControl() : nullptr;
        // Coming back to the starting foot ends the walk at the present node, whose TOP is then
        // used although it is hidden.
        if (!next || next == foot) break;
        at = next;
    }
    return at->Top;
}

void TListNode::Refresh()
{
    // Lists naming each other as heads (or a list naming itself) would
    // refresh each other for ever: one pass visits each list once.
    if (InRefresh_) return;
    InRefresh_ = true;
    ++Refreshes;
    // Which entry is last changes with each add and remove, so every pass sets picture and height
    // for all image entries, not just for the new one.
    const std::vector<TSimpleNode*> entries = Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        auto* image = dynamic_cast<TImageNode*>(entries[i]);
        if (!image) continue;
        const bool last = i + 1 == entries.size();
        image->SetImage(last ? FootImage : BodyImage);
        image->SetImageHeight(last ? FootImageHeight : image->Height);
    }
    TLabelNode* foot = FootControl();
    TListNode* head = HeadList();
    if (!entries.empty()) {
        SetVisible(true);
        if (foot) {
            const int32_t count = static_cast<int32_t>(entries.size());
            // All entries but the last count with the first one's height, the last with
            // FootImageHeight. Foot TOP 400, distance 10, foot picture 30 and three entries 20
            // high give 400 - 10 - 30 - 20 * 2 = 320.
            SetTop(FootTop(foot) - FootDistance - FootImageHeight - HeightOf(entries.front()) * (count - 1));
        }
    }
    // Comes after SetTop because a head list that uses this list as its foot reads the new TOP to
    // place itself.
    if (head) head->Refresh();
    InRefresh_ = false;
}

// --- The object lists ------------------------------------------------------------

void TObjectListNode::AddItem(const std::string& name)
{
    TSimpleNode* entry = MakeEntry(name, true);
    Refresh();
    if (!entry) return;
    auto* node = dynamic_cast<TObjectNode*>(entry);
    auto* object = node ? dynamic_cast<TBaseGameObject*>(node->BoundObject()) : nullptr;
    const TParts parts = Parts();
    TSimpleNode* flash = Part(entry, parts.Flash);
    if (auto* f = dynamic_cast<TFlashNode*>(flash)) f->StartTimedFlash();
    if (auto* text = dynamic_cast<TLabelNode*>(Part(flash, parts.Text))) text->SetText(TextOf(object, "name"));
    // The bar gets the object's handle as signed decimal text, not an address; a handle above
    // 0x7FFFFFFF is written as a negative number.
    if (TSimpleNode* bar = Part(flash, parts.Bar); bar && object)
        bar->SetProperty("OBJPOINTER", std::to_string(static_cast<int32_t>(object->Handle())));
    Extra(entry, object);
}

void TTargetList::Assign(TSimpleNode* target)
{
    TObjectListNode::Assign(target);
    if (auto* t = dynamic_cast<TTargetList*>(target)) t->IconColor = IconColor;
}

bool TTargetList::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardSetProperty("TTargetList", *this, k, value, [&] {
        if (k == "ICONCOLOR") IconColor = ColorFromText(value);
        else return TObjectListNode::SetProperty(k, value);
        return true;
    });
}

void TTargetList::ExeMethod(const std::string& name)
{
    if (rtl::UpperCase(name) == "SELECTNEXT") SelectNext();
    else TObjectListNode::ExeMethod(name);
}

void TTargetList::Extra(TSimpleNode* entry, TBaseGameObject* object)
{
    auto* icon = dynamic_cast<TImageNode*>(Part(entry, "TargetIcon"));
    if (!icon) return;
    const std::string image = TextOf(object, "list_icon");
    // The placeholder image stands in both when the object has no list_icon and when there is no
    // object.
    icon->SetImage(image.empty() ? "???" : image);
    icon->SetImageColor(IconColor);
}

// CycleIndex starts at -1, so the first call takes entry 0; three entries then go 0, 1, 2, 0. The
// index moves on even if the entry has no object or the selection is refused, so the next call
// tries the following entry.
void TTargetList::SelectNext()
{
    const std::vector<TSimpleNode*> entries = Entries();
    if (entries.empty()) return;
    ++CycleIndex;
    // Entries may have gone since the last step: past the end starts over.
    if (CycleIndex < 0 || CycleIndex >= static_cast<int32_t>(entries.size())) CycleIndex = 0;
    auto* entry = dynamic_cast<TObjectNode*>(entries[static_cast<size_t>(CycleIndex)]);
    auto* object = entry ? dynamic_cast<TBaseGameObject*>(entry->BoundObject()) : nullptr;
    if (object) SelectObject(object);
}

bool TTargetList::SelectObject(TBaseGameObject* object)
{
    TAHLayer* layer = DeskTop ? DeskTop->SpaceAH() : nullptr;
    return layer && layer->SelectObject(object);
}

// --- TMissionList ----------------------------------------------------------------

void TMissionList::Assign(TSimpleNode* target)
{
    TListNode::Assign(target);
    auto* t = dynamic_cast<TMissionList*>(target);
    if (!t) return;
    t->MissionText = MissionText;
    t->AddMsgId = AddMsgId;
    t->CompleteMsgId = CompleteMsgId;
    t->FailedMsgId = FailedMsgId;
}

bool TMissionList::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardSetProperty("TMissionList", *this, k, value, [&] {
        if (k == "MISSIONTEXT") MissionText = value;
        else if (k == "ADD_MSGID") AddMsgId = value;
        else if (k == "COMPLETE_MSGID") CompleteMsgId = value;
        else if (k == "FAILED_MSGID") FailedMsgId = value;
        else if (k == "MISSIONCOMPLETE") MissionComplete(value);
        else if (k == "MISSIONFAILED") MissionFailed(value);
        else return TListNode::SetProperty(k, value);
        return true;
    });
}

// Entries here can differ in height, since each is as tall as its text. The list is therefore laid
// out once by MakeEntry and then corrected when the text is in. No game object is bound, as the
// name is only the mission's key.
void TMissionList::AddItem(const std::string& name)
{
    const std::vector<TSimpleNode*> before = Entries();
    TSimpleNode* entry = MakeEntry(name, false);
    Refresh();
    if (!entry) return;
    if (auto* f = dynamic_cast<TFlashNode*>(entry)) {
        // Copied into the handler, so a later change of ADD_MSGID cannot stop this entry from
        // turning off the lamp it lit.
        const std::string lamp = AddMsgId;
        f->OnFlashStop = [lamp](TFlashNode*) { Lamp(lamp, false); };
    }
    Lamp(AddMsgId, true);
    if (auto* label = dynamic_cast<TLabelNode*>(entry)) {
        label->SetText(MissionText);
        // One line takes FontSize + 2, so three lines at size 12 make 14 * 3 = 42. SetText must
        // come first, because it produces the lines counted here.
        label->SetHeight((label->FontSize + 2) * label->LineCount());
    }
    const TSimpleNode* prev = before.empty() ? nullptr : before.back();
    const TRectNode* r = prev ? prev->AsRect() : nullptr;
    // Placed below the entry that was last before this one: TOP 14 and height 42 put the new one
    // at 56. The first entry goes to 0.
    SetTopOf(entry, r ? r->Top + r->Height : 0);
    // The pictures and the list's place follow the entry's own height.
    Refresh();
}

void TMissionList::MissionComplete(const std::string& name)
{
    Finish(name, CompleteMsgId);
}

void TMissionList::MissionFailed(const std::string& name)
{
    Finish(name, FailedMsgId);
}

// Shared by success and failure, which differ only in the lamp. The entry stays in the list during
// the closing flash, and the handler set here replaces the one from AddItem.
void TMissionList::Finish(const std::string& name, const std::string& lamp)
{
    auto* entry = dynamic_cast<TFlashNode*>(Entry(name));
    if (!entry) {
        Report("TSimpleNode.ChildByName fault: incorect name: " + Prefix + name, 1);
        return;
    }
    // A new-mission flash cut short would leave its lamp lit for good.
    if (entry->Flashing) Lamp(AddMsgId, false);
    // The handler keeps the list's id, not a pointer, because the list may be deleted while the
    // entry is still flashing.
    const uint32_t listId = Handle();
    entry->OnFlashStop = [listId, lamp](TFlashNode* self) {
        Lamp(lamp, false);
        // The entry is still inside its own flash tick: it is released for
        // the end of the frame, never freed here (its tick would go on in
        // freed memory), and the rest close up at once.
        auto* list = LiveNodeById<TMissionList>(listId);
        // The lamp is already off at this point, whatever happened to the list. An entry that is
        // being destroyed or has left this list must not be removed a second time.
        if (!list || self->InDestroyList() || self->Parent != list) return;
        list->RemoveChild(self);
        self->Parent = nullptr;
        self->Release();
    };
    entry->FlashTime = CompleteTime;
    entry->StartTimedFlash();
    Lamp(lamp, true);
}

// --- Registration ----------------------------------------------------------------

void RegisterListNodeClasses()
{
    RegisterClassAs<TEnemyList>("TEnemyList");
    RegisterClassAs<TFriendList>("TFriendList");
    RegisterClassAs<TTargetList>("TTargetList");
    RegisterClassAs<TMissionList>("TMissionList");
}
