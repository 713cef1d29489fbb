#pragma once
// TSensNode: the four flags of every interface node and the walks the
// desktop starts from the root.
// - input goes in: mouse moves to every node under the cursor, buttons and
//   the wheel to the deepest last-drawn one, keys to the first node that
//   takes them (the node before its children, children last to first);
//   the input index (IE_InputIndex) skips the subtrees where nothing can
//   happen and walks the rest in the same order;
// - ticks, rebuilding and drawing go out over the visible or ticked nodes;
// - each walk goes over a copy of every child list and skips nodes released
//   meanwhile, so a handler may close its own window or delete siblings.
// The hooks are empty here; TScriptNode attaches Lua handlers to them.
#include <cstdint>

#include "interface/IE_SimpleNode.h"

class TSensNode : public TSimpleNode {
public:
    TSensNode() = default;
    const char* ClassName() const override { return "TSensNode"; }
    TSensNode* AsSens() override { return this; }

    bool IsDumped() const override;
    bool DumpsChildren() const override;
    // Enabled=, Visible=, Focused=, Ticked= where they differ from the pattern.
    void WriteProperties(std::string& out, const std::string& indent) const override;
    void Assign(TSimpleNode* target) override;
    bool SetProperty(const std::string& key, const std::string& value) override;
    bool GetProperty(const std::string& key, std::string& value) override;

    virtual void SetVisible(bool flag) { Visible = flag; }
    virtual bool IsMouseOver() const { return false; }
    virtual bool AcceptsWheel() const { return false; }
    virtual void OnWheelUp() {}
    virtual void OnWheelDown() {}
    virtual void OnWheel(int32_t) {}
    // OnMouseMove of the node (the desktop's OnMouseMove takes the raw motion).
    virtual void OnNodeMouseMove(int32_t, int32_t) {}
    virtual void OnMouseOver() { SetHovered(true); }
    virtual void OnMouseOut()
    {
        SetHovered(false);
        Pressed = false;
    }
    virtual void OnMouseDown(int32_t, int32_t, int32_t) { Pressed = true; }
    // A press that was not left in between clicks (double-clicks within the
    // desktop's window).
    virtual void OnMouseUp(int32_t x, int32_t y, int32_t button);
    virtual void OnClick(int32_t, int32_t, int32_t) {}
    virtual void OnDblClick(int32_t, int32_t, int32_t) {}
    // True when the key was taken. A key that is not taken changes nothing.
    virtual bool OnKeyUp(int32_t) { return false; }
    virtual bool OnKeyDown(int32_t) { return false; }
    // False only when OnKeyDown and OnKeyUp answer false to every code but
    // -1 (the input index does not ask such nodes). A class that overrides
    // them overrides this too.
    virtual bool MayTakeKeys() const { return true; }
    // The node's own tick (dt in ms), one step of TickTree.
    virtual void NodeTick(int32_t) {}
    virtual void Render() {}
    // Rebuilds geometry marked dirty.
    virtual void Rebuild() {}

    void SetEnabled(bool flag) { Enabled = flag; }

    // Coordinates in interface units; button 0 left, 1 right, 2 middle.
    void DispatchMouseMove(int32_t x, int32_t y);
    // The node that took the event, or nullptr.
    TSensNode* DispatchMouseButton(int32_t x, int32_t y, bool up, int32_t button);
    TSensNode* DispatchWheel(int32_t delta);
    TSensNode* DispatchKey(int32_t code, bool up);
    // The node's tick, then every ticked child from the last to the first.
    void TickTree(int32_t dt);
    // Hidden subtrees are skipped unless force is on.
    void RebuildTree(bool force);
    void RenderTree();
    // The visible children of the node "CursorLayer", drawn over the rest.
    void RenderCursorLayer();

    // The cursor was over the node at the last move.
    bool IsHovered() const { return Hovered_; }

    TNoted<bool> Visible{this, true};
    TNoted<bool> Enabled{this, true};
    bool Focused = true;   // stored, copied and dumped only
    bool Ticked = true;    // the parent passes ticks on
    bool Pressed = false;  // a button went down here and has not come up or left

protected:
    ~TSensNode() override;
    void SetHovered(bool on);

private:
    friend class TInputIndex;
    // The plain walks; the Dispatch functions above take the input index
    // or these. The ...Here parts are the node's own step, the ...Children
    // parts its children over a snapshot taken now.
    void WalkMouseMove(int32_t x, int32_t y);
    void MouseMoveHere(int32_t x, int32_t y);
    void MouseMoveChildren(int32_t x, int32_t y);
    TSensNode* WalkMouseButton(int32_t x, int32_t y, bool up, int32_t button);
    TSensNode* MouseButtonHere(int32_t x, int32_t y, bool up, int32_t button);
    TSensNode* WalkWheel(int32_t delta);
    TSensNode* WheelHere(int32_t delta);
    TSensNode* WalkKey(int32_t code, bool up);
    TSensNode* KeyChildren(int32_t code, bool up);

    bool Hovered_ = false;
    uint32_t InputSlot_ = UINT32_MAX;  // its place in the input index when built
    uint64_t InputBuild_ = 0;          // the index build that placed it
};

// Every node whose hovered flag is set.
const std::vector<TSensNode*>& HoveredNodes();
