#include "interface/IE_ViewportNode.h"

#include "core/eClassManager.h"
#include "game/ge_BGU.h"
#include "game/ge_events.h"
#include "interface/IE_ViewPortList.h"
#include "interface/IE_iTools.h"
#include "platform/rtl.h"
#include "render/RE_MultiroleBRU.h"
#include "scene/RE_MorphedAnimatedObj.h"
#include "scene/RE_Preview.h"

namespace {

TViewPortRect ListRect(const TNodeRect& r)
{
    return {float(r.Left), float(r.Top), float(r.Right), float(r.Bottom)};
}

}  // namespace

// --- TViewportNode ---------------------------------------------------------------------

TViewportNode::~TViewportNode()
{
    TViewportNode::SetSource("");
}

void TViewportNode::Assign(TSimpleNode* target)
{
    TPolygonNode::Assign(target);
    auto* t = dynamic_cast<TViewportNode*>(target);
    if (!t) return;
    t->ShipMode = ShipMode;
    t->SetSource(Source);
}

bool TViewportNode::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardSetProperty("TViewportNode", *this, k, value, [&] {
        if (k == "LOOP") Loop = value == "1";
        else if (k == "VIEWPORT") {
            ShipMode = false;
            SetSource(value);
        } else if (k == "VIEWPORTSHIP") {
            ShipMode = true;
            SetSource(value);
        } else return TPolygonNode::SetProperty(k, value);
        return true;
    });
}

bool TViewportNode::GetProperty(const std::string& key, std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardGetProperty("TViewportNode", *this, k, value, [&] { return TPolygonNode::GetProperty(k, value); });
}

void TViewportNode::SetSource(const std::string& name)
{
    if (name == Source) return;
    // A viewport left shown behind the new one would go on playing unseen
    // (and a clip's end would then stop the new one): it goes first.
    DropViewport();
    Source = name;
    if (name.empty() || !ViewPortList) return;
    const TViewPortRect rect = ListRect(GetAbsRect());
    if (ShipMode && ShipSlot >= 0)
        Index = ViewPortList->SetShipViewPortIn(ShipSlot, name, rect, Loop, TViewPortList::ObjectSelf, Visible);
    else
        Index = ViewPortList->SetViewPort(name, rect, Loop, ShipMode ? TViewPortList::KindShip : TViewPortList::KindHead,
                                          TViewPortList::ObjectSelf, Visible);
    // A ship viewport is never found by name again: the node keeps its slot
    // for the next ship instead of adding one at every change.
    if (MultiroleBRUClass* unit = ShipMode ? ViewPortList->UnitAt(Index) : nullptr; unit && unit->_Is2(BRU2_SHIPPREVIEW))
        ShipSlot = Index;
}

void TViewportNode::DropViewport()
{
    if (Index >= 0 && ViewPortList) ViewPortList->HideViewPort(Index);
    Index = -1;
}

void TViewportNode::Render()
{
    TPolygonNode::Render();
    if (Index >= 0 && ViewPortList && GetEffectiveOpacity() > 0.99f)
        ViewPortList->SetViewPortRect(Index, ListRect(GetAbsRect()));
}

// --- TVideoNode ------------------------------------------------------------------------

TVideoNode::TVideoNode()
{
    auto* event = NewGameNode<TGameEvent>("VIDEOPLAYER", nullptr);
    event->SetHandler([id = Handle()](TEngineObject*, TEngineObject*) {
        if (auto* node = LiveNodeById<TVideoNode>(id)) node->OnClipEnd();
    });
    event->SetCode(DefaultEndText);
    EndEvent_ = event->Handle();
}

TVideoNode::~TVideoNode()
{
    // Its end will never come: the cap it held off would stay off for the
    // rest of the run.
    if (!Source.empty() && iTools) iTools->FrameTimeCapOn = true;
    DetachEnd();
    if (TGameEvent* event = GetEndEvent()) event->Free();
    EndEvent_ = 0;
}

TGameEvent* TVideoNode::GetEndEvent() const
{
    return EndEvent_ ? FindObjectByHandleAs<TGameEvent>(EndEvent_) : nullptr;
}

std::string TVideoNode::GetEndText() const
{
    TGameEvent* event = GetEndEvent();
    return event ? event->Code() : std::string();
}

void TVideoNode::SetCallback(const std::string& text)
{
    TGameEvent* event = GetEndEvent();
    if (text == "LOOP") {
        Looping = true;
        if (event) event->SetCode("");
    } else {
        Looping = false;
        if (event) event->SetCode(text);
    }
}

void TVideoNode::Assign(TSimpleNode* target)
{
    // Before the source: the copy's clip starts with its own end text.
    if (auto* t = dynamic_cast<TVideoNode*>(target)) {
        t->Looping = Looping;
        if (TGameEvent* event = t->GetEndEvent()) event->SetCode(GetEndText());
    }
    TViewportNode::Assign(target);
}

bool TVideoNode::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardSetProperty("TVideoNode", *this, k, value, [&] {
        if (k == "VIDEOCLIP") {
            ShipMode = false;
            SetSource(value);
        } else if (k == "CALLBACK") SetCallback(value);
        else return TViewportNode::SetProperty(k, value);
        return true;
    });
}

bool TVideoNode::GetProperty(const std::string& key, std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardGetProperty("TVideoNode", *this, k, value, [&] { return TViewportNode::GetProperty(k, value); });
}

void TVideoNode::SetSource(const std::string& name)
{
    if (name == Source) return;
    TViewportNode::SetSource(name);
    if (name.empty() || Index < 0 || !ViewPortList) return;
    MultiroleBRUClass* unit = ViewPortList->GetViewPort(Index);
    if (!unit) return;
    // A clip shown before keeps the loop flag of its first showing: the
    // node's flag of now decides whether it ends.
    for (TBaseRenderUnit* child : unit->ChildsBRU)
        if (auto* figure = dynamic_cast<TMorphedAnimatedObjClass*>(child)) figure->SetLoop(Loop);
    SetPreviewVideoEvent(unit, GetEndEvent());
}

void TVideoNode::DetachEnd()
{
    if (Index < 0 || !ViewPortList) return;
    if (MultiroleBRUClass* unit = ViewPortList->UnitAt(Index)) SetPreviewVideoEvent(unit, nullptr);
}

void TVideoNode::DropViewport()
{
    // Hiding stops the clip, and a stopped clip fires its end event: only
    // the clip's own end runs the end text.
    DetachEnd();
    TViewportNode::DropViewport();
}

void TVideoNode::OnClipEnd()
{
    if (Looping) return;
    SetSource("");
    if (iTools) iTools->FrameTimeCapOn = true;
}

void RegisterViewportNodeClasses()
{
    ClassManager().RegisterClass({"TViewportNode", []() -> TEngineObject* { return new TViewportNode(); }});
    ClassManager().RegisterClass({"TVideoNode", []() -> TEngineObject* { return new TVideoNode(); }});
}
