#include "interface/IE_InputIndex.h"

#include <algorithm>
#include <climits>

namespace {

constexpr TNodeRect NoBox{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};

void Grow(TNodeRect& box, const TNodeRect& r)
{
    box.Left = std::min(box.Left, r.Left);
    box.Top = std::min(box.Top, r.Top);
    box.Right = std::max(box.Right, r.Right);
    box.Bottom = std::max(box.Bottom, r.Bottom);
}

// Walks of the index under way; one started inside a handler takes the
// plain walk, as the outer one still reads the index.
int WalkDepth = 0;

}  // namespace

TInputIndex& TInputIndex::Index()
{
    static auto* index = new TInputIndex();
    return *index;
}

uint64_t TInputIndex::Builds()
{
    return Index().Build_;
}

struct TInputIndex::TWalk {
    explicit TWalk(TInputIndex& index)
    {
        ++WalkDepth;
        index.Cursor_ = ICursor().GetScreenPos();
        index.Broken_ = false;
    }
    ~TWalk() { --WalkDepth; }
    TWalk(const TWalk&) = delete;
    TWalk& operator=(const TWalk&) = delete;
};

bool TInputIndex::Ready(TSensNode& root)
{
    if (WalkDepth > 0) {
        // The nested event may change what the outer walk reads.
        ++NodeTreeGeneration;
        return false;
    }
    if (!Used) return false;
    if (Root_ == &root && Generation_ == NodeTreeGeneration) {
        if (Fields_ == NodeFieldGeneration) return Usable_;
        if (Usable_ && Update()) return true;
    }
    ++Build_;
    Slots_.clear();
    Kids_.clear();
    Usable_ = true;
    Strays_ = false;
    Root_ = &root;
    Add(&root, NoSlot);
    Generation_ = NodeTreeGeneration;
    Fields_ = NodeFieldGeneration;
    NodeChanges().Clear();
    return Usable_;
}

uint32_t TInputIndex::Add(TSimpleNode* node, uint32_t up)
{
    const auto slot = static_cast<uint32_t>(Slots_.size());
    TSensNode* sens = node->AsSens();
    Slots_.push_back({node, sens, nullptr, up, 0, 0, slot + 1, NoBox, NoBox, false, false, false, false, false});
    // The plain walks skip released children (not the node they start from)
    // and nodes that do not sense.
    if (!sens || (up != NoSlot && node->InDestroyList())) return slot;
    if (sens->InputBuild_ == Build_) {
        Usable_ = false;  // listed twice: the walks would visit it twice
        return slot;
    }
    sens->InputBuild_ = Build_;
    sens->InputSlot_ = slot;
    Slots_[slot].Indexed = true;
    Slots_[slot].Rect = node->AsRect();
    Locate(slot);
    const auto first = static_cast<uint32_t>(Kids_.size());
    const auto count = static_cast<uint32_t>(node->Children.size());
    Kids_.resize(first + count);
    for (uint32_t i = 0; i < count; ++i) Kids_[first + i] = Add(node->Children[i], slot);
    TSlot& s = Slots_[slot];
    s.KidsBegin = first;
    s.KidsEnd = first + count;
    s.End = static_cast<uint32_t>(Slots_.size());
    Fill(slot);
    return slot;
}

void TInputIndex::Locate(uint32_t slot)
{
    TSlot& s = Slots_[slot];
    if (!s.Rect) return;
    const TSlot* up = s.Up == NoSlot ? nullptr : &Slots_[s.Up];
    if (!up || s.Node->Parent != up->Node) {
        s.Abs = s.Rect->GetAbsRect();
        return;
    }
    // TRectNode::GetAbsRect, with the parent's corner already known.
    TNodeRect r = s.Rect->GetRect();
    if (up->Rect) {
        r.Left += up->Abs.Left;
        r.Right += up->Abs.Left;
        r.Top += up->Abs.Top;
        r.Bottom += up->Abs.Top;
    }
    s.Abs = r;
}

void TInputIndex::Fill(uint32_t slot)
{
    TSlot& s = Slots_[slot];
    if (!s.Indexed) return;
    TSimpleNode* node = s.Node;
    // The rectangle is placed by the node's parent links, which the index
    // follows only while they are its own child lists.
    if (node->Parent != (s.Up == NoSlot ? nullptr : Slots_[s.Up].Node)) Strays_ = true;
    // Every walk goes into an enabled node, the mouse ones when it is
    // visible too.
    const bool keys = s.Sens->Enabled;
    const bool mouse = keys && s.Sens->Visible;
    TNodeRect box = mouse && s.Rect ? s.Abs : NoBox;
    bool anyOver = mouse && !s.Rect;
    const bool takes = keys && s.Sens->MayTakeKeys();
    bool keysBelow = takes;
    for (uint32_t k = s.KidsBegin; k < s.KidsEnd; ++k) {
        const TSlot& kid = Slots_[Kids_[k]];
        keysBelow = keysBelow || (keys && kid.KeysBelow);
        if (!mouse || !kid.MouseReach) continue;
        Grow(box, kid.Box);
        anyOver = anyOver || kid.AnyOver;
    }
    s.Box = box;
    s.MouseReach = mouse;
    s.AnyOver = anyOver;
    s.Keys = takes;
    s.KeysBelow = keysBelow;
}

void TInputIndex::FillSubtree(uint32_t slot)
{
    Locate(slot);
    for (uint32_t k = Slots_[slot].KidsBegin; k < Slots_[slot].KidsEnd; ++k) FillSubtree(Kids_[k]);
    Fill(slot);
}

bool TInputIndex::Update()
{
    if (Strays_ || NodeChanges().Overflowed) return false;
    for (TSimpleNode* node : NodeChanges().Nodes) {
        // A node the index does not hold is walked into by no event until
        // the tree changes.
        const TSensNode* sens = node->AsSens();
        if (!sens || sens->InputBuild_ != Build_) continue;
        // Its rectangle places its subtree's; its flags and boxes count in
        // every slot above it.
        const uint32_t slot = sens->InputSlot_;
        FillSubtree(slot);
        for (uint32_t up = Slots_[slot].Up; up != NoSlot; up = Slots_[up].Up) Fill(up);
    }
    NodeChanges().Clear();
    Fields_ = NodeFieldGeneration;
    return !Strays_;
}

void TInputIndex::Check()
{
    const TNodePoint c = ICursor().GetScreenPos();
    Broken_ = Broken_ || Generation_ != NodeTreeGeneration || Fields_ != NodeFieldGeneration || c.X != Cursor_.X ||
              c.Y != Cursor_.Y;
}

bool TInputIndex::HoveredIn(uint32_t first, uint32_t end) const
{
    for (const TSensNode* n : HoveredNodes())
        if (n->InputBuild_ == Build_ && n->InputSlot_ >= first && n->InputSlot_ < end) return true;
    return false;
}

bool TInputIndex::MouseHits(uint32_t slot) const
{
    const TSlot& s = Slots_[slot];
    return s.MouseReach && (s.AnyOver || s.Box.Contains(Cursor_));
}

// --- Walks -----------------------------------------------------------------------
// Each mirrors the plain walk of TSensNode; a skipped subtree is one where the
// plain walk would call no hook.

void TInputIndex::MouseMove(TSensNode& root, int32_t x, int32_t y)
{
    TInputIndex& ix = Index();
    if (!ix.Ready(root)) return root.WalkMouseMove(x, y);
    const TWalk walk(ix);
    if (ix.Slots_[0].MouseReach) ix.Move(0, x, y);
}

void TInputIndex::Move(uint32_t slot, int32_t x, int32_t y)
{
    TSensNode* node = Slots_[slot].Sens;
    node->MouseMoveHere(x, y);
    Check();
    if (Broken_) return node->MouseMoveChildren(x, y);
    const uint32_t first = Slots_[slot].KidsBegin, end = Slots_[slot].KidsEnd;
    for (uint32_t k = first; k < end; ++k) {
        if (Broken_) {
            // The kept list is the snapshot the plain walk took here.
            for (; k < end; ++k) {
                TSimpleNode* kid = Slots_[Kids_[k]].Node;
                if (kid->InDestroyList()) continue;
                if (TSensNode* s = kid->AsSens()) s->WalkMouseMove(x, y);
            }
            return;
        }
        // Neither under the cursor nor hovered: nothing below would change.
        const uint32_t kid = Kids_[k];
        if (MouseHits(kid) || (Slots_[kid].MouseReach && HoveredIn(kid, Slots_[kid].End))) Move(kid, x, y);
    }
}

TSensNode* TInputIndex::MouseButton(TSensNode& root, int32_t x, int32_t y, bool up, int32_t button)
{
    TInputIndex& ix = Index();
    if (!ix.Ready(root)) return root.WalkMouseButton(x, y, up, button);
    const TWalk walk(ix);
    return ix.Slots_[0].MouseReach ? ix.Button(0, x, y, up, button) : nullptr;
}

// Nothing runs before the node that takes the event, so the tree stands
// as the index has it until then.
TSensNode* TInputIndex::Button(uint32_t slot, int32_t x, int32_t y, bool up, int32_t button)
{
    const uint32_t first = Slots_[slot].KidsBegin;
    for (uint32_t k = Slots_[slot].KidsEnd; k-- > first;)
        if (MouseHits(Kids_[k]))
            if (TSensNode* hit = Button(Kids_[k], x, y, up, button)) return hit;
    return Slots_[slot].Sens->MouseButtonHere(x, y, up, button);
}

TSensNode* TInputIndex::Wheel(TSensNode& root, int32_t delta)
{
    TInputIndex& ix = Index();
    if (!ix.Ready(root)) return root.WalkWheel(delta);
    const TWalk walk(ix);
    return ix.Slots_[0].MouseReach ? ix.Roll(0, delta) : nullptr;
}

TSensNode* TInputIndex::Roll(uint32_t slot, int32_t delta)
{
    const uint32_t first = Slots_[slot].KidsBegin;
    for (uint32_t k = Slots_[slot].KidsEnd; k-- > first;)
        if (MouseHits(Kids_[k]))
            if (TSensNode* hit = Roll(Kids_[k], delta)) return hit;
    return Slots_[slot].Sens->WheelHere(delta);
}

TSensNode* TInputIndex::Key(TSensNode& root, int32_t code, bool up)
{
    TInputIndex& ix = Index();
    // Every node without a key code answers -1.
    if (code == -1 || !ix.Ready(root)) return root.WalkKey(code, up);
    const TWalk walk(ix);
    return ix.Slots_[0].KeysBelow ? ix.KeyWalk(0, code, up) : nullptr;
}

TSensNode* TInputIndex::KeyWalk(uint32_t slot, int32_t code, bool up)
{
    TSensNode* node = Slots_[slot].Sens;
    if (Slots_[slot].Keys) {
        if (up ? node->OnKeyUp(code) : node->OnKeyDown(code)) return node;
        Check();
        if (Broken_) return node->KeyChildren(code, up);
    }
    const uint32_t first = Slots_[slot].KidsBegin;
    for (uint32_t k = Slots_[slot].KidsEnd; k-- > first;) {
        if (Broken_) {
            for (uint32_t j = k + 1; j-- > first;) {
                TSimpleNode* kid = Slots_[Kids_[j]].Node;
                if (kid->InDestroyList()) continue;
                if (TSensNode* s = kid->AsSens())
                    if (TSensNode* hit = s->WalkKey(code, up)) return hit;
            }
            return nullptr;
        }
        if (Slots_[Kids_[k]].KeysBelow)
            if (TSensNode* hit = KeyWalk(Kids_[k], code, up)) return hit;
    }
    return nullptr;
}
