#pragma once
// The input index: a flat copy of the node tree under the node an event is
// dispatched from, so that an event skips the subtrees where nothing can
// happen instead of asking every node.
// - per node: its child list as it stands, its flags, its rectangle and the
//   bounding box of every rectangle the mouse can reach below it, and
//   whether a node below it can take a key;
// - on the first event after a change: rebuilt when a child list changed or
//   a node was released (NodeTreeGeneration), else updated for the nodes
//   whose fields were written (NodeChanges): their subtrees and the slots
//   above them;
// - walks in the plain walks' order and calls the same hooks on the same
//   nodes; once a hook has changed the tree or moved the cursor, the rest of
//   the event goes on as the plain walk would from there (the child lists
//   kept in the index are the snapshots the plain walk would have taken);
// - an event dispatched from inside a handler, and key code -1, take the
//   plain walk.
#include <cstdint>
#include <vector>

#include "interface/IE_Cursor.h"
#include "interface/IE_RectNode.h"

class TInputIndex {
public:
    static void MouseMove(TSensNode& root, int32_t x, int32_t y);
    static TSensNode* MouseButton(TSensNode& root, int32_t x, int32_t y, bool up, int32_t button);
    static TSensNode* Wheel(TSensNode& root, int32_t delta);
    static TSensNode* Key(TSensNode& root, int32_t code, bool up);

    // Off: every event takes the plain walk (the tests compare the two).
    static inline bool Used = true;
    // How many times the index was built (the tests check it is kept).
    static uint64_t Builds();

private:
    static constexpr uint32_t NoSlot = UINT32_MAX;
    struct TSlot {
        TSimpleNode* Node;
        TSensNode* Sens;               // nullptr: no sensing node, never walked into
        const TRectNode* Rect;         // its rectangle part, nullptr when none
        uint32_t Up;                   // the slot whose child list holds it; NoSlot for the root
        uint32_t KidsBegin, KidsEnd;   // its child list in Kids_, in list order
        uint32_t End;                  // past the last slot of its subtree
        TNodeRect Abs;                 // its rectangle on the screen (GetAbsRect)
        TNodeRect Box;                 // rectangles the mouse reaches in the subtree
        bool Indexed;                  // a sensing node, not released, listed once
        bool MouseReach;               // the mouse walks go into it
        bool AnyOver;                  // a node below has a hit test of its own: always visited
        bool Keys;                     // asked for keys
        bool KeysBelow;                // a node of the subtree may take a key
    };

    struct TWalk;
    static TInputIndex& Index();
    // The index of the tree under root as it stands; false when it cannot
    // stand for the tree (a node listed twice) or is off.
    bool Ready(TSensNode& root);
    uint32_t Add(TSimpleNode* node, uint32_t up);
    // A slot's rectangle on the screen, from its parent's slot (before its
    // children's).
    void Locate(uint32_t slot);
    // A slot's flags and box from its node and its children's slots.
    void Fill(uint32_t slot);
    void FillSubtree(uint32_t slot);
    // The changes noted since the index was last brought up to date, slot by
    // slot; false when it must be rebuilt instead.
    bool Update();
    // After a hook: has it changed the tree, a field or the cursor?
    void Check();
    // The mouse walks go into the slot and the cursor may be over a node of it.
    bool MouseHits(uint32_t slot) const;
    // A hovered node among the slots first .. end - 1.
    bool HoveredIn(uint32_t first, uint32_t end) const;

    void Move(uint32_t slot, int32_t x, int32_t y);
    TSensNode* Button(uint32_t slot, int32_t x, int32_t y, bool up, int32_t button);
    TSensNode* Roll(uint32_t slot, int32_t delta);
    TSensNode* KeyWalk(uint32_t slot, int32_t code, bool up);

    std::vector<TSlot> Slots_;
    std::vector<uint32_t> Kids_;
    TSensNode* Root_ = nullptr;
    uint64_t Generation_ = 0;
    uint64_t Fields_ = 0;
    uint64_t Build_ = 0;
    bool Usable_ = false;
    bool Strays_ = false;  // a node's parent link is not the list that holds it
    // The walk under way: where the cursor was and whether a hook has
    // changed anything since.
    TNodePoint Cursor_{0, 0};
    bool Broken_ = false;
};
