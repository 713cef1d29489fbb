// Input through the desktop over a screen of 10,000 nodes (100 windows of
// 100 buttons): a key that only the first node takes (every node is asked),
// a key no node takes, a mouse motion (every node under the cursor is told)
// and a click; then a key and a motion each after a button has moved (the
// input index updates that button), and a motion after a button left or
// rejoined its window's list (the index is rebuilt: about one plain walk).
// Figures are per iteration.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "core/LuaMachine.h"
#include "core/eClasses.h"
#include "interface/IE_Cursor.h"
#include "interface/IE_HotKeyNode.h"
#include "interface/IE_Start.h"
#include "interface/IE_desktop.h"
#include "interface/IE_iTools.h"

namespace {

constexpr int Windows = 100, PerWindow = 100;

class TScreen {
public:
    TScreen()
    {
        Machine.Init();
        LuaMachine = &Machine;
        Machine.RunCommand("iGame = { ParseCheatCode = function() end }; iCursor = { SetPos = function() end }; "
                           "n = 0");
        InitInterfaceEngine();
        Desk = new TDeskTop();
        Desk->Create();
        DeskTop = Desk;
        for (int w = 0; w < Windows; ++w) {
            auto* win = static_cast<TMegaButton*>(Desk->CreateChild("TMegaButton", "", false));
            win->Name = "win" + std::to_string(w);
            win->Left = (w % 10) * 100;
            win->Top = (w / 10) * 76;
            win->Width = 100;
            win->Height = 76;
            for (int i = 0; i < PerWindow; ++i) {
                auto* b = static_cast<TMegaButton*>(win->CreateChild("TMegaButton", "", false));
                b->Name = win->Name + "_" + std::to_string(i);
                b->Left = (i % 10) * 10;
                b->Top = (i / 10) * 7;
                b->Width = 10;
                b->Height = 7;
                b->Handlers[TScriptNode::ONMOUSEOVER] = "n = n + 1";
                b->Handlers[TScriptNode::ONMOUSECLICK] = "n = n + 1";
            }
        }
        // Only the first node of all takes F5: a press walks the whole tree.
        auto* first = static_cast<THotKeyNode*>(Desk->Children.front()->Children.front());
        first->SetHotKey("F5");
        first->Handlers[TScriptNode::ONKEYDOWN] = "n = n + 1";
        ICursor().Reset();
    }
    ~TScreen()
    {
        Desk->Free();
        EODestroyManager().Process();
        LuaMachine = nullptr;
    }
    TScreen(const TScreen&) = delete;
    TScreen& operator=(const TScreen&) = delete;

    TLuaMachine Machine;
    TDeskTop* Desk = nullptr;
};

void BM_KeyTakenByTheFirstNode(benchmark::State& state)
{
    TScreen s;
    for (auto _ : state) {
        s.Desk->OnKey(63, true);
        s.Desk->OnKey(63, false);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_KeyTakenByTheFirstNode)->Unit(benchmark::kMicrosecond);

void BM_KeyNoNodeTakes(benchmark::State& state)
{
    TScreen s;
    for (auto _ : state) {
        s.Desk->OnKey(30, true);
        s.Desk->OnKey(30, false);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_KeyNoNodeTakes)->Unit(benchmark::kMicrosecond);

// Steps of 2 back and forth, each a change to the tree and then an event.
template <class Change, class Event>
void Steps(benchmark::State& state, Change change, Event event)
{
    int32_t dx = 2;
    for (auto _ : state) {
        change(dx);
        event(dx);
        dx = -dx;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_MouseMotion(benchmark::State& state)
{
    TScreen s;
    // Back and forth across button edges: over and out on every step.
    Steps(state, [](int32_t) {}, [&](int32_t dx) { s.Desk->OnMouseMove(dx, 0); });
}
BENCHMARK(BM_MouseMotion)->Unit(benchmark::kMicrosecond);

void BM_MouseClick(benchmark::State& state)
{
    TScreen s;
    for (auto _ : state) {
        s.Desk->OnMouseButton(0, true);
        s.Desk->OnMouseButton(0, false);
        s.Desk->DoubleClickWindow = 0;
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_MouseClick)->Unit(benchmark::kMicrosecond);

TMegaButton* MovedButton(TScreen& s)
{
    return static_cast<TMegaButton*>(s.Desk->Children.back()->Children.back());
}

void BM_MouseMotionAfterAMove(benchmark::State& state)
{
    TScreen s;
    TMegaButton* moved = MovedButton(s);
    Steps(state, [&](int32_t dx) { moved->SetLeft(moved->Left + dx); },
          [&](int32_t dx) { s.Desk->OnMouseMove(dx, 0); });
}
BENCHMARK(BM_MouseMotionAfterAMove)->Unit(benchmark::kMicrosecond);

void BM_KeyAfterAMove(benchmark::State& state)
{
    TScreen s;
    TMegaButton* moved = MovedButton(s);
    Steps(state, [&](int32_t dx) { moved->SetLeft(moved->Left + dx); }, [&](int32_t) { s.Desk->OnKey(30, true); });
}
BENCHMARK(BM_KeyAfterAMove)->Unit(benchmark::kMicrosecond);

void BM_MouseMotionAfterATreeChange(benchmark::State& state)
{
    TScreen s;
    TMegaButton* changed = MovedButton(s);
    TSimpleNode* window = changed->Parent;
    // Out of its window's list and back in.
    Steps(
        state,
        [&](int32_t dx) {
            if (dx > 0) window->RemoveChild(changed);
            else window->AddChild(changed, false);
        },
        [&](int32_t dx) { s.Desk->OnMouseMove(dx, 0); });
    if (std::find(window->Children.begin(), window->Children.end(), changed) == window->Children.end())
        window->AddChild(changed, false);
}
BENCHMARK(BM_MouseMotionAfterATreeChange)->Unit(benchmark::kMicrosecond);

}  // namespace
