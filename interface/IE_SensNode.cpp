/*
 * Gives every interface node its flag texts, its place in the hovered list and the walks that
 * carry input, ticks, rebuilding and drawing down the tree. An input event enters through a
 * Dispatch function, which hands it to the input index; the Walk functions are the plain recursive
 * form, split into a node's own step and its children's. Buttons, wheel and keys stop at the first
 * node that returns itself, while moves, ticks and drawing go on through the subtree. Children are
 * reached through a snapshot whose entries are looked up again one by one, because a handler may
 * release nodes during the walk.
 */
#include "interface/IE_SensNode.h"

#include <algorithm>

#include "interface/IE_InputIndex.h"
#include "interface/IE_iTools.h"
#include "platform/rtl.h"

namespace {

// The order must match the filter words of PRINTTREE in IE_Serv.cpp: that command stores the
// word's index in TreeDumpFilter, so MOUSEMOVE has to be 4 in both places.
enum : uint8_t { F_ALL, F_MOUSEWELL, F_KEYBUTTON, F_MOUSEBUTTON, F_MOUSEMOVE, F_PAINT, F_TICK };

// Without the interface tools the answer is 0, which is F_ALL, so a dump then leaves nothing out.
uint8_t Filter()
{
    return iTools ? iTools->TreeDumpFilter : 0;
}

}  // namespace

bool TSensNode::IsDumped() const
{
    switch (Filter()) {
    case F_MOUSEWELL:
    case F_MOUSEBUTTON:
    case F_MOUSEMOVE: return Enabled && Visible;
    case F_KEYBUTTON: return Enabled;
    case F_PAINT: return Visible;
    case F_TICK: return Ticked;
    default: return true;
    }
}

// Differs from IsDumped only for F_MOUSEMOVE, where Visible alone is enough: a visible but
// disabled node answers false there and true here.
bool TSensNode::DumpsChildren() const
{
    switch (Filter()) {
    case F_MOUSEWELL:
    case F_MOUSEBUTTON: return Enabled && Visible;
    case F_KEYBUTTON: return Enabled;
    case F_MOUSEMOVE:
    case F_PAINT: return Visible;
    case F_TICK: return Ticked;
    default: return true;
    }
}

void TSensNode::WriteProperties(std::string& out, const std::string& indent) const
{
    TSimpleNode::WriteProperties(out, indent);
    TSimpleNode* p = GetPattern();
    const TSensNode* pattern = p ? p->AsSens() : nullptr;
    // Without a pattern, or with one that is not a TSensNode, Theirs is false for all four flags,
    // so just the flags that are true get written.
    const struct {
        const char* Key;
        bool Mine, Theirs;
    } flags[] = {
        {"Enabled", Enabled, pattern && pattern->Enabled},
        {"Visible", Visible, pattern && pattern->Visible},
        {"Focused", Focused, pattern && pattern->Focused},
        {"Ticked", Ticked, pattern && pattern->Ticked},
    };
    for (const auto& f : flags)
        if (f.Mine != f.Theirs) out += indent + f.Key + "=" + BoolToText(f.Mine) + ";\n";
}

// Copies from this node into target, not the other way round. The hovered and pressed states
// belong to the live node and are not copied.
void TSensNode::Assign(TSimpleNode* target)
{
    TSimpleNode::Assign(target);
    TSensNode* t = target->AsSens();
    if (!t) return;
    // Goes through the virtual setter so that a target class which overrides SetVisible can react;
    // the other flags are plain writes.
    t->SetVisible(Visible);
    t->Enabled = Enabled;
    t->Focused = Focused;
    t->Ticked = Ticked;
}

bool TSensNode::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardSetProperty("TSensNode", *this, k, value, [&] {
        // Just the exact text "1" switches a flag on; any other value, the empty text included,
        // switches it off.
        const bool on = value == "1";
        if (k == "ENABLED") Enabled = on;
        else if (k == "VISIBLE") SetVisible(on);
        else if (k == "FOCUSED") Focused = on;
        else if (k == "TICKED") Ticked = on;
        else return TSimpleNode::SetProperty(k, value);
        return true;
    });
}

bool TSensNode::GetProperty(const std::string& key, std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardGetProperty("TSensNode", *this, k, value, [&] {
        if (k == "ENABLED") value = BoolToText(Enabled);
        else if (k == "VISIBLE") value = BoolToText(Visible);
        else if (k == "FOCUSED") value = BoolToText(Focused);
        else if (k == "TICKED") value = BoolToText(Ticked);
        else return TSimpleNode::GetProperty(k, value);
        return true;
    });
}

// A release counts as a click only if the press began on this node. OnMouseOut clears Pressed, so
// pressing, dragging off and releasing elsewhere or after coming back gives no click.
void TSensNode::OnMouseUp(int32_t x, int32_t y, int32_t button)
{
    if (Pressed) {
        if (iTools && iTools->IsDoubleClick()) OnDblClick(x, y, button);
        else OnClick(x, y, button);
    }
    Pressed = false;
}

// --- Hover ------------------------------------------------------------------------

namespace {

// The nodes whose hovered flag is set: the index visits them on a move
// wherever the cursor is. Never destroyed: nodes may end after it would.
std::vector<TSensNode*>& Hovered()
{
    static auto* nodes = new std::vector<TSensNode*>();
    return *nodes;
}

}  // namespace

// The list itself, not a copy: SetHovered adds to it and erases from it, so code that runs hover
// handlers while iterating must work on its own copy.
const std::vector<TSensNode*>& HoveredNodes()
{
    return Hovered();
}

// Takes the node out of the hovered list, which would otherwise keep a pointer to a destroyed
// node.
TSensNode::~TSensNode()
{
    SetHovered(false);
}

void TSensNode::SetHovered(bool on)
{
    // Keeps each node in the list at most once, and guarantees that the find below succeeds when
    // the flag is cleared; erasing at end() would be undefined.
    if (on == Hovered_) return;
    Hovered_ = on;
    auto& nodes = Hovered();
    if (on) nodes.push_back(this);
    else nodes.erase(std::find(nodes.begin(), nodes.end(), this));
}

// --- Walks -----------------------------------------------------------------------

void TSensNode::DispatchMouseMove(int32_t x, int32_t y)
{
    TInputIndex::MouseMove(*this, x, y);
}

TSensNode* TSensNode::DispatchMouseButton(int32_t x, int32_t y, bool up, int32_t button)
{
    return TInputIndex::MouseButton(*this, x, y, up, button);
}

TSensNode* TSensNode::DispatchWheel(int32_t delta)
{
    return TInputIndex::Wheel(*this, delta);
}

TSensNode* TSensNode::DispatchKey(int32_t code, bool up)
{
    return TInputIndex::Key(*this, code, up);
}

void TSensNode::WalkMouseMove(int32_t x, int32_t y)
{
    if (!Visible || !Enabled) return;
    MouseMoveHere(x, y);
    MouseMoveChildren(x, y);
}

// OnMouseOver and OnMouseOut run on a change of state, OnNodeMouseMove on each move while the
// cursor stays over the node.
void TSensNode::MouseMoveHere(int32_t x, int32_t y)
{
    if (IsMouseOver()) {
        if (!Hovered_) OnMouseOver();
        OnNodeMouseMove(x, y);
    } else {
        if (Hovered_) OnMouseOut();
        // Repeats what the base OnMouseOut does, so the flag is cleared even when an override does
        // not call the base; otherwise it changes nothing.
        SetHovered(false);
    }
}

void TSensNode::MouseMoveChildren(int32_t x, int32_t y)
{
    TChildSnapshot kids(*this);
    for (size_t i = 0; i < kids.Count(); ++i)
        if (TSimpleNode* c = kids.Live(i))
            if (TSensNode* s = c->AsSens()) s->WalkMouseMove(x, y);
}

// Children are asked from last to first, the reverse of the drawing order, so the one drawn on top
// gets the event first. The node itself comes after all of them.
TSensNode* TSensNode::WalkMouseButton(int32_t x, int32_t y, bool up, int32_t button)
{
    if (!Enabled || !Visible) return nullptr;
    {
        TChildSnapshot kids(*this);
        for (size_t i = kids.Count(); i-- > 0;)
            if (TSimpleNode* c = kids.Live(i))
                if (TSensNode* s = c->AsSens())
                    if (TSensNode* hit = s->WalkMouseButton(x, y, up, button)) return hit;
    }
    return MouseButtonHere(x, y, up, button);
}

TSensNode* TSensNode::MouseButtonHere(int32_t x, int32_t y, bool up, int32_t button)
{
    if (!IsMouseOver()) return nullptr;
    if (up) OnMouseUp(x, y, button);
    else OnMouseDown(x, y, button);
    return this;
}

TSensNode* TSensNode::WalkWheel(int32_t delta)
{
    if (!Enabled || !Visible) return nullptr;
    {
        TChildSnapshot kids(*this);
        for (size_t i = kids.Count(); i-- > 0;)
            if (TSimpleNode* c = kids.Live(i))
                if (TSensNode* s = c->AsSens())
                    if (TSensNode* hit = s->WalkWheel(delta)) return hit;
    }
    return WheelHere(delta);
}

TSensNode* TSensNode::WheelHere(int32_t delta)
{
    if (!IsMouseOver() || !AcceptsWheel()) return nullptr;
    OnWheel(delta);
    // A delta of 0 counts as down.
    if (delta <= 0) OnWheelDown();
    else OnWheelUp();
    return this;
}

TSensNode* TSensNode::WalkKey(int32_t code, bool up)
{
    // Visible is not tested, unlike in the mouse walks: a hidden node that is enabled can still
    // take keys, and so can its children.
    if (!Enabled) return nullptr;
    if (up ? OnKeyUp(code) : OnKeyDown(code)) return this;
    return KeyChildren(code, up);
}

TSensNode* TSensNode::KeyChildren(int32_t code, bool up)
{
    TChildSnapshot kids(*this);
    for (size_t i = kids.Count(); i-- > 0;)
        if (TSimpleNode* c = kids.Live(i))
            if (TSensNode* s = c->AsSens())
                if (TSensNode* hit = s->WalkKey(code, up)) return hit;
    return nullptr;
}

// Ticked is tested on the children only, so the node the walk starts from ticks whatever its own
// flag says. The snapshot is taken after NodeTick and therefore includes children that the tick
// added.
void TSensNode::TickTree(int32_t dt)
{
    NodeTick(dt);
    TChildSnapshot kids(*this);
    for (size_t i = kids.Count(); i-- > 0;)
        if (TSimpleNode* c = kids.Live(i))
            if (TSensNode* s = c->AsSens(); s && s->Ticked) s->TickTree(dt);
}

void TSensNode::RebuildTree(bool force)
{
    if (!force && !Visible) return;
    Rebuild();
    TChildSnapshot kids(*this);
    for (size_t i = 0; i < kids.Count(); ++i)
        if (TSimpleNode* c = kids.Live(i))
            if (TSensNode* s = c->AsSens()) s->RebuildTree(force);
}

// The node is drawn before its children, so they appear over it. Its own Visible flag is not
// looked at here; the caller decides for the top node.
void TSensNode::RenderTree()
{
    Render();
    TChildSnapshot kids(*this);
    for (size_t i = 0; i < kids.Count(); ++i)
        if (TSimpleNode* c = kids.Live(i))
            if (TSensNode* s = c->AsSens(); s && s->Visible) s->RenderTree();
}

// Neither draws the layer node itself nor tests its Visible flag; only its direct children are
// tested. Without such a node nothing is drawn.
void TSensNode::RenderCursorLayer()
{
    int32_t status = 0;
    TSimpleNode* found = ChildByName(status, "CursorLayer", false);
    TSensNode* layer = found ? found->AsSens() : nullptr;
    if (!layer) return;
    TChildSnapshot kids(*layer);
    for (size_t k = 0; k < kids.Count(); ++k)
        if (TSimpleNode* c = kids.Live(k))
            if (TSensNode* s = c->AsSens(); s && s->Visible) s->RenderTree();
}
