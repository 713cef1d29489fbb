// The input index against the plain walk: over a table of tree shapes, of
// changes a hook makes to the tree in the middle of an event (from Lua and
// from C++), of the node that makes them and of the hook it makes them in,
// the same events give the same handlers in the same order, the same taking
// nodes, the same reports and the same tree and node states afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "NodeTestKit.h"
#include "interface/IE_InputIndex.h"
#include "interface/IE_LabelNode.h"

namespace {

using V = std::vector<std::string>;

// The values index HookNames, so both must keep the same order. HookCount sizes that array and
// ends the hook loop in CompareShape, so it has to stay last.
enum THook { H_OVER, H_OUT, H_DOWN, H_KEY, H_KEYMISS, H_WHEEL, H_MOVE, HookCount };
constexpr const char* HookNames[HookCount] = {"over", "out", "down", "key", "key missed", "wheel", "move"};

// A button whose hooks can run a change once, after the hook's own work.
class TActor : public TMegaButton {
public:
    const char* ClassName() const override { return "TActor"; }
    void OnMouseOver() override
    {
        // The base hook runs first, so that the recorded call and the button's own state change
        // come before the tree is altered.
        TMegaButton::OnMouseOver();
        Fire(H_OVER);
    }
    void OnMouseOut() override
    {
        TMegaButton::OnMouseOut();
        Fire(H_OUT);
    }
    void OnMouseDown(int32_t x, int32_t y, int32_t button) override
    {
        TMegaButton::OnMouseDown(x, y, button);
        Fire(H_DOWN);
    }
    bool OnKeyDown(int32_t code) override
    {
        // The result is fixed before Fire, because the change may delete this node or alter its
        // key, and the walk must still hear what this key press led to.
        const bool taken = TMegaButton::OnKeyDown(code);
        if (taken) Fire(H_KEY);
        // A node asked for a key it does not take should change nothing;
        // one that does is still followed.
        else if (MayTakeKeys()) Fire(H_KEYMISS);
        return taken;
    }
    void OnWheelUp() override
    {
        TMegaButton::OnWheelUp();
        Fire(H_WHEEL);
    }
    void OnNodeMouseMove(int32_t x, int32_t y) override
    {
        TMegaButton::OnNodeMouseMove(x, y);
        Fire(H_MOVE);
    }
    // Empty when there is nothing to run or when it has already run. Run sets it for the acting
    // node, and one of the changes sets it for a sibling.
    std::function<void(TActor*)> Change;
    // The hook in which Change runs; the other hooks leave it waiting.
    THook When = H_OVER;

private:
    void Fire(THook h)
    {
        if (h != When || !Change) return;
        // Change is moved out and cleared before the call. A change that causes the same hook
        // again then finds nothing to run, and one that assigns Change does not destroy the
        // function being executed. The explicit null is needed, as a moved-from std::function has
        // an unspecified value.
        auto change = std::move(Change);
        Change = nullptr;
        change(this);
    }
};

// name[flags](children) for every node, depth first.
std::string TreeState(const TSimpleNode* n)
{
    // The flags are hovered, pressed, visible and enabled, with a dash for those that are off,
    // then the rectangle if the node has one. A fresh first window of shape 0 starts as w0[--ve
    // 0,0,300,240] and its children follow in parentheses.
    std::string s = n->Name;
    if (const TSensNode* sens = const_cast<TSimpleNode*>(n)->AsSens()) {
        s += "[";
        s += sens->IsHovered() ? 'h' : '-';
        s += sens->Pressed ? 'p' : '-';
        s += sens->Visible ? 'v' : '-';
        s += sens->Enabled ? 'e' : '-';
        if (const TRectNode* r = n->AsRect())
            s += " " + std::to_string(r->Left) + "," + std::to_string(r->Top) + "," + std::to_string(r->Width) +
                 "," + std::to_string(r->Height);
        s += "]";
    }
    if (!n->Children.empty()) {
        s += "(";
        // Children are written in list order, so a node at another place among its siblings shows
        // as a difference.
        for (const TSimpleNode* c : n->Children) s += TreeState(c) + " ";
        s += ")";
    }
    return s;
}

class InputIndexTest : public ui_test::TTreeTest {
protected:
    void TearDown() override
    {
        // Used is static and would carry over into later tests if one ended while it was false.
        TInputIndex::Used = true;
        ui_test::TTreeTest::TearDown();
    }

    // A fresh desktop with nothing on it.
    void Fresh()
    {
        // Events and changes alter the tree, so a run needs a desktop of its own. Cursor, calls
        // and reports are reset as well, because what an earlier run left there would make equal
        // walks look different.
        Desk->Free();
        EndFrame();
        Desk = new TDeskTop();
        Desk->Create();
        DeskTop = Desk;
        ICursor().Reset();
        ClearCalls();
        yorv_test::Reports().clear();
    }

    TActor* Button(TSimpleNode* parent, const std::string& name, int l, int t, int w, int h)
    {
        return RecordingButton<TActor>(parent, name, l, t, w, h, true);
    }
    // A group is no TActor, so Get returns null for it and it runs no change. It is given a key
    // handler but no hot key.
    THotKeyNode* Group(TSimpleNode* parent, const std::string& name)
    {
        auto* g = Add<THotKeyNode>(parent, name);
        g->Handlers[TScriptNode::ONMOUSEOVER] = "hit('over')";
        g->Handlers[TScriptNode::ONMOUSEOUT] = "hit('out')";
        g->Handlers[TScriptNode::ONKEYDOWN] = "hit('key')";
        return g;
    }

    // The tree shapes; every shape has nodes named in Actors().
    void Shape(int shape)
    {
        switch (shape) {
        case 0: {  // overlapping windows of buttons, some outside their window
            for (int w = 0; w < 3; ++w) {
                // The windows start at (0, 0), (100, 80) and (200, 160) and measure 300 by 240, so
                // each overlaps the next. The first button of each starts at x = -40 and sticks
                // out on the left.
                auto* win = Button(Desk, "w" + std::to_string(w), 100 * w, 80 * w, 300, 240);
                for (int i = 0; i < 4; ++i)
                    Button(win, win->Name + "b" + std::to_string(i), 60 * i - 40, 50 * (i % 2), 90, 70);
            }
            // Two takers of F5 in different windows: the order of the walk decides which of them
            // gets the key.
            Get("w1b2")->SetHotKey("F5");
            Get("w2b0")->SetHotKey("F5");
            Get("w0")->SetHotKey("A");
            break;
        }
        case 1: {  // a deep chain, each link offset, with siblings
            TSimpleNode* p = Desk;
            for (int d = 0; d < 6; ++d) {
                // The offsets add up with the depth while the size shrinks from 400 by 300 to 250
                // by 200. Links 1, 3 and 5 take F5, so takers are nested in one another.
                auto* link = Button(p, "d" + std::to_string(d), 10 + d, 10 + d, 400 - 30 * d, 300 - 20 * d);
                Button(p, "s" + std::to_string(d), 200, 150, 50, 50);
                if (d % 2) link->SetHotKey("F5");
                p = link;
            }
            break;
        }
        case 2: {  // containers without a rectangle, hidden and disabled parts, empty rectangles
            auto* g = Group(Desk, "g");
            Button(g, "gb0", 0, 0, 200, 200);
            Button(g, "gb1", 150, 150, 200, 200)->SetHotKey("F5");
            auto* hidden = Button(Desk, "hidden", 0, 0, 500, 500);
            hidden->Visible = false;
            Button(hidden, "hb", 10, 10, 100, 100)->SetHotKey("F5");
            auto* off = Button(Desk, "off", 0, 0, 500, 500);
            off->Enabled = false;
            Button(off, "ob", 10, 10, 100, 100)->SetHotKey("F5");
            // The parent has no area, but its child would reach from 0 to 600 and from 0 to 400 on
            // the desktop. The plain walk settles whether the child is found, and the index has to
            // agree. The same goes for the negative size below.
            auto* empty = Button(Desk, "empty", 300, 300, 0, 0);
            Button(empty, "eb", -300, -300, 600, 400);
            auto* inverted = Button(Desk, "inv", 400, 400, -50, -50);
            Button(inverted, "ib", 0, 0, 60, 60)->SetHotKey("F5");
            auto* g2 = Group(g, "g2");
            Button(g2, "g2b", 100, 100, 100, 100);
            break;
        }
        case 3: {  // keys: the same key at every depth, an edit node, modifiers
            auto* a = Button(Desk, "ka", 0, 0, 300, 300);
            a->SetHotKey("F5");
            auto* a1 = Button(a, "ka1", 20, 20, 100, 100);
            a1->SetHotKey("F5");
            // Meant for the shift key step in Events. Its parent and grandparent take F5 without a
            // modifier.
            Button(a1, "ka11", 5, 5, 50, 50)->SetHotKey("LSHIFT+F5");
            auto* e = Button(Desk, "edit", 200, 200, 200, 100);
            e->SetEdit(true);
            auto* b = Button(Desk, "kb", 100, 100, 300, 300);
            b->SetHotKey("F5");
            Button(b, "kb1", 0, 0, 100, 100)->SetHotKey("A");
            break;
        }
        default: break;
        }
    }

    // Null both for a name that is not in the tree and for a node that is no TActor.
    TActor* Get(const std::string& name) { return dynamic_cast<TActor*>(Desk->FindNode(name, false)); }

    // Every node of the tree but the desktop.
    static void Collect(TSimpleNode* n, V& out)
    {
        // A node comes before its children, and they come before its next sibling.
        for (TSimpleNode* c : n->Children) {
            out.push_back(c->Name);
            Collect(c, out);
        }
    }

    // The changes a hook makes.
    using TChange = std::function<void(InputIndexTest&, TActor*)>;
    // The text runs as a handler of the acting node, which is handed over by name, so the names
    // within a shape have to be unique.
    void Lua(TActor* self, const std::string& text) { iTools->RunHandler(self->Name, text); }
    static std::string ParentName(TActor* self) { return self->Parent ? self->Parent.Get()->Name : "desktop"; }
    // Null when there is no parent, when the step leads past either end, or when the parent's list
    // does not hold this node. The changes test for null and then do nothing.
    static TSimpleNode* Sibling(TActor* self, int step)
    {
        TSimpleNode* p = self->Parent;
        if (!p) return nullptr;
        const auto& kids = p->Children;
        for (size_t i = 0; i < kids.size(); ++i)
            if (kids[i] == self) {
                // The index is made signed, so that a step of -1 from the first child gives -1 and
                // fails the range test instead of wrapping round to a huge number.
                const auto j = static_cast<long>(i) + step;
                return j >= 0 && j < static_cast<long>(kids.size()) ? kids[static_cast<size_t>(j)] : nullptr;
            }
        return nullptr;
    }

    // Each change is tried from each actor and hook. Where one does not apply, such as a next
    // sibling for the last child, it does nothing and the run still compares the two walks.
    std::vector<std::pair<const char*, TChange>> Changes()
    {
        return {
            {"nothing", [](InputIndexTest&, TActor*) {}},
            {"deletes itself", [](InputIndexTest& t, TActor* self) { t.Lua(self, "run('delete', slf)"); }},
            {"deletes its parent",
             [](InputIndexTest& t, TActor* self) {
                 // Nodes right under the desktop are left out, since their parent is the desktop
                 // that the events go through.
                 if (self->Parent != t.Desk) t.Lua(self, "run('delete', '" + ParentName(self) + "')");
             }},
            {"deletes the next sibling",
             [](InputIndexTest& t, TActor* self) {
                 if (TSimpleNode* s = Sibling(self, 1)) t.Lua(self, "run('delete', '" + s->Name + "')");
             }},
            {"deletes the previous sibling",
             [](InputIndexTest& t, TActor* self) {
                 if (TSimpleNode* s = Sibling(self, -1)) t.Lua(self, "run('delete', '" + s->Name + "')");
             }},
            {"adds a node",
             [](InputIndexTest& t, TActor* self) {
                 // The new node covers 900 by 700 from its parent's corner and takes F5, so the
                 // log shows whether an event reached it.
                 t.Lua(self, "run('insert', 'newbie', '" + ParentName(self) +
                                 "', '', 'TMegaButton'); run('update', 'newbie', 'LEFT', '0', 'TOP', '0', 'WIDTH', "
                                 "'900', 'HEIGHT', '700', 'HOTKEY', 'F5', 'ONMOUSEOVER', [[hit('over')]], "
                                 "'ONMOUSEDOWN', [[hit('down')]], 'ONKEYDOWN', [[hit('key')]])");
             }},
            {"adds a child",
             [](InputIndexTest& t, TActor* self) {
                 t.Lua(self, "run('insert', 'kid', slf, '', 'TMegaButton'); run('update', 'kid', 'WIDTH', '900', "
                             "'HEIGHT', '700', 'HOTKEY', 'F5', 'ONMOUSEOVER', [[hit('over')]], 'ONKEYDOWN', "
                             "[[hit('key')]])");
             }},
            {"hides its parent",
             [](InputIndexTest& t, TActor* self) {
                 t.Lua(self, "run('update', '" + ParentName(self) + "', 'VISIBLE', '0')");
             }},
            {"disables its parent",
             [](InputIndexTest& t, TActor* self) {
                 t.Lua(self, "run('update', '" + ParentName(self) + "', 'ENABLED', '0')");
             }},
            {"shows and enables the hidden",
             [](InputIndexTest& t, TActor* self) {
                 // Shape 2 alone has these names; in the other shapes this change does nothing.
                 if (t.Get("hidden")) t.Lua(self, "run('update', 'hidden', 'VISIBLE', '1'); "
                                                  "run('update', 'off', 'ENABLED', '1')");
             }},
            {"moves itself away", [](InputIndexTest& t, TActor* self) { t.Lua(self, "run('LEFT', '700')"); }},
            {"moves the next sibling under the cursor",
             [](InputIndexTest& t, TActor* self) {
                 if (TSimpleNode* s = Sibling(self, 1))
                     t.Lua(self, "run('update', '" + s->Name + "', 'LEFT', '0', 'TOP', '0', 'WIDTH', '1024', "
                                 "'HEIGHT', '768')");
             }},
            {"gives the previous sibling its key",
             [](InputIndexTest& t, TActor* self) {
                 if (TSimpleNode* s = Sibling(self, -1))
                     t.Lua(self, "run('update', '" + s->Name + "', 'HOTKEY', 'F5')");
             }},
            {"hides the next sibling directly",
             [](InputIndexTest&, TActor* self) {
                 // Writes the field from C++ without a property update, so the index has to learn
                 // of the change from the field itself.
                 if (TSimpleNode* s = Sibling(self, 1))
                     if (TSensNode* sens = s->AsSens()) sens->Visible = false;
             }},
            {"shrinks its parent directly",
             [](InputIndexTest&, TActor* self) {
                 if (auto* r = dynamic_cast<TRectNode*>(self->Parent.Get())) r->Width = 0;
             }},
            {"moves to the desktop's front",
             [](InputIndexTest& t, TActor* self) {
                 TSimpleNode* p = self->Parent;
                 if (!p) return;
                 // The parent link and the child list are separate records, so a move takes three
                 // steps: out of the old list, the link changed, into the new list.
                 p->RemoveChild(self);
                 self->Parent = t.Desk;
                 t.Desk->AddChild(self, true);
             }},
            {"takes the next sibling as its child",
             [](InputIndexTest&, TActor* self) {
                 TSimpleNode* s = Sibling(self, 1);
                 if (!s) return;
                 // Done before the link is overwritten, because the link is what leads to the old
                 // list.
                 s->Parent.Get()->RemoveChild(s);
                 s->Parent = self;
                 self->AddChild(s, false);
             }},
            {"links itself to the next sibling, which moves later",
             [](InputIndexTest&, TActor* self) {
                 auto* s = dynamic_cast<TActor*>(Sibling(self, 1));
                 if (!s) return;
                 // The link now names the sibling while the old list still holds this node, so the
                 // two disagree. When the sibling later gets a mouse move it shifts its own Left
                 // by 40, and the index must then give the same result as the plain walk.
                 self->Parent = s;
                 s->When = H_MOVE;
                 s->Change = [](TActor* me) { me->Left += 40; };
             }},
            {"moves the cursor",
             [](InputIndexTest&, TActor*) {
                 // Events reads the cursor again after each move step, so a shift made during the
                 // move also carries the press and the release to the new place.
                 ICursor().X += 120;
                 ICursor().Y += 90;
             }},
        };
    }

    // The events of one run: what each took, and what was called.
    V Events()
    {
        V log;
        auto name = [](TSensNode* n) { return n ? n->Name : std::string("-"); };
        const int points[][2] = {{5, 5},     {55, 55},   {130, 100}, {205, 155}, {250, 250},
                                 {330, 250}, {410, 410}, {12, 12},   {600, 500}, {1, 1}};
        // A fault that ends the program may come out of a hook in the middle
        // of a walk.
        auto step = [&](const std::string& what, const std::function<TSensNode*()>& event) {
            // The exception is caught and logged step by step, so both runs must end the program
            // at the same step, and the remaining events are still sent.
            try {
                log.push_back(what + " " + name(event()));
            } catch (const EShutdownRequested&) {
                log.push_back(what + " ended the program");
            }
        };
        for (const auto& p : points) {
            // The cursor is set as well as passed to the move, because the later steps take their
            // position from it.
            ICursor().X = static_cast<float>(p[0]);
            ICursor().Y = static_cast<float>(p[1]);
            step("move", [&] {
                Desk->DispatchMouseMove(p[0], p[1]);
                return nullptr;
            });
            // Read after the move, since a hook may have shifted the cursor or the change may have
            // done so.
            const TNodePoint c = ICursor().GetScreenPos();
            step("down", [&] { return Desk->DispatchMouseButton(c.X, c.Y, false, 0); });
            step("wheel", [&] { return Desk->DispatchWheel(120); });
            // Code 63 is F5 and 30 further down is A, the two keys that the shapes hand out.
            step("key", [&] { return Desk->DispatchKey(63, false); });
            step("up", [&] { return Desk->DispatchMouseButton(c.X, c.Y, true, 0); });
            step("key up", [&] { return Desk->DispatchKey(63, true); });
            // The keys go straight to DispatchKey and not through OnKey, so the shift flags are
            // set by hand. They are cleared afterwards so that A is pressed without shift.
            Desk->ModifierFlags = MOD_LSHIFT | MOD_SHIFT;
            step("shift key", [&] { return Desk->DispatchKey(63, false); });
            Desk->ModifierFlags = 0;
            step("a", [&] { return Desk->DispatchKey(30, false); });
            step("move on", [&] {
                Desk->DispatchMouseMove(c.X + 3, c.Y + 3);
                return nullptr;
            });
        }
        // The results of the steps come first, then the handler calls in order, the reports and
        // the final tree. One comparison of two logs thus covers all four.
        for (const std::string& c : Calls()) log.push_back(c);
        for (const auto& r : yorv_test::Reports()) log.push_back("report " + r.Message);
        log.push_back(TreeState(Desk));
        return log;
    }

    // Both values of index go through the same steps, so the way nodes are found is the one
    // difference between two logs. The change is installed after the shape is built, so that
    // building cannot set it off. Used is turned on again before returning.
    V Run(bool index, int shape, const TChange& change, const std::string& actor, THook when)
    {
        Fresh();
        TInputIndex::Used = index;
        Shape(shape);
        if (TActor* a = Get(actor)) {
            a->When = when;
            a->Change = [this, change](TActor* self) { change(*this, self); };
        }
        V log = Events();
        TInputIndex::Used = true;
        return log;
    }

    void CompareShape(int shape)
    {
        // This first tree just supplies the actors' names; each run builds its own.
        Fresh();
        Shape(shape);
        V actors;
        Collect(Desk, actors);
        int runs = 0;
        // Shape 0 has 15 nodes, so 19 changes and 7 hooks make 1995 pairs of runs.
        for (const auto& [what, change] : Changes())
            for (const std::string& actor : actors)
                for (int h = 0; h < HookCount; ++h) {
                    const auto when = static_cast<THook>(h);
                    const V plain = Run(false, shape, change, actor, when);
                    const V indexed = Run(true, shape, change, actor, when);
                    // The first mismatch ends the comparison, and the message gives the shape,
                    // actor, change and hook needed to repeat it.
                    ASSERT_EQ(indexed, plain) << "shape " << shape << ", " << actor << " " << what << " in "
                                              << HookNames[h];
                    ++runs;
                }
        // Guards against a shape without actors, for which the loops would pass with nothing
        // compared.
        EXPECT_GT(runs, 100);
    }
};

TEST_F(InputIndexTest, OverlappingWindowsMatchThePlainWalk)
{
    CompareShape(0);
}

TEST_F(InputIndexTest, ADeepChainMatchesThePlainWalk)
{
    CompareShape(1);
}

TEST_F(InputIndexTest, HiddenDisabledAndEmptyPartsMatchThePlainWalk)
{
    CompareShape(2);
}

TEST_F(InputIndexTest, KeysAtEveryDepthMatchThePlainWalk)
{
    CompareShape(3);
}

TEST_F(InputIndexTest, TheIndexIsKeptUntilTheTreeChanges)
{
    Shape(0);
    // An event makes sure the index is built, so the count read next is a fair starting point.
    Desk->DispatchKey(63, false);
    const uint64_t built = TInputIndex::Builds();
    // Moves, keys, presses and wheel turns may alter hover and pressed states, but they must not
    // cost a build.
    for (int i = 0; i < 5; ++i) {
        ICursor().X = static_cast<float>(10 * i);
        Desk->DispatchMouseMove(10 * i, 0);
        Desk->DispatchKey(63, false);
        Desk->DispatchMouseButton(10 * i, 0, false, 0);
        Desk->DispatchWheel(120);
    }
    EXPECT_EQ(TInputIndex::Builds(), built);
    // Each noted field written directly is seen on the next event: the index
    // updates its node. A change to a child list or a release rebuilds it.
    TActor* b = Get("w0b1");
    auto* late = new TMegaButton();
    late->Name = "late";
    // The link alone does not put the node into the desktop's child list; the first entry of tree
    // does that.
    late->Parent = Desk;
    const std::vector<std::function<void()>> fields = {
        [&] { b->Left = b->Left + 1; }, [&] { b->Top = 3; },           [&] { b->Width = 1; },
        [&] { b->Height = 1; },         [&] { b->Visible = false; },    [&] { Get("w0")->Left = 7; },
        [&] { b->Enabled = false; },    [&] { Get("w1")->Enabled = false; }, [&] { b->KeyCode = 30; },
        [&] { b->SetEdit(true); },
    };
    const std::vector<std::function<void()>> tree = {
        [&] { Desk->AddChild(late, false); },
        [&] { Desk->RemoveChild(late); },
        [&] { b->Release(); },
        [&] { Get("w2")->ReleaseChildren(); },
    };
    auto move = [&] {
        ICursor().X += 1;
        Desk->DispatchMouseMove(0, 0);
    };
    move();
    uint64_t last = TInputIndex::Builds();
    for (size_t i = 0; i < fields.size(); ++i) {
        // The generation must rise to show that the write was noted. The build count checked after
        // the loop then shows that neither the key event nor the move rebuilt the index for it.
        const uint64_t seen = NodeFieldGeneration;
        fields[i]();
        EXPECT_GT(NodeFieldGeneration, seen) << i;
        Desk->DispatchKey(63, false);
        move();
    }
    EXPECT_EQ(TInputIndex::Builds(), last);
    // A parent link that is not the list holding the node, or too many
    // changes at once: rebuilt.
    b->Parent = nullptr;
    move();
    // The child list of w0 still holds b while its link is null, which costs one build here. The
    // two moves around the write to Left cost one more between them.
    EXPECT_EQ(TInputIndex::Builds(), last + 1);
    move();
    b->Left = 1;
    move();
    EXPECT_EQ(TInputIndex::Builds(), last + 2);
    b->Parent = Get("w0");
    move();
    // Read after the link is mended, so that a build caused by the mending is not counted.
    last = TInputIndex::Builds();
    // Twelve writes at once are few enough to be updated in place. The cast holds because shape 0
    // is made of TActor nodes.
    for (TSimpleNode* w : Desk->Children)
        for (TSimpleNode* k : w->Children) static_cast<TActor*>(k)->Left += 1;
    move();
    EXPECT_EQ(TInputIndex::Builds(), last);
    // Each change is followed by one event and must add exactly one build. The entries depend on
    // their order: late has to be added before it can be removed.
    for (size_t i = 0; i < tree.size(); ++i) {
        tree[i]();
        Desk->DispatchKey(63, false);
        EXPECT_EQ(TInputIndex::Builds(), last + 1) << i;
        last = TInputIndex::Builds();
    }
    // The second entry of tree took this node out again, so the test frees it. The move that
    // follows absorbs a build this may cause before the count is read.
    late->Free();
    move();
    last = TInputIndex::Builds();
    // Writing the same value again changes nothing.
    TActor* c = Get("w1b1");
    c->Top = c->Top;
    c->Visible = true;
    c->Enabled = true;
    move();
    Desk->DispatchKey(63, false);
    EXPECT_EQ(TInputIndex::Builds(), last);
}

TEST_F(InputIndexTest, TooManyFieldChangesAtOnceRebuildTheIndex)
{
    std::vector<TActor*> buttons;
    // The buttons are one unit wide and side by side, so the cursor at x = 5 is over b5 alone.
    for (int i = 0; i < 300; ++i) buttons.push_back(Button(Desk, "b" + std::to_string(i), i, 0, 1, 10));
    ICursor().X = ICursor().Y = 5;
    Desk->DispatchMouseMove(5, 5);
    uint64_t last = TInputIndex::Builds();
    // These 200 changes are updated in place and the 300 below are not, so for this tree the limit
    // lies between the two.
    for (int i = 0; i < 200; ++i) buttons[static_cast<size_t>(i)]->Top = 1;
    Desk->DispatchMouseMove(5, 5);
    EXPECT_EQ(TInputIndex::Builds(), last);
    // 2 differs from the 1 of the first 200 buttons and from the 0 of the rest, so each of the 300
    // writes is a change.
    for (TActor* b : buttons) b->Top = 2;
    ClearCalls();
    Desk->DispatchMouseMove(5, 5);
    EXPECT_EQ(TInputIndex::Builds(), last + 1);
    // A move without a new mouse-over call shows that b5 was still the hovered node after the
    // rebuild.
    EXPECT_EQ(Calls(), V{"b5:ONMOUSEMOVE"});
}

TEST_F(InputIndexTest, NodesThatCannotTakeAKeyAreNotAsked)
{
    struct TCounting : TMegaButton {
        int* Asked;
        bool OnKeyDown(int32_t code) override
        {
            ++*Asked;
            return TMegaButton::OnKeyDown(code);
        }
    };
    int asked = 0;
    // These ten have no hot key, so the index passes over them for code 30, while the plain walk
    // asks them too.
    for (int i = 0; i < 10; ++i) Add<TCounting>(Desk, "c" + std::to_string(i))->Asked = &asked;
    auto* taker = Add<TCounting>(Desk, "taker");
    taker->Asked = &asked;
    taker->SetHotKey("F5");
    taker->Handlers[TScriptNode::ONKEYDOWN] = "hit('key')";
    EXPECT_EQ(Desk->DispatchKey(30, false), nullptr);
    EXPECT_EQ(asked, 1);  // the taker, whose code differs
    asked = 0;
    TInputIndex::Used = false;
    EXPECT_EQ(Desk->DispatchKey(30, false), nullptr);
    // The ten nodes without a key, and the taker.
    EXPECT_EQ(asked, 11);
    // Code -1 takes the plain walk: a node without a key code takes it.
    TInputIndex::Used = true;
    auto* none = Add<TCounting>(Desk, "none");
    none->Asked = &asked;
    none->Handlers[TScriptNode::ONKEYDOWN] = "hit('key')";
    EXPECT_EQ(Desk->DispatchKey(-1, false), none);
}

TEST_F(InputIndexTest, AnEventFromInsideAHandlerTakesThePlainWalk)
{
    // Sends a key from inside a move event, while the outer walk is still under way. Once a node
    // has taken the key, Got keeps the hook from sending another.
    struct TNested : TMegaButton {
        TDeskTop* D;
        TSensNode* Got = nullptr;
        void OnMouseOver() override
        {
            TMegaButton::OnMouseOver();
            if (!Got) Got = D->DispatchKey(63, false);
        }
    };
    auto* n = Add<TNested>(Desk, "n");
    // OnMouseOver uses D, so it has to be set before the first move.
    n->D = Desk;
    n->Width = n->Height = 100;
    auto* k = Add<THotKeyNode>(Desk, "k");
    k->SetHotKey("F5");
    k->Handlers[TScriptNode::ONKEYDOWN] = "hit('key')";
    ICursor().X = ICursor().Y = 5;
    Desk->DispatchMouseMove(5, 5);
    // The inner event finds k and its result comes back to the hook. The outer move still
    // completes and leaves n hovered.
    EXPECT_EQ(n->Got, k);
    EXPECT_EQ(Calls(), V{"k:key"});
    EXPECT_TRUE(n->IsHovered());
}

}  // namespace
