// A subtitle file from any bytes, shown as a cut-scene shows it: the demo's
// subtitle panel on the desktop, iSubtitles.Start with the file, each of its
// lines shown in turn (at most 64) through the label, drawn (test glyphs,
// the recording device), then Stop. No crash, no report, and the Lua stack
// stays balanced.
#include <unistd.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>

#include "TextDeviceKit.h"
#include "core/LuaMachine.h"
#include "interface/IE_TextLayer.h"
#include "interface/IE_desktop.h"
#include "interface/IE_iTools.h"

namespace {

std::vector<TReportRecord> Reports;
std::string Dir;

TLuaMachine& Machine()
{
    static TLuaMachine* m = [] {
        char dir[] = "/tmp/yorv-fuzz-subtitles-XXXXXX";
        if (mkdtemp(dir) && chdir(dir) == 0) LogDir = Dir = std::string(dir) + "/";
        IE_RegisterScriptFunctions();
        // The engine's colour table first: the device kit then keeps it.
        InitInterfaceEngine();
        fuzzkit::MakeTextDevice(Reports);
        auto* x = new TLuaMachine();
        x->Init();
        x->SetErrorEcho(false);
        LuaMachine = x;
        auto* layer = new TTextLayer();
        layer->Create(1);
        layer->PinWrapFont();
        TextLayer = layer;
        DeskTop = new TDeskTop();
        DeskTop->Create();
        const std::string scripts = std::string(YORV_SOURCE_DIR) + "/data/demo/Scripts/";
        x->RunCommand("dofile(" + LuaQuote(scripts + "controls.lua") + ")");
        x->RunCommand("dofile(" + LuaQuote(scripts + "game/subtitles.lua") + ")");
        x->RunCommand("DemoSubtitlesScreen()");
        if (!Reports.empty()) std::abort();
        return x;
    }();
    return *m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TLuaMachine& m = Machine();
    const std::string file = Dir + "opening.txt";
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const int top = lua_gettop(m.State());
    m.RunCommand("iSubtitles:Start(" + LuaQuote(file) + ")");
    const int lines = std::atoi(LuaEvalStr("#iSubtitles.lines").c_str());
    for (int n = 1; n <= std::min(lines, 64); ++n) {
        m.RunCommand("iSubtitles.Show(" + std::to_string(n) + ")");
        DeskTop->Tick(16);
        DeskTop->RebuildVisible();
        DeskTop->Draw();
    }
    m.RunCommand("iSubtitles.Stop()");
    DeskTop->Tick(16);
    if (lua_gettop(m.State()) != top) std::abort();
    if (!Reports.empty()) std::abort();
    return 0;
}
