#pragma once
// What the fuzz targets of interface text share: the recording device in a
// window, test glyphs (glyph c lit in c % 23 columns, a space empty) and the
// system colours, made once; reports recorded, fatal ones thrown.
#include <memory>
#include <vector>

#include "core/CoreServices.h"
#include "core/Errors.h"
#include "core/VarManager.h"
#include "interface/IE_Start.h"
#include "platform/gfx_record.h"
#include "platform/glyph.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"

namespace fuzzkit {

inline void MakeTextDevice(std::vector<TReportRecord>& reports)
{
    SetReportRecorder(&reports);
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
    if (!SysColorTable) SysColorTable = new TSysColorTable();
    ScreenScaleX = ScreenScaleY = 1.0f;
}

}  // namespace fuzzkit
