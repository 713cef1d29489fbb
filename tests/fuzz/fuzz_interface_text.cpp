// Interface text from any bytes through decoding, wrapping, layout and
// drawing (test glyphs, the recording device): no crash, no report (display
// paths show bad markup as text), the wrapped pieces hold exactly the text,
// and encoding round-trips.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/CoreServices.h"
#include "core/Errors.h"
#include "core/VarManager.h"
#include "interface/IE_Start.h"
#include "interface/IE_TextLayer.h"
#include "platform/gfx_record.h"
#include "platform/glyph.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"

namespace {

std::vector<TReportRecord> Reports;

TTextLayer& Layer()
{
    static TTextLayer* layer = [] {
        SetReportRecorder(&Reports);
        SetCoreShutdownHandler([](int) { throw EShutdownRequested(); });
        glyph::SetSource(glyph::CreateFakeSource({"Verdana", "DejaVu Sans Book"},
                                                 [](char16_t c) { return c == u' ' ? 0 : int(c % 23); }));
        auto log = std::make_shared<gfx::TCallLog>();
        RE_DriverFactory() = [log] { return gfx::CreateRecordDriver(gfx::TRecordOptions{}, log); };
        SetupConfig.Fullscreen = 0;
        SetupConfig.DeviceType = gfx::D3DDEVTYPE_HAL;
        SetupConfig.BackBufferFormat = int32_t(gfx::D3DFMT_X8R8G8B8);
        SetupConfig.DepthStencilFormat = int32_t(gfx::D3DFMT_D24S8);
        static D3DRoutineClass routine;
        routine.RE_InitDevices(nullptr);
        SysColorTable = new TSysColorTable();
        ScreenScaleX = ScreenScaleY = 1.0f;
        auto* l = new TTextLayer();
        l->Create(1);
        l->PinWrapFont();
        TextLayer = l;
        return l;
    }();
    return *layer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    TTextLayer& layer = Layer();
    Reports.clear();
    const int32_t alignment = data[0] % 4;
    const int32_t width = 1 + data[1] * 4;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

    const std::u16string decoded = DecodeInterfaceText(text, false);
    if (DecodeInterfaceText(EncodeInterfaceText(decoded), false) != decoded) std::abort();

    std::vector<std::string> pieces;
    layer.WrapByWidth(text, width, pieces);
    std::u16string joined;
    for (const std::string& p : pieces) joined += DecodeInterfaceText(p, false);
    if (joined != decoded) std::abort();

    layer.Clear();
    layer.SetFont(0xFFFFFFFF, float(data[1] % 40));
    const int32_t h = layer.AddText({0, 0, width, 768}, text, false, alignment);
    if (h < 0) std::abort();
    layer.Flush();
    if (!Reports.empty()) std::abort();
    return 0;
}
