// Interface text from any bytes through decoding, wrapping, layout and
// drawing (test glyphs, the recording device): no crash, no report (display
// paths show bad markup as text), the wrapped pieces hold exactly the text,
// and encoding round-trips.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "TextDeviceKit.h"
#include "interface/IE_Fonts.h"
#include "interface/IE_TextLayer.h"

namespace {

std::vector<TReportRecord> Reports;

void FreeLayer()
{
    delete TextLayer;
    TextLayer = nullptr;
    if (gGDIFontLib) gGDIFontLib->Free();
    gGDIFontLib = nullptr;
    EODestroyManager().Process();
}

// A fresh layer and font library every 64 inputs: every font keeps the
// points of each of its 65536 characters once drawn, so over minutes of
// random texts at every size the caches grew to near 2 GB. Not every input:
// freeing a font walks all its characters, which made the target ten times
// slower.
TTextLayer& Layer()
{
    static int uses = 0;
    if (TextLayer && ++uses % 64 == 0) FreeLayer();
    if (!TextLayer) {
        auto* l = new TTextLayer();
        l->Create(1);
        l->PinWrapFont();
        TextLayer = l;
    }
    return *TextLayer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    static const bool device = (fuzzkit::MakeTextDevice(Reports), true);
    (void)device;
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
