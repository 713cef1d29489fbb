/*
 * Gives text code predictable glyphs, so a test can work out expected positions from the widths it
 * sets. TTextFixture installs the glyph source, scale and colour table before its base sets up,
 * and releases the shared text objects before the base tears down. ListPoints then reads back the
 * points that were drawn.
 */
#pragma once
// Text tests: the recording device, test glyphs (glyph c lit in columns
// 1..width(c), rows 1..size), a colour table, the interface scale 1.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../render/DeviceKit.h"
#include "core/CoreServices.h"
#include "interface/IE_Fonts.h"
#include "interface/IE_Start.h"
#include "interface/IE_TextLayer.h"
#include "interface/IE_TextOut.h"
#include "platform/glyph.h"
#include "render/RE_RenderObject.h"
#include "support/TestSupport.h"

namespace text_test {

// Lit columns per character; 10 unless set (advance 12); a space is empty.
inline std::map<char16_t, int>& Widths()
{
    static std::map<char16_t, int> w;
    return w;
}

// A width set in the map wins, even for a space.
inline int WidthOf(char16_t c)
{
    auto it = Widths().find(c);
    if (it != Widths().end()) return it->second;
    return c == u' ' ? 0 : 10;
}

inline void UseFakeGlyphs(std::vector<std::string> names = {"Verdana", "Verdana Bold", "DejaVu Sans Book"})
{
    // The source gets the function, not a copy of the widths, so it can see entries a test adds
    // later.
    glyph::SetSource(glyph::CreateFakeSource(std::move(names), WidthOf));
}

template <class Base>
class TTextFixture : public Base {
protected:
    void SetUp() override
    {
        Widths().clear();
        UseFakeGlyphs();
        SavedX = ScreenScaleX;
        SavedY = ScreenScaleY;
        ScreenScaleX = ScreenScaleY = 1.0f;
        // Made only when absent; TearDown leaves it for later tests.
        if (!SysColorTable) SysColorTable = new TSysColorTable();
        Base::SetUp();
    }
    void TearDown() override
    {
        // The text layer, fonts and shared points go, and the destroy manager runs, before the
        // base takes down its device.
        delete TextLayer;
        TextLayer = nullptr;
        if (gGDIFontLib) gGDIFontLib->Free();
        gGDIFontLib = nullptr;
        PixelAnalizerClass::ReleaseShared();
        EODestroyManager().Process();
        Base::TearDown();
        glyph::SetSource(nullptr);
        ScreenScaleX = SavedX;
        ScreenScaleY = SavedY;
    }

    // The points of the shared list after End (copies).
    static std::vector<TPointVertex> ListPoints()
    {
        std::vector<TPointVertex> out;
        TRenderObject* list = PixelAnalizerClass::SharedPointList();
        if (!list) return out;
        const uint32_t n = list->GetMaterial(0)->GetPrimitiveCount();
        void* data = nullptr;
        // An empty list is never locked, and a nonzero lock result yields no points. The primitive
        // count serves as the vertex count because each point is one vertex.
        if (n == 0 || list->LockVertices(data, 0, n, gfx::D3DLOCK_READONLY) != 0) return out;
        const auto* p = static_cast<const TPointVertex*>(data);
        out.assign(p, p + n);
        list->UnlockVertices();
        return out;
    }

    float SavedX = 1, SavedY = 1;
};

using TTextTest = TTextFixture<devkit::TRecordTest>;

}  // namespace text_test
