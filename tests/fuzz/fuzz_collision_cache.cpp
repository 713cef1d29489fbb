// Collision-mesh caches from any bytes: whatever the CM reader loads, each
// object read as a sphere's mesh stays inside its arrays (every index below
// the vertex count), collapses and is cut against a sphere without a fault,
// and frees everything.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "render/RE_CMTree.h"
#include "scene/RE_BSphere.h"

namespace {

std::vector<TReportRecord> Reports;

void Check(bool ok)
{
    if (!ok) std::abort();
}

void CheckMesh(MeshGeometryClass* m)
{
    const TD3DXVector3 *p = nullptr, *n = nullptr;
    const uint32_t* idx = nullptr;
    int32_t count = 0;
    m->GetWorldGeometry(p, n, idx, count);
    Check(count % 3 == 0);
    for (int32_t i = 0; i < count; ++i) Check(idx[i] < uint32_t(m->GetVertexCount()));
    Check(m->CheckForValid("fuzz") == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MarkMainThread();
    SetReportRecorder(&Reports);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reports.clear();
    auto tree = std::make_shared<CMTreeClass>();
    try {
        tree->LoadFromMemory("fuzz.cm2", std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const EShutdownRequested&) {
        return 0;
    }
    auto* holder = TBaseRenderUnit::Class().Init(nullptr);
    auto* container = static_cast<BSpheresContainerClass*>(BSpheresContainerClass::Class().Init(holder));
    holder->SetBSphereOps(container);
    BSphereClass* sphere = container->AddSphere({0, 0, 0}, 1, false);
    for (const auto& obj : tree->Objects) {
        auto* mesh = new MeshGeometryClass(holder, "fuzz");
        if (mesh->LoadFromCM(obj->Name, tree.get()) == 0) {
            CheckMesh(mesh);
            // Every other triangle dropped, then collapsed.
            std::vector<uint32_t>& indices = mesh->Indices();
            for (size_t i = 3; i + 2 < indices.size(); i += 6) indices[i] = indices[i + 1] = indices[i + 2] = 0xFFFFFFFFu;
            mesh->Collapse();
            CheckMesh(mesh);
            auto* builder = new BSMeshBuilderClass();
            builder->BuildSphereMesh(sphere, mesh);
            builder->Free();
            IMeshGeometry* cut = nullptr;
            sphere->GetMeshGeometry(cut);
            if (cut) CheckMesh(dynamic_cast<MeshGeometryClass*>(MeshObject(cut)));
        }
        mesh->Free();
    }
    Check(Reports.empty());
    if (holder->DiscardBRU()) holder->Free();
    EODestroyManager().Process();
    return 0;
}
