#pragma once
// Viewport and video nodes over the preview list of the figure tests: the
// root with a recording device, the "head" model, a list of the test's own,
// the interface tools (the frame-time cap) and a Lua host whose note(x)
// records x. Clips lie in "cinematics/" under the data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/CoreServices.h"
#include "core/LuaMachine.h"
#include "game/ge_events.h"
#include "interface/IE_ViewPortList.h"
#include "interface/IE_ViewportNode.h"
#include "interface/IE_iTools.h"
#include "platform/fs.h"
#include "render/RE_MultiroleBRU.h"
#include "render/RE_Updater.h"
#include "render/RE_Video.h"
#include "render/RE_Viewport.h"
#include "scene/FigureKit.h"
#include "scene/RE_MorphedAnimatedObj.h"
#include "tests/render/VideoKit.h"

namespace vpnodekit {

class TViewportNodeTest : public figurekit::TFigureTest {
protected:
    void SetUp() override
    {
        TFigureTest::SetUp();
        // The root's own viewport, which the list's drawing applies again.
        RootViewports->SetViewport(0, TD3DViewport9{0, 0, 1024, 768, 0, 1});
        List = new TViewPortList();
        SavedList_ = ViewPortList;
        ViewPortList = List;
        SavedTools_ = iTools;
        iTools = new TiTools();
        SavedX_ = ScreenScaleX;
        SavedY_ = ScreenScaleY;
        ScreenScaleX = ScreenScaleY = 1.0f;
        Lua.RunCommand("notes = {} function note(x) notes[#notes + 1] = x end "
                       "function setHook(path) end function emptyHook() end "
                       "function log(x) note('log:' .. x) end");
    }
    void TearDown() override
    {
        // By handle: a test may have freed its node.
        for (uint32_t id : Nodes)
            if (TEngineObject* n = FindObjectByHandle(id)) n->Free();
        Nodes.clear();
        EODestroyManager().Process();
        ViewPortList = SavedList_;
        delete List;
        delete iTools;
        iTools = SavedTools_;
        ScreenScaleX = SavedX_;
        ScreenScaleY = SavedY_;
        TFigureTest::TearDown();
    }
    template <class T>
    T* Node(const std::string& name = "vp")
    {
        auto* n = new T();
        n->Name = name;
        Nodes.push_back(n->Handle());
        return n;
    }
    // The one-second clip of ten flat colours as the figure "head"'s video.
    void WriteClip(const std::string& name = "head")
    {
        std::filesystem::create_directories(Data.Dir + "cinematics");
        videokit::WriteFlat(Data.Dir + "cinematics/" + name + ".avi", 16);
        fs::FlushCache();
    }
    std::vector<std::string> Notes() const
    {
        std::vector<std::string> out;
        const int n = std::stoi(LuaEvalStr("#notes"));
        for (int i = 1; i <= n; ++i) out.push_back(LuaEvalStr("notes[" + std::to_string(i) + "]"));
        return out;
    }
    // ms of the fixed clock through the updater.
    static void Run(int ms)
    {
        int32_t steps = 0;
        for (int t = 0; t < ms; t += 20) IUpdaterTicks->Tick(steps, 20.0f);
    }
    MultiroleBRUClass* Unit(int32_t index) const { return List->UnitAt(index); }
    // The first figure of a viewport's unit.
    TMorphedAnimatedObjClass* Figure(int32_t index) const
    {
        MultiroleBRUClass* unit = Unit(index);
        if (!unit) return nullptr;
        for (TBaseRenderUnit* c : unit->ChildsBRU)
            if (auto* f = dynamic_cast<TMorphedAnimatedObjClass*>(c)) return f;
        return nullptr;
    }
    // The viewport record's pixels of a list entry.
    TD3DViewport9 Pixels(int32_t index) const
    {
        TD3DViewport9 r{};
        if (MultiroleBRUClass* unit = Unit(index)) RootViewports->GetViewportRect(unit->GetViewportID(), r);
        return r;
    }

    TViewPortList* List = nullptr;
    std::vector<uint32_t> Nodes;

private:
    TViewPortList* SavedList_ = nullptr;
    TiTools* SavedTools_ = nullptr;
    float SavedX_ = 1, SavedY_ = 1;
};

}  // namespace vpnodekit
