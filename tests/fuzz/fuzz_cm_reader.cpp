// CM files from any bytes: the reader loads the file or makes exactly one
// fatal report, never reads past the data, hangs or leaks. What it loads is
// consistent (every index inside its object, texture coordinates for every
// vertex), and its geometry goes through the writer and back unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "render/CM_Writer.h"
#include "render/RE_CMTree.h"

namespace {

std::vector<TReportRecord> Reports;

void Check(bool ok)
{
    if (!ok) std::abort();
}

void CheckTree(const CMTreeClass& t)
{
    for (const auto& o : t.Objects) {
        const size_t n = o->Vertices.size();
        Check(o->VertexCount == n && o->IndexCount == o->Indices.size());
        for (uint32_t i : o->Indices) Check(i < n);
        if (o->Materials)
            for (const auto& m : *o->Materials) {
                Check(m.IndexCount > 0 && m.IndexCount == m.Indices.size());
                for (uint32_t i : m.Indices) Check(i < n);
            }
        if (o->TexCoords2) Check(o->TexCoords2->size() >= n);
        if (o->Track) Check(o->Track->KeyCount == o->Track->AnimationKeys.size());
    }
    for (const auto& s : t.Shapes) Check(s->PointCount == s->Points.size());
}

// Writes the tree's geometry into memory with the writer.
std::string Write(const CMTreeClass& t)
{
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* f = open_memstream(&buffer, &size);
    Check(f != nullptr);
    {
        CMSceneClass scene;
        scene.SceneName = t.SceneName;
        scene.SceneColor = t.SceneColor;
        for (const auto& o : t.Objects) {
            auto* g = new CMGeomObjClass(scene.GetStrings());
            g->SetNames(o->Name, o->Name2);
            g->SetVertices(uint32_t(o->Vertices.size()));
            for (uint32_t i = 0; i < o->Vertices.size(); ++i) {
                const CMVertex& v = o->Vertices[i];
                g->SetVertex(i, v.Position, v.Normal, v.u, v.v);
            }
            g->SetIndices(uint32_t(o->Indices.size()));
            for (uint32_t i = 0; i < o->Indices.size(); ++i) g->SetIndex(i, o->Indices[i]);
            scene.AddGeomObj(g);
        }
        Check(scene.WriteToHandle(f));  // closes f
    }
    std::string out(buffer, size);
    std::free(buffer);
    return out;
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
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CMTreeClass tree;
    try {
        tree.LoadFromMemory("fuzz.cm", bytes);
    } catch (const EShutdownRequested&) {
        Check(Reports.size() == 1 && Reports[0].Flags == "mhl");
        return 0;
    }
    Check(Reports.empty());
    CheckTree(tree);

    const std::string written = Write(tree);
    CMTreeClass back;
    back.LoadFromMemory("back.cm", written);
    Check(Reports.empty() && back.Objects.size() == tree.Objects.size() && back.SceneName == tree.SceneName);
    for (size_t k = 0; k < tree.Objects.size(); ++k) {
        const GeomObjStruct& a = *tree.Objects[k];
        const GeomObjStruct& b = *back.Objects[k];
        Check(a.Name == b.Name && a.Name2 == b.Name2 && a.Indices == b.Indices);
        Check(a.Vertices.size() == b.Vertices.size());
        Check(a.Vertices.empty() ||
              std::memcmp(a.Vertices.data(), b.Vertices.data(), a.Vertices.size() * sizeof(CMVertex)) == 0);
    }
    return 0;
}
