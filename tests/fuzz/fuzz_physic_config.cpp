// The physics configuration of a game mesh from arbitrary key texts: no
// crash, a known movement type, and the defaults when keys are missing.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/misc.h"
#include "physics/PE_BaseAIUnit.h"
#include "render/RE_MeshTable.h"
#include "tests/physics/PhysicsKit.h"

namespace {

std::vector<TReportRecord> Reports;

class TNode : public TEngineObject {
public:
    std::string Name, Text;
    std::vector<TNode*> Kids;
};

// mesh -> physic_params -> value nodes.
class TTable : public IGameMeshTable {
public:
    TEngineObject* GetMesh(const std::string&) override { return &Mesh; }
    TEngineObject* GetChild(TEngineObject* node, const std::string& name) override
    {
        if (!node) return nullptr;
        for (TNode* k : static_cast<TNode*>(node)->Kids)
            if (k->Name == name) return k;
        return nullptr;
    }
    std::vector<TEngineObject*> GetChildren(TEngineObject* node) override
    {
        auto& kids = static_cast<TNode*>(node)->Kids;
        return {kids.begin(), kids.end()};
    }
    std::string GetNodeName(TEngineObject* node) override { return node ? static_cast<TNode*>(node)->Name : ""; }
    std::string GetNodeClass(TEngineObject*) override { return "TNode"; }
    std::string GetText(TEngineObject* node) override { return static_cast<TNode*>(node)->Text; }
    float GetFloat(TEngineObject* node) override
    {
        return static_cast<float>(std::strtod(static_cast<TNode*>(node)->Text.c_str(), nullptr));
    }
    void SetText(TEngineObject* node, const std::string& text) override { static_cast<TNode*>(node)->Text = text; }
    TEngineObject* GetBSContainer(TEngineObject*) override { return nullptr; }
    void SetBSContainer(TEngineObject*, TEngineObject*) override {}
    std::string GetSetting(const std::string&) override { return ""; }

    TNode Mesh, Params;
    std::deque<TNode> Values;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        SetReportRecorder(&Reports);
        return true;
    }();
    (void)ready;
    // Lines: ph_Type, ph_UseInFindWay, ph_collDist, ph_PathFinderDist, then
    // the number keys; an empty collDist / PathFinderDist line leaves the key
    // out.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back() += static_cast<char>(data[i]);
    }
    lines.resize(std::max<size_t>(lines.size(), 6));
    static const char* const numbers[] = {"ph_MaxVelocity", "ph_StartMoveAngle", "ph_MaxPitchAngle",
                                          "ph_MaxRollAngle", "ph_AccelerateTime"};
    TTable table;
    table.Mesh.Name = "m";
    table.Params.Name = "physic_params";
    table.Mesh.Kids = {&table.Params};
    auto add = [&](const char* name, const std::string& text) {
        table.Values.emplace_back();
        table.Values.back().Name = name;
        table.Values.back().Text = text;
    };
    add("ph_Type", lines[0]);
    add("ph_UseInFindWay", lines[1]);
    if (!lines[2].empty()) add("ph_collDist", lines[2]);
    if (!lines[3].empty()) add("ph_PathFinderDist", lines[3]);
    for (size_t i = 0; i < std::size(numbers); ++i) add(numbers[i], 4 + i < lines.size() ? lines[4 + i] : "");
    for (TNode& n : table.Values) table.Params.Kids.push_back(&n);
    GameMeshTable = &table;
    phystest::TMeshedObject object;
    object.Mesh = &table.Mesh;
    auto* config = new PhConfigObjClass();
    try {
        config->Init(&object, nullptr);
        const int32_t t = config->GetMovementType();
        if (t != 0 && t != 1 && t != 2 && t != 4 && t != 8 && t != 16 && t != 32 && t != 64 && t != 128)
            std::abort();
        if (lines[2].empty() && config->GetCollDist() != 1.2f) std::abort();
        if (lines[3].empty() && config->GetPathFinderDist() != 10) std::abort();
    } catch (const EShutdownRequested&) {
    }
    config->Free();
    GameMeshTable = nullptr;
    Reports.clear();
    return 0;
}
