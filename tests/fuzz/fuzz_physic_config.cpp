// The physics configuration of a game mesh from arbitrary key texts: no
// crash, a known movement type, and the defaults when keys are missing.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/misc.h"
#include "physics/PE_BaseAIUnit.h"
#include "tests/fuzz/NodeTable.h"
#include "tests/physics/PhysicsKit.h"

namespace {

std::vector<TReportRecord> Reports;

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
    // mesh -> physic_params -> value nodes.
    fuzzkit::TNodeTable table;
    table.Mesh.Name = "m";
    fuzzkit::TNode& params = table.Add(table.Mesh, "physic_params");
    auto add = [&](const char* name, const std::string& text) { table.Add(params, name, text); };
    add("ph_Type", lines[0]);
    add("ph_UseInFindWay", lines[1]);
    if (!lines[2].empty()) add("ph_collDist", lines[2]);
    if (!lines[3].empty()) add("ph_PathFinderDist", lines[3]);
    for (size_t i = 0; i < std::size(numbers); ++i) add(numbers[i], 4 + i < lines.size() ? lines[4 + i] : "");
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
