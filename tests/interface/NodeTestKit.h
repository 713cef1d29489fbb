#pragma once
// A desktop with an empty node tree over the Lua host of UiTestKit, and
// helpers to grow the tree. Handlers record through hit(what), which adds
// slf .. ":" .. what to calls.
#include <filesystem>
#include <string>

#include "UiTestKit.h"
#include "core/eClasses.h"
#include "interface/IE_Cursor.h"
#include "interface/IE_desktop.h"
#include "NodeAdd.h"

namespace ui_test {

class TTreeTest : public TUiTest {
protected:
    void SetUp() override
    {
        TUiTest::SetUp();
        Desk = new TDeskTop();
        Desk->Create();
        DeskTop = Desk;
        ICursor().Reset();
        M.RunCommand("function hit(what) calls[#calls + 1] = slf .. ':' .. what end");
    }
    void TearDown() override
    {
        if (Desk) Desk->Free();
        EODestroyManager().Process();
        TUiTest::TearDown();
    }

    // A node of class T named name, appended to parent's children.
    template <class T>
    T* Add(TSimpleNode* parent, const std::string& name)
    {
        return ui_test::AddNode<T>(parent, name);
    }
    // A rect node of class T at (l, t) of size w x h whose every mouse and
    // key handler records hit(its key); ONMOUSEMOVE only when moves is on.
    template <class T>
    T* RecordingButton(TSimpleNode* parent, const std::string& name, int l, int t, int w, int h, bool moves)
    {
        auto* b = Add<T>(parent, name);
        b->Left = l;
        b->Top = t;
        b->Width = w;
        b->Height = h;
        for (int i = 0; i < TScriptNode::HandlerCount; ++i) {
            const auto k = static_cast<TScriptNode::THandler>(i);
            if (k == TScriptNode::ONTICK || (k == TScriptNode::ONMOUSEMOVE && !moves)) continue;
            b->Handlers[k] = std::string("hit('") + TScriptNode::HandlerKey(k) + "')";
        }
        return b;
    }
    // Sets key=value pairs, in order.
    static void Set(TSimpleNode* n, std::initializer_list<std::pair<const char*, const char*>> props)
    {
        for (const auto& [k, v] : props) n->SetProperty(k, v);
    }
    // The files the run left that begin with prefix.
    int FilesStartingWith(const std::string& prefix) const
    {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(Dir))
            if (e.path().filename().string().rfind(prefix, 0) == 0) ++n;
        return n;
    }
    // End of frame: released nodes are freed.
    static void EndFrame() { EODestroyManager().Process(); }

    TDeskTop* Desk = nullptr;
};

}  // namespace ui_test
