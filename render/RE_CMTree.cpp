/*
 * Reads a chunked binary model file into records owned by a CMTreeClass and turns its named
 * objects into render objects. A load clears the tree, fills the string table in a first pass,
 * then walks the chunks again, each record reading its own sub-chunks up to its end marker; the
 * flat list of universal helpers is built last from the finished records. Records keep vertices,
 * indices and keys as decoded copies, so the file bytes are needed only while loading, and a
 * format error leaves the tree empty. CreateRO bakes the vertices in place and caches its result
 * by name, while CreateMorphRO makes a new object on each call. A process-wide manager shares
 * loaded trees by file name.
 */
#include "render/RE_CMTree.h"

#include "render/RE_D3D.h"
#include "render/RE_ROBuilders.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <new>

#include "core/Errors.h"
#include "core/VarManager.h"
#include "platform/fs.h"
#include "platform/rtl.h"
#include "render/RE_Geometry.h"
#include "render/RE_Morph.h"
#include "render/RE_RenderObject.h"

namespace {

// Takes 64 bits so that sizes and 32-bit ids go through one helper; values below 2^63 survive the
// cast to the signed type unchanged.
std::string Num(uint64_t x)
{
    return rtl::IntToStr(int64_t(x));
}

// The variable is compared as text, so a value such as "true" counts as off. The constructor asks
// once, so changing the variable later does not alter the CubeMode of a tree that already exists.
bool CubeModeOn()
{
    return VarToText(spVars.Get("vis.cubemode")) == "1";
}

// Linear search without regard to case; of several records with one name the first in file order
// wins. The pointer handed out still belongs to the list, and out is set to null on a miss.
template <class T>
bool FindByName(const std::vector<std::unique_ptr<T>>& list, const std::string& name, T*& out)
{
    for (const auto& r : list)
        if (rtl::SameText(r->Name, name)) {
            out = r.get();
            return true;
        }
    out = nullptr;
    return false;
}

}  // namespace

// --- The loader ---------------------------------------------------------------------------

// One pass over a file's bytes into the tree's records.
class CMTreeClass::TLoader {
public:
    // The reader takes tree.FileName and a view of the bytes, so the tree's name must be set
    // beforehand and the bytes must outlive the loader. quiet is null for the loads that report
    // their errors.
    TLoader(CMTreeClass& tree, std::string_view bytes, std::string* quiet) : Tree_(tree), R_(bytes, tree.FileName)
    {
        R_.SetQuiet(quiet);
    }

    void Run()
    {
        LoadStrings();
        Walk();
    }

private:
    // Resolves a name id during the load: with 10 strings, ids 0 to 9 are valid and 10 fails. The
    // line after the check indexes without a second test, so Fail must not return here.
    const std::string& Str(uint32_t id) const
    {
        if (id >= Tree_.StringsList.size())
            R_.Fail("CMTreeClass.GetStrByID: str_id>=StringsList.Count in " + Tree_.FileName +
                    ", count: " + Num(Tree_.StringsList.size()) + ", id: " + Num(id));
        return Tree_.StringsList[id];
    }
    // offset counts from the start of the chunk's header; every user of these two getters has
    // called RequireHeader on the chunk first.
    uint32_t U32(const CMChunk& c, uint32_t offset) const { return CMGetU32(c.Header + offset); }
    float F32(const CMChunk& c, uint32_t offset) const { return CMGetF32(c.Header + offset); }

    // Two of the three ids lie next to each other in the record's header, 4 bytes apart; the third
    // is the NameId that comes with the chunk itself. All three must be valid string ids, or the
    // load fails.
    template <class T>
    void ReadNames(const CMChunk& c, uint32_t nameOffset, T& rec)
    {
        rec.Name = Str(U32(c, nameOffset));
        rec.Name2 = Str(U32(c, nameOffset + 4));
        rec.Name3 = Str(c.NameId);
    }

    // The string table, found from the start of the file, before anything
    // else: every name of the walk points into it.
    void LoadStrings()
    {
        R_.SetPos(0);
        // The body is empty because the search advances inside PeekNextType. If the begin marker
        // is then the next header read, the loop below skips it like any other chunk that is not a
        // string.
        while (R_.PeekNextType() != CHUNK_STRING_LIST_BEGIN) {
        }
        for (;;) {
            const CMChunk c = R_.ReadHeader();
            if (c.Type == CHUNK_STRING) {
                // An empty string still takes its place in the list: ids are positions, so leaving
                // it out would shift every later name by one.
                if (c.DataSize == 0) {
                    Tree_.StringsList.emplace_back();
                    continue;
                }
                const auto* p = R_.ReadList(c.DataSize, 1, "string");
                const auto* end = p + c.DataSize;
                // The text ends at the first zero byte, and anything behind it in the chunk is
                // dropped: 8 bytes holding "abc", a zero and 4 more bytes give "abc".
                const auto* nul = std::find(p, end, uint8_t(0));
                // Without its zero byte the text would run on into the next chunk.
                if (nul == end)
                    R_.Fail("CMTreeClass.LoadFromFile: string " + Num(Tree_.StringsList.size()) +
                            " without its zero byte in " + Tree_.FileName);
                Tree_.StringsList.emplace_back(reinterpret_cast<const char*>(p), size_t(nul - p));
                continue;
            }
            R_.SkipData(c);
            if (c.Type == CHUNK_STRING_LIST_END) break;
        }
        // Back to the start, so that Walk also sees chunks that stand before the string table. It
        // meets the string chunks a second time and skips them as unknown types.
        R_.SetPos(0);
    }

    // Runs until one of the two end-of-file types or a failure; what follows the end chunk is
    // never read. Unknown types are passed over by their data size, so new chunk kinds do not stop
    // a load.
    void Walk()
    {
        for (;;) {
            const CMChunk c = R_.ReadHeader();
            switch (c.Type) {
            case CHUNK_SCENE:
                R_.RequireHeader(c);
                Tree_.SceneName = Str(U32(c, CM_SCENE_NAME));
                Tree_.SceneColor = ColorToD3DColor(CMGetColor(c.Header + CM_SCENE_COLOR));
                R_.SkipData(c);
                break;
            case CHUNK_OBJECT_BEGIN: ReadObject(c); break;
            // The list readers get no chunk and skip no data of the begin marker: the first header
            // inside the list is read right after it.
            case CHUNK_HELPER_LIST_BEGIN: ReadHelperList(); break;
            case CHUNK_LIGHT_LIST_BEGIN: ReadLightList(); break;
            case CHUNK_CAMERA_LIST_BEGIN: ReadCameraList(); break;
            case CHUNK_SHAPE_LIST_BEGIN: ReadShapeList(); break;
            case CHUNK_BOUNDING_SPHERE: ReadSphere(c); break;
            // A later animation root replaces the earlier one, while scene tracks add up in file
            // order.
            case CHUNK_ANIMATION_ROOT: Tree_.SceneAnimationRoot = ReadRoot(c); break;
            case CHUNK_ANIMATION_TRACK_BEGIN: Tree_.SceneTracks.push_back(ReadTrack(c)); break;
            case CHUNK_END_OF_FILE:
            case CHUNK_END_OF_FILE_ALT: return;
            default: R_.SkipData(c); break;
            }
        }
    }

    // Replaces the target instead of appending, so a second index list in the same object or
    // material wins. The values are not checked here but in CheckObject.
    void ReadIndices(const CMChunk& c, std::vector<uint32_t>& indices, uint32_t& count)
    {
        R_.RequireHeader(c);
        const uint32_t n = U32(c, CM_LIST_COUNT);
        const auto* p = R_.ReadList(n, CM_INDEX_SIZE, "index list");
        indices.resize(n);
        for (uint32_t i = 0; i < n; ++i) indices[i] = CMGetU32(p + i * CM_INDEX_SIZE);
        count = n;
    }

    // The object is held locally while its sub-chunks come in, in whatever order they stand, and
    // joins the tree only at its end marker. A failure on the way therefore never leaves a partial
    // object in the list.
    void ReadObject(const CMChunk& c)
    {
        R_.RequireHeader(c);
        auto obj = std::make_unique<GeomObjStruct>();
        ReadNames(c, CM_OBJ_NAME, *obj);
        // The five vectors lie 12 bytes apart, so Vector3 starts at CM_OBJ_VECTORS + 24. Vector2
        // and Vector3 later become the box of the render object, Vector4 the position of the
        // object's universal helper.
        TD3DXVector3* vectors[5] = {&obj->Vector1, &obj->Vector2, &obj->Vector3, &obj->Vector4, &obj->Vector5};
        for (int i = 0; i < 5; ++i) *vectors[i] = CMGetVector(c.Header + CM_OBJ_VECTORS + i * 12);
        obj->Matrix = CMGetMatrix(c.Header + CM_OBJ_MATRIX);
        obj->Color = ColorToD3DColor(CMGetColor(c.Header + CM_OBJ_COLOR));
        R_.SkipData(c);
        for (;;) {
            const CMChunk h = R_.ReadHeader();
            switch (h.Type) {
            case CHUNK_VERTEX_LIST: {
                R_.RequireHeader(h);
                const uint32_t n = U32(h, CM_LIST_COUNT);
                // The loop below steps by CM_VERTEX_SIZE, so any other element size in the file
                // would misplace every vertex after the first.
                if (U32(h, CM_LIST_ELEMENT_SIZE) != CM_VERTEX_SIZE) R_.Fail("pchvlist.vertex_size<>sizeof(D3DVERTEX)");
                const auto* p = R_.ReadList(n, CM_VERTEX_SIZE, "vertex list");
                obj->Vertices.resize(n);
                for (uint32_t i = 0; i < n; ++i) obj->Vertices[i] = CMGetVertex(p + i * CM_VERTEX_SIZE);
                obj->VertexCount = n;
                break;
            }
            case CHUNK_INDEX_LIST: ReadIndices(h, obj->Indices, obj->IndexCount); break;
            case CHUNK_TEXCOORD_LIST: {
                R_.RequireHeader(h);
                const uint32_t n = U32(h, CM_LIST_COUNT);
                if (U32(h, CM_LIST_ELEMENT_SIZE) != CM_TEXCOORD_SIZE) R_.Fail("pchtclist <> 8 (UV in CMParser)");
                // Only channel 1 is taken, as the object's second set of coordinates; a list for
                // any other channel is a format failure.
                if (U32(h, CM_TEXCOORD_CHANNEL) != 1) R_.Fail("pchtclist.chanal <> 1: not supported");
                const auto* p = R_.ReadList(n, CM_TEXCOORD_SIZE, "texture-coordinate list");
                // Even a list of 0 entries makes TexCoords2 present, and CheckObject then demands
                // an entry for each vertex. A second list replaces the first.
                auto& tc = obj->TexCoords2.emplace(n);
                for (uint32_t i = 0; i < n; ++i)
                    tc[i] = {CMGetF32(p + i * CM_TEXCOORD_SIZE), CMGetF32(p + i * CM_TEXCOORD_SIZE + 4)};
                break;
            }
            case CHUNK_MATERIAL_BEGIN: ReadMaterial(h, *obj); break;
            // Materials may stand directly in the object or inside a list; both ways append to the
            // same obj.Materials.
            case CHUNK_MATERIAL_LIST_BEGIN:
                for (;;) {
                    const CMChunk m = R_.ReadHeader();
                    if (m.Type == CHUNK_MATERIAL_BEGIN) {
                        ReadMaterial(m, *obj);
                        continue;
                    }
                    R_.SkipData(m);
                    if (m.Type == CHUNK_MATERIAL_LIST_END) break;
                }
                break;
            case CHUNK_ANIMATION_ROOT: obj->AnimationRoot = ReadRoot(h); break;
            case CHUNK_ANIMATION_TRACK_BEGIN: obj->Track = ReadTrack(h); break;
            case CHUNK_OBJECT_END:
                R_.SkipData(h);
                // The check has to wait for the end marker, because an index list may come before
                // the vertex list it refers to.
                CheckObject(*obj);
                Tree_.Objects.push_back(std::move(obj));
                return;
            default: R_.SkipData(h); break;
            }
        }
    }

    // Builders and the morpher index the vertices and texture coordinates
    // without a check of their own: a bad index would read outside the object.
    void CheckObject(const GeomObjStruct& obj) const
    {
        // Valid indices are 0 to n - 1: with 24 vertices, index 24 fails. An object without
        // vertices can hold no index at all.
        const size_t n = obj.Vertices.size();
        const auto check = [&](const std::vector<uint32_t>& indices) {
            for (uint32_t i : indices)
                if (i >= n)
                    R_.Fail("CMTreeClass.LoadFromFile: index " + Num(i) + " at or above the vertex count " + Num(n) +
                            " in object " + obj.Name + " of " + Tree_.FileName);
        };
        check(obj.Indices);
        if (obj.Materials)
            for (const auto& m : *obj.Materials) check(m.Indices);
        // More texture coordinates than vertices are accepted; only a shortage would let a valid
        // vertex index read past the end of the list.
        if (obj.TexCoords2 && obj.TexCoords2->size() < n)
            R_.Fail("CMTreeClass.LoadFromFile: " + Num(obj.TexCoords2->size()) + " texture coordinates for " + Num(n) +
                    " vertices in object " + obj.Name + " of " + Tree_.FileName);
    }

    // Reads the header, then the chunks up to the material's end marker, of which only index lists
    // are kept.
    void ReadMaterial(const CMChunk& c, GeomObjStruct& obj)
    {
        R_.RequireHeader(c);
        // This happens before it is known whether the material is kept, so an object can end up
        // with a material list that is present but empty. Users have to handle that as well as no
        // list.
        if (!obj.Materials) obj.Materials.emplace();
        CMMaterialStruct mat;
        ReadNames(c, CM_MAT_NAME, mat);
        mat.Value = U32(c, CM_MAT_VALUE);
        mat.Color1 = ColorToD3DColor(CMGetColor(c.Header + CM_MAT_COLOR1));
        mat.Color2 = ColorToD3DColor(CMGetColor(c.Header + CM_MAT_COLOR2));
        mat.Color3 = ColorToD3DColor(CMGetColor(c.Header + CM_MAT_COLOR3));
        // The second of the two string ids decides: 0 there leaves the map unset, and the first id
        // is then not looked up at all. The other two maps follow the same rule.
        if (U32(c, CM_MAT_DIFFUSE_MAP + 4) != 0)
            mat.DiffuseMap = DiffuseMapStruct{Str(U32(c, CM_MAT_DIFFUSE_MAP)), Str(U32(c, CM_MAT_DIFFUSE_MAP + 4))};
        if (U32(c, CM_MAT_SELFILLUM_MAP + 4) != 0)
            mat.SelfillumMap =
                SelfillumMapStruct{Str(U32(c, CM_MAT_SELFILLUM_MAP)), Str(U32(c, CM_MAT_SELFILLUM_MAP + 4))};
        if (U32(c, CM_MAT_OPACITY_MAP + 4) != 0)
            mat.OpacityMap = OpacityMapStruct{Str(U32(c, CM_MAT_OPACITY_MAP)), Str(U32(c, CM_MAT_OPACITY_MAP + 4))};
        R_.SkipData(c);
        for (;;) {
            const CMChunk h = R_.ReadHeader();
            if (h.Type == CHUNK_INDEX_LIST) {
                ReadIndices(h, mat.Indices, mat.IndexCount);
                continue;
            }
            R_.SkipData(h);
            if (h.Type == CHUNK_MATERIAL_END) break;
        }
        // A material without indices draws nothing and is dropped, so each entry of obj.Materials
        // has at least one index.
        if (mat.IndexCount > 0) obj.Materials->push_back(std::move(mat));
    }

    // Everything comes from the header and no data is skipped, so the caller's next header is read
    // directly behind this one.
    std::unique_ptr<CMAnimationRootStruct> ReadRoot(const CMChunk& c)
    {
        R_.RequireHeader(c);
        auto root = std::make_unique<CMAnimationRootStruct>();
        ReadNames(c, CM_ANIM_NAME, *root);
        root->StartFrame = F32(c, CM_ANIM_START);
        root->EndFrame = F32(c, CM_ANIM_END);
        return root;
    }

    // The keys follow the header directly; after them the chunks up to the track's end marker are
    // passed over. Scene, objects, helpers, lights and cameras all read their tracks through here.
    std::unique_ptr<CMAnimationTrackStruct> ReadTrack(const CMChunk& c)
    {
        R_.RequireHeader(c);
        auto track = std::make_unique<CMAnimationTrackStruct>();
        ReadNames(c, CM_ANIM_NAME, *track);
        track->StartFrame = F32(c, CM_ANIM_START);
        track->EndFrame = F32(c, CM_ANIM_END);
        track->Value = U32(c, CM_TRACK_VALUE);
        const uint32_t n = U32(c, CM_TRACK_KEY_COUNT);
        const auto* p = R_.ReadList(n, CM_KEY_SIZE, "track keys");
        track->AnimationKeys.resize(n);
        for (uint32_t i = 0; i < n; ++i) track->AnimationKeys[i] = CMGetKey(p + i * CM_KEY_SIZE);
        track->KeyCount = n;
        for (;;) {
            const CMChunk h = R_.ReadHeader();
            // Type 0 is a failure here, whereas ReadRecordBody and ReadList skip it like any
            // unknown chunk.
            if (h.Type == 0) R_.Fail("animation load:     case pchunk.chunk_type of: 0");
            R_.SkipData(h);
            if (h.Type == CHUNK_ANIMATION_TRACK_END) break;
        }
        return track;
    }

    // Reads the chunks of a record (helper, light, camera) up to its end
    // marker, taking in a track.
    void ReadRecordBody(uint32_t endType, std::unique_ptr<CMAnimationTrackStruct>& track)
    {
        for (;;) {
            const CMChunk h = R_.ReadHeader();
            if (h.Type == CHUNK_ANIMATION_TRACK_BEGIN) {
                // A record keeps one track: a later one replaces the earlier.
                track = ReadTrack(h);
                continue;
            }
            // The data of the end marker is skipped too before the loop stops, so the caller goes
            // on at a chunk header.
            R_.SkipData(h);
            if (h.Type == endType) return;
        }
    }

    // Reads a list up to its end marker; begin chunks of the list's records go
    // to read, everything else is skipped.
    template <class F>
    void ReadList(uint32_t beginType, uint32_t endType, F read)
    {
        for (;;) {
            const CMChunk h = R_.ReadHeader();
            if (h.Type == beginType) {
                // read must consume the record up to its own end marker; otherwise the rest of its
                // chunks would be taken for chunks of the list.
                read(h);
                continue;
            }
            R_.SkipData(h);
            if (h.Type == endType) return;
        }
    }

    // The record is added to the tree only after its end marker has been read. Lights, cameras and
    // shapes keep the same order.
    void ReadHelperList()
    {
        ReadList(CHUNK_HELPER_BEGIN, CHUNK_HELPER_LIST_END, [&](const CMChunk& c) {
            R_.RequireHeader(c);
            auto rec = std::make_unique<CMHelperStruct>();
            ReadNames(c, CM_HELPER_NAME, *rec);
            rec->Position = CMGetVector(c.Header + CM_HELPER_POSITION);
            rec->Matrix = CMGetMatrix(c.Header + CM_HELPER_MATRIX);
            ReadRecordBody(CHUNK_HELPER_END, rec->Track);
            Tree_.Helpers.push_back(std::move(rec));
        });
    }

    void ReadLightList()
    {
        ReadList(CHUNK_LIGHT_BEGIN, CHUNK_LIGHT_LIST_END, [&](const CMChunk& c) {
            R_.RequireHeader(c);
            auto rec = std::make_unique<CMLightStruct>();
            ReadNames(c, CM_LIGHT_NAME, *rec);
            rec->Position = CMGetVector(c.Header + CM_LIGHT_POSITION);
            rec->Value = U32(c, CM_LIGHT_VALUE);
            // Kept as a float colour, unlike the scene, object and material colours, which are
            // packed with ColorToD3DColor.
            rec->Color = CMGetColor(c.Header + CM_LIGHT_COLOR);
            ReadRecordBody(CHUNK_LIGHT_END, rec->Track);
            Tree_.Lights.push_back(std::move(rec));
        });
    }

    void ReadCameraList()
    {
        ReadList(CHUNK_CAMERA_BEGIN, CHUNK_CAMERA_LIST_END, [&](const CMChunk& c) {
            R_.RequireHeader(c);
            auto rec = std::make_unique<CMCameraStruct>();
            ReadNames(c, CM_CAMERA_NAME, *rec);
            rec->Name4 = Str(U32(c, CM_CAMERA_NAME4));
            // Both groups are kept as plain 32-bit words, 4 bytes apart: entry 2 lies 8 bytes
            // after the start of its group.
            for (uint32_t i = 0; i < 3; ++i) {
                rec->Values1[i] = U32(c, CM_CAMERA_VALUES1 + i * 4);
                rec->Values2[i] = U32(c, CM_CAMERA_VALUES2 + i * 4);
            }
            rec->Matrix = CMGetMatrix(c.Header + CM_CAMERA_MATRIX);
            rec->Fov = F32(c, CM_CAMERA_FOV);
            ReadRecordBody(CHUNK_CAMERA_END, rec->Track);
            Tree_.CameraList.push_back(std::move(rec));
        });
    }

    // A shape's points stand directly behind its header, with their count in the header. Unlike
    // the other list records a shape takes in no track.
    void ReadShapeList()
    {
        ReadList(CHUNK_SHAPE_BEGIN, CHUNK_SHAPE_LIST_END, [&](const CMChunk& c) {
            R_.RequireHeader(c);
            auto rec = std::make_unique<CMShapeStruct>();
            ReadNames(c, CM_SHAPE_NAME, *rec);
            rec->Name4 = Str(U32(c, CM_SHAPE_NAME4));
            for (uint32_t i = 0; i < 6; ++i) rec->Values[i] = U32(c, CM_SHAPE_VALUES + i * 4);
            rec->Matrix = CMGetMatrix(c.Header + CM_SHAPE_MATRIX);
            const uint32_t n = U32(c, CM_SHAPE_POINT_COUNT);
            const auto* p = R_.ReadList(n, CM_SHAPE_POINT_SIZE, "shape points");
            rec->Points.resize(n);
            for (uint32_t i = 0; i < n; ++i) rec->Points[i] = CMGetVector(p + i * CM_SHAPE_POINT_SIZE);
            rec->PointCount = n;
            // Inside a shape nothing is skipped: each header follows the last.
            for (;;) {
                const CMChunk h = R_.ReadHeader();
                // Stops at a zero type, so the search for the end marker does not run on through a
                // stretch of zero bytes.
                if (h.Type == 0) R_.Fail("fff");
                if (h.Type == CHUNK_SHAPE_END) break;
            }
            Tree_.Shapes.push_back(std::move(rec));
        });
    }

    // A sphere is a single chunk without an end marker, so the rest of its data is skipped here.
    void ReadSphere(const CMChunk& c)
    {
        R_.RequireHeader(c);
        auto rec = std::make_unique<BoundingSphereStruct>();
        ReadNames(c, CM_SPHERE_NAME, *rec);
        rec->Centre = CMGetVector(c.Header + CM_SPHERE_CENTRE);
        rec->Radius = F32(c, CM_SPHERE_RADIUS);
        rec->Matrix = CMGetMatrix(c.Header + CM_SPHERE_MATRIX);
        R_.SkipData(c);
        Tree_.Spheres.push_back(std::move(rec));
    }

    CMTreeClass& Tree_;
    CMFileReader R_;
};

// --- CMTreeClass -----------------------------------------------------------------------------

CMTreeClass::CMTreeClass() : CubeMode(CubeModeOn() ? 1 : 0), ROCache_(std::make_unique<ROManagerClass>()) {}

// Only stores the name; nothing is read until one of the load methods is called.
CMTreeClass::CMTreeClass(std::string fileName) : CMTreeClass()
{
    FileName = std::move(fileName);
}

CMTreeClass::~CMTreeClass() = default;

// Empties what a load produces and leaves FileName, FileDate, FileSize, CubeMode and the render
// object cache alone. Record pointers obtained from the Find methods are invalid afterwards.
void CMTreeClass::Clear()
{
    SceneName.clear();
    SceneColor = 0;
    StringsList.clear();
    Objects.clear();
    Helpers.clear();
    Lights.clear();
    Spheres.clear();
    CameraList.clear();
    Shapes.clear();
    UniversalHelpers.clear();
    SceneAnimationRoot.reset();
    SceneTracks.clear();
}

// A missing or unreadable file is reported and returns before anything is cleared, whereas
// TryLoadFromFile clears the tree first.
void CMTreeClass::LoadFromFile(const std::string& fileName)
{
    std::string name = fileName;
    // The extension is looked for anywhere in the name: "data/box" becomes "data/box.cm", while
    // "data/box.cm" stays as it is.
    if (name.find(".cm") == std::string::npos) name += ".cm";
    FileName = name;
    if (!fs::FileExists(name)) {
        // The error_code form keeps current_path from throwing while the message is being put
        // together.
        std::error_code ec;
        const std::string cwd = std::filesystem::current_path(ec).string();
        ReportError("CMTreeClass.LoadFromFile: File not found: " + cwd + "/" + name, "mhl");
        return;
    }
    std::string bytes;
    if (!fs::ReadFile(name, bytes)) {
        ReportError("CMTreeClass.LoadFromFile: Cant open file: " + name, "mhl");
        return;
    }
    const int32_t date = fs::FileDate(name);
    LoadFromMemory(name, bytes);
    FileDate = date;
}

// Load's result is dropped, so a failed load that returns shows only as an empty tree. FileDate is
// not touched, since there is no file to ask.
void CMTreeClass::LoadFromMemory(const std::string& fileName, std::string_view bytes)
{
    Load(fileName, bytes, nullptr);
}

// Uses the name exactly as given, without adding ".cm". On failure the tree is empty, and why
// doubles as the quiet text handed to the reader.
bool CMTreeClass::TryLoadFromFile(const std::string& fileName, std::string& why)
{
    Clear();
    FileName = fileName;
    std::string bytes;
    if (!fs::ReadFile(fileName, bytes)) {
        why = "cannot be read";
        return false;
    }
    const int32_t date = fs::FileDate(fileName);
    if (!Load(fileName, bytes, &why)) return false;
    // Set only after a complete parse, so a failed attempt does not change the date.
    FileDate = date;
    return true;
}

// The one path behind all the load methods: it returns true with a complete tree, or false with an
// empty one. FileName has to be set before the loader is made, because the reader and the error
// texts use it.
bool CMTreeClass::Load(const std::string& fileName, std::string_view bytes, std::string* quiet)
{
    Clear();
    FileName = fileName;
    // Clamped to fit the signed field: a buffer of 3,000,000,000 bytes is recorded as
    // 2,147,483,647.
    FileSize = bytes.size() > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(bytes.size());
    try {
        TLoader loader(*this, bytes, quiet);
        // Running out of memory gets its own handler, as the element counts come from the file. It
        // clears first, which frees the records read so far before the message is built.
        try {
            loader.Run();
        } catch (const std::bad_alloc&) {
            Clear();
            if (quiet)
                *quiet = "GetMem... in " + FileName;
            else
                ReportError("GetMem... in " + FileName, "mhl");
            return false;
        }
    } catch (const ECMFormatError&) {
        // The reporter returned after a fault: leave no half-read records.
        Clear();
        return false;
    }
    BuildUniversalHelpers();
    // Only a warning: an object with 16 or more materials is still loaded and kept whole.
    for (const auto& obj : Objects)
        if (obj->Materials && obj->Materials->size() > 15)
            WriteErrLog("CMParser warning: " + FileName + ", " + obj->Name +
                        ": materials count=" + Num(obj->Materials->size()));
    return true;
}

// Flattens four kinds of records into one list: helpers, spheres, objects, then shape points.
// GetUniversalHelper takes the first match, so this order decides which record wins when names are
// shared. Only spheres bring a radius; the rest get 0.
void CMTreeClass::BuildUniversalHelpers()
{
    UniversalHelpers.clear();
    for (const auto& h : Helpers) {
        // The helper's own matrix is not used: the entry gets a pure translation, with the
        // position in the fourth row.
        TD3DXMatrix m = IdentityMatrix;
        m._41 = h->Position.x;
        m._42 = h->Position.y;
        m._43 = h->Position.z;
        UniversalHelpers.push_back({h->Name, h->Position, m, 0});
    }
    for (const auto& s : Spheres) UniversalHelpers.push_back({s->Name, s->Centre, s->Matrix, s->Radius});
    for (const auto& o : Objects) UniversalHelpers.push_back({o->Name, o->Vector4, o->Matrix, 0});
    for (const auto& s : Shapes)
        for (size_t i = 0; i < s->Points.size(); ++i) {
            // Point 0 keeps the bare shape name and the others get at least two digits: "path",
            // "path01", "path09", "path10".
            std::string name = s->Name;
            if (i >= 1 && i <= 9)
                name += "0" + Num(i);
            else if (i >= 10)
                name += Num(i);
            UniversalHelpers.push_back({name, s->Points[i], s->Matrix, 0});
        }
}

// For use after a load: a bad id is reported and gives an empty string, where the loader's Str
// fails the load. The empty string is static so that the returned reference stays valid.
const std::string& CMTreeClass::GetStrByID(uint32_t id) const
{
    static const std::string empty;
    if (id >= StringsList.size()) {
        ReportError("CMTreeClass.GetStrByID: str_id>=StringsList.Count in " + FileName +
                        ", count: " + Num(StringsList.size()) + ", id: " + Num(id),
                    "mhl");
        return empty;
    }
    return StringsList[id];
}

bool CMTreeClass::FindGeomObj(const std::string& name, GeomObjStruct*& out) const
{
    return FindByName(Objects, name, out);
}

bool CMTreeClass::FindHelper(const std::string& name, CMHelperStruct*& out) const
{
    return FindByName(Helpers, name, out);
}

// The same search as FindHelper, with the same result.
bool CMTreeClass::FindHelper2(const std::string& name, CMHelperStruct*& out) const
{
    return FindByName(Helpers, name, out);
}

bool CMTreeClass::FindLight(const std::string& name, CMLightStruct*& out) const
{
    return FindByName(Lights, name, out);
}

bool CMTreeClass::FindCamera(const std::string& name, CMCameraStruct*& out) const
{
    return FindByName(CameraList, name, out);
}

// Covers the scene's own tracks only; a track inside an object, helper, light or camera is reached
// through its record.
bool CMTreeClass::FindAnimationTrack(const std::string& name, CMAnimationTrackStruct*& out) const
{
    return FindByName(SceneTracks, name, out);
}

bool CMTreeClass::FindBoundingSphere(const std::string& name, BoundingSphereStruct*& out) const
{
    // The wanted name is upper-cased once, outside the loop; each sphere's name is converted as it
    // is compared. The first match wins, as in FindByName.
    const std::string upper = rtl::UpperCase(name);
    for (const auto& s : Spheres)
        if (rtl::UpperCase(s->Name) == upper) {
            out = s.get();
            return true;
        }
    out = nullptr;
    return false;
}

// Matches the exact spelling, case included, while FindLight ignores case. GetLightColor and
// GetObjectMatrix compare the same way.
TD3DXVector3 CMTreeClass::GetLightPosition(const std::string& name) const
{
    for (const auto& l : Lights)
        if (l->Name == name) return l->Position;
    ReportError("Light not found: " + name, "mhl");
    return {};
}

TD3DXColor CMTreeClass::GetLightColor(const std::string& name) const
{
    for (const auto& l : Lights)
        if (l->Name == name) return l->Color;
    ReportError("Light not found: " + name, "mhl");
    return {};
}

TD3DXMatrix CMTreeClass::GetObjectMatrix(const std::string& name) const
{
    for (const auto& o : Objects)
        if (o->Name == name) return o->Matrix;
    ReportError("Object not found: " + name, "mhl");
    // An unknown name gives the zero matrix, not the identity, so a caller that goes on after the
    // report must not expect an unmoved object.
    return ZeroMatrix;
}

void CMTreeClass::GetUniversalHelper(const std::string& name, TD3DXVector3& position, float& radius) const
{
    for (const auto& h : UniversalHelpers)
        if (rtl::SameText(h.Name, name)) {
            position = h.Position;
            radius = h.Radius;
            return;
        }
    // The outputs are cleared before the report, so they are defined even if ReportError leaves by
    // an exception.
    position = {};
    radius = 0;
    ReportError("CMTreeClass.GetUniversalHelper(): unknown helper [" + name + "]!!!", "mhl");
}

// Collects the object itself at distance 100 and its "_lod_" variants at the distance in their
// names: for "tank", the objects "tank" and "tank_lod_250" give 100 and 250. Entries stay in file
// order, not sorted by distance, and null is returned when nothing matches.
std::unique_ptr<TLodList> CMTreeClass::GetLODList(const std::string& name, uint64_t flags)
{
    auto list = std::make_unique<TLodList>();
    const std::string marked = name + "_lod_";
    for (size_t k = 0; k < Objects.size(); ++k) {
        const std::string objName = Objects[k]->Name;  // a copy: CreateRO may not keep the record still
        if (rtl::SameText(objName, name)) {
            list->push_back({objName, 100.0f, CreateRO(objName, 0, flags)});
            continue;
        }
        const size_t lod = objName.find("_lod_");
        if (objName.find(marked) == std::string::npos || lod == std::string::npos) continue;
        size_t i = lod + 5;
        double distance = 0;
        const size_t first = i;
        // Builds the number digit by digit, "250" going 2, 25, 250, and stops at the first other
        // character, so "tank_lod_250b" also gives 250.
        while (i < objName.size() && objName[i] >= '0' && objName[i] <= '9')
            distance = distance * 10 + (objName[i++] - '0');
        // Tells a missing number from a real 0: "tank_lod_" is reported and left out, while
        // "tank_lod_0" is listed with distance 0.
        if (i == first) {
            ReportError("count=0 in lod name: " + objName, "mhl");
            continue;
        }
        list->push_back({objName, float(distance), CreateRO(objName, 0, flags)});
    }
    if (list->empty()) return nullptr;
    return list;
}

// --- Render objects -----------------------------------------------------------------------------

void CMBakeVertices(GeomObjStruct& obj, uint64_t flags)
{
    // All bake modes lie in the low 32 bits. CMRO_OWN_FRAME takes the full inverse and shuts out
    // the other three, which may be combined.
    const uint32_t low = uint32_t(flags);
    const TD3DXMatrix& m = obj.Matrix;
    TD3DXMatrix t = IdentityMatrix;
    TD3DXMatrix r = IdentityMatrix;
    bool turnNormals = false;
    if (low & CMRO_OWN_FRAME) {
        // A singular matrix has no inverse: keeping the identity leaves the
        // vertices as they are instead of moving them by whatever t held.
        if (!D3DXMatrixInverse(t, nullptr, m)) t = IdentityMatrix;
    } else {
        if (low & CMRO_UNROTATE) {
            if (D3DXMatrixInverse(r, nullptr, m)) {
                // With the axes normalised and the translation cleared, the inverse undoes only
                // the turn of the object, not its size or place.
                MatrixNormalizeAxes(r);
                MatrixClearTranslation(r);
            } else {
                r = IdentityMatrix;
            }
            MatrixMultiplySafe(t, r, t);
            // Only this mode turns the normals; in all the others, CMRO_OWN_FRAME included, they
            // keep the direction they had.
            turnNormals = true;
        }
        if (low & CMRO_UNTRANSLATE) {
            TD3DXMatrix move = IdentityMatrix;
            // The negated translation row: an object placed at (10, 0, 5) gets a move of (-10, 0,
            // -5).
            move._41 = -m._41;
            move._42 = -m._42;
            move._43 = -m._43;
            MatrixMultiplySafe(t, move, t);
        }
        if (low & CMRO_SCALE_OUT) {
            TD3DXMatrix rot = m;
            MatrixClearTranslation(rot);
            TD3DXVector3 scale;
            MatrixGetScale(rot, scale);
            // A flat axis has scale 0: 1/0 would make every vertex NaN.
            const auto inv = [](float x) { return x != 0 && std::isfinite(x) ? 1.0f / x : 1.0f; };
            // An object scale of (2, 1, 0) gives the factors (0.5, 1, 1).
            MatrixScaleAxes(t, {inv(scale.x), inv(scale.y), inv(scale.z)});
        }
    }
    // Overwrites the tree's own vertices, so a second call for the same object would transform
    // them twice. CreateRO returns a cached object before it gets this far.
    for (CMVertex& v : obj.Vertices) {
        D3DXVec3TransformCoord(v.Position, v.Position, t);
        if (turnNormals) VecTransformInPlace(v.Normal, r);
    }
}

// Builds the render object on the first request for a name. v and flags count only then: later
// calls return the cached object whatever they ask for.
TRenderObject* CMTreeClass::CreateRO(const std::string& name, uint8_t v, uint64_t flags)
{
    GeomObjStruct* obj = nullptr;
    if (!FindGeomObj(name, obj)) {
        ReportError("CM.CreateRO: Object not found: " + name, "mhl");
        return nullptr;
    }
    TRenderObject* ro = nullptr;
    if (ROCache_->Find(name, ro) && ro) return ro;

    const uint32_t low = uint32_t(flags);
    uint64_t setStates = 0, restoreStates = 0x10015;
    // Each of these bits swaps one default state bit for another. Flags 16 and 32 together take
    // 0x10015 to 0x10019 and then to 0x10029.
    if (low & 16) restoreStates = (restoreStates & ~uint64_t(4)) | 8;
    if (low & 32) restoreStates = (restoreStates & ~uint64_t(16)) | 32;
    if (low & 64) {
        restoreStates |= 1024;
        setStates |= 2048;
    }
    // Bit 128 wins when 256 is set as well; with neither, the managed pool is used.
    const uint32_t pool = (low & 128)   ? gfx::D3DPOOL_DEFAULT
                          : (low & 256) ? gfx::D3DPOOL_SYSTEMMEM
                                        : gfx::D3DPOOL_MANAGED;
    uint32_t usage = 0;
    if (low & 512) usage += gfx::D3DUSAGE_DYNAMIC;
    if (low & 1024) usage += gfx::D3DUSAGE_WRITEONLY;

    ro = TRenderObject::CreateByFlags(pool, setStates, restoreStates, 0, 0, 0, usage);
    ROCache_->Add(name, ro);
    ro->SourceFileName = FileName;
    ro->SetTypeName("max_name");
    ro->SetName(name);
    ro->PrimitiveType = gfx::D3DPT_TRIANGLELIST;
    // Box and matrix are copied from the record as read; the baking below changes only the
    // vertices.
    ro->BoxMin = obj->Vector2;
    ro->BoxMax = obj->Vector3;
    ro->LocalMatrix = obj->Matrix;
    CMBakeVertices(*obj, flags);
    ro->TriangleCount = 0;
    ro->VertexCount = obj->VertexCount;
    // The model builder (cube mode, light map when the object has a second
    // set of texture coordinates, else generic) fills the vertex chunk, the
    // materials and their index chunks.
    if (d3dd) {
        // Without a device this block is passed over: the object still has its names, box, matrix
        // and vertex count, but no builder fills it.
        ROBuilderBase* builder = RE_MakeROBuilder(CubeMode != 0, *obj);
        builder->BuildVertexBuffer(ro, *obj, pool, usage);
        builder->SetMaterialProperties(ro, *obj, this, v);
        builder->Free();
    }
    return ro;
}

namespace {

// The streams as a vertex shader would read them: base and targets give a
// position and a normal each (usage index = stream), the last stream the
// texture coordinates.
std::vector<TVertexElement> MorphDeclaration(const MorpherClass& morpher)
{
    // These are the Direct3D 9 numbers of D3DDECLTYPE and D3DDECLUSAGE.
    constexpr uint8_t Float2 = 1, Float3 = 2, Float4 = 3;
    constexpr uint8_t Position = 0, Normal = 3, TexCoord = 5;
    std::vector<TVertexElement> d;
    for (uint32_t i = 0; i < morpher.GetCount(); ++i) {
        VertexStreamDataClass* s = nullptr;
        morpher.GetVertexData(i, s);
        // A negative stream number marks data that is not bound to a stream, so it gets no
        // declaration entry.
        if (s->GetStream() < 0) continue;
        const auto stream = uint16_t(s->GetStream());
        if (i + 1 < morpher.GetCount()) {
            d.push_back({stream, 0, Float4, 0, Position, uint8_t(stream)});
            // The four floats of the position fill bytes 0 to 15, which puts the normal at 16.
            d.push_back({stream, 16, Float3, 0, Normal, uint8_t(stream)});
        } else {
            d.push_back({stream, 0, Float2, 0, TexCoord, 0});
            // The first pair takes 8 bytes, so a second set starts at offset 8; only the wider
            // stride has room for it.
            if (s->GetStride() == MORPH_TEXCOORD_STRIDE_TEX2) d.push_back({stream, 8, Float2, 0, TexCoord, 1});
        }
    }
    d.push_back(D3DDECL_END);
    return d;
}

}  // namespace

// Unlike CreateRO this neither consults nor fills the cache, and it bakes no vertices itself. Of
// the flags only CMRO_MORPH_FIXED matters; pool and states are fixed.
TRenderObject* CMTreeClass::CreateMorphRO(const std::string& name, uint8_t v, uint64_t flags)
{
    GeomObjStruct* obj = nullptr;
    if (!FindGeomObj(name, obj)) {
        ReportError("CM.CreateRO: Object not found: " + name, "mhl");
        return nullptr;
    }
    TRenderObject* ro = TRenderObject::CreateByFlags(gfx::D3DPOOL_MANAGED, 0, 0x10015, 0, 0, 0, 0);
    ro->PrimitiveType = gfx::D3DPT_TRIANGLELIST;
    ro->SourceFileName = FileName;
    ro->SetTypeName(name);
    ro->SetName(name);
    ro->LocalMatrix = obj->Matrix;
    // Takes the scale out of the axes, where CreateRO keeps the matrix as read.
    MatrixNormalizeAxes(ro->LocalMatrix);
    ro->BoxMin = obj->Vector2;
    ro->BoxMax = obj->Vector3;
    ro->VertexCount = uint32_t(obj->Vertices.size());
    const bool fixed = (flags & CMRO_MORPH_FIXED) != 0;
    ro->AddFlags(fixed ? uint32_t(RO_MORPHSTREAM) : uint32_t(RO_SHADERPATH), 0);
    auto* morpher = new MorpherClass();
    ro->SetMorpher(morpher);
    try {
        MorphBuildStreams(*morpher, *this, *obj, fixed);
    } catch (...) {
        ro->Free();  // nobody else holds it yet
        throw;
    }
    // The declaration is derived from the finished streams, so it has to come after
    // MorphBuildStreams. The fixed path gets none.
    if (!fixed) ro->SetVertexDeclaration(MorphDeclaration(*morpher));
    if (d3dd) {
        // Never the cube-mode builder: its box needs vertices a morph object
        // does not have, and it ended the game on the first morphed model.
        ROBuilderBase* builder = RE_MakeROBuilder(false, *obj);
        builder->SetMaterialProperties(ro, *obj, this, v);
        builder->Free();
    }
    morpher->SetSource(FileName, this);
    // Set after the builder has run, so these values stand whatever it left in the two counts.
    ro->TriangleCount = 0;
    ro->VertexCount = uint32_t(obj->Vertices.size());
    return ro;
}

// --- CMTreeManagerClass ---------------------------------------------------------------------

TCMTreeRef CMTreeManagerClass::GetCMTree(const std::string& fileName)
{
    // Compares with the name as the caller passed it, without regard to case, not with the tree's
    // FileName, which may have gained ".cm".
    for (const auto& e : List_)
        if (rtl::SameText(e.FileName, fileName)) return e.Tree;
    auto tree = std::make_shared<CMTreeClass>();
    tree->LoadFromFile(fileName);
    // Whenever LoadFromFile returns, the tree is listed, even an empty one after an error, so the
    // next request does not read the file again.
    List_.push_back({fileName, tree});
    return tree;
}

// Gives up only the manager's share: whoever still holds the reference keeps a working tree, and
// the next GetCMTree for this name loads a new one.
void CMTreeManagerClass::ReleaseCMTree(const std::string& fileName)
{
    for (auto it = List_.begin(); it != List_.end(); ++it)
        if (rtl::SameText(it->FileName, fileName)) {
            // Erasing invalidates the iterator, so the loop has to be left at once.
            List_.erase(it);
            return;
        }
    ReportError("CMTreeManagerClass.ReleaseCMTree: cm not found: " + fileName, "mhl");
}

// Made on the first call, so code that runs during static initialisation can use it too.
CMTreeManagerClass& CMTreeManager()
{
    static CMTreeManagerClass manager;
    return manager;
}
