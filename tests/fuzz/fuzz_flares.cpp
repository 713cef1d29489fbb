// Lamps from arbitrary "flares" records of the mesh table (the scripts write
// them): no crash, one lamp a record unless a report ended the load, and a
// "texture_interface" left either as it was or as the decimal handle of a
// live texture.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_FXServices.h"
#include "render/RE_TextureMan.h"
#include "render/RE_UnitLoad.h"
#include "scene/RE_Lamp.h"
#include "tests/fuzz/NodeTable.h"

namespace {

std::vector<TReportRecord> Reports;

using fuzzkit::TNode;

const char* const Keys[] = {"max_point_name", "texture", "texture_interface", "animation",
                            "phase",          "dynamic", "frequency",         "size"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TBaseRenderUnit* lampTemplate = [] {
        SetReportRecorder(&Reports);
        RE_InstallLampClass();
        TBaseRenderUnit* t = TBaseRenderUnit::Class().Init(nullptr);
        t->SetName("fx_simple_lamp");
        FXTemplateList().push_back(t);
        return t;
    }();
    (void)lampTemplate;
    // Eight lines a record, at most eight records.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size && lines.size() <= 64; ++i) {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back() += static_cast<char>(data[i]);
    }
    fuzzkit::TNodeTable table;
    table.Setting = "0";
    TNode& flares = table.Add(table.Mesh, "flares");
    std::vector<TNode*> handles;
    for (size_t r = 0; r * 8 < lines.size(); ++r) {
        TNode& record = table.Add(flares, "r");
        for (size_t k = 0; k < 8; ++k) {
            TNode& value = table.Add(record, Keys[k], r * 8 + k < lines.size() ? lines[r * 8 + k] : "");
            if (k == 2) handles.push_back(&value);
        }
    }
    std::vector<std::string> before;
    for (TNode* h : handles) before.push_back(h->Text);
    GameMeshTable = &table;
    TBaseRenderUnit* unit = TBaseRenderUnit::Class().Init(nullptr);
    bool reported = false;
    try {
        unit->AddLampsFromMesh(nullptr, "m");
    } catch (const EShutdownRequested&) {
        reported = true;
    }
    size_t lamps = 0;
    for (TBaseRenderUnit* c : unit->ChildsBRU)
        if (dynamic_cast<TLampClass*>(c)) ++lamps;
    if (!reported && lamps != flares.Kids.size()) std::abort();
    for (size_t i = 0; i < handles.size(); ++i) {
        const std::string& now = handles[i]->Text;
        if (now == before[i]) continue;
        char* end = nullptr;
        const unsigned long id = std::strtoul(now.c_str(), &end, 10);
        if (*end || !FindObjectByHandleAs<TextureNodeClass>(static_cast<uint32_t>(id))) std::abort();
    }
    if (unit->DiscardBRU()) unit->Free();
    EODestroyManager().Process();
    // Every name loaded a node: a fresh manager each input keeps memory flat.
    RE_ResetTextureManager();
    GameMeshTable = nullptr;
    Reports.clear();
    return 0;
}
