/*
 * Builds a CM model file in memory chunks and writes them out in order. Each CMHeaderClass holds
 * one chunk's header and data in a single buffer, and names go into a shared CMStringsClass, which
 * hands back the index stored in the header. CMSceneClass writes the scene header, the objects,
 * the helper, light and sphere records, then the string table and the end chunk. The table has to
 * follow the records because writing them is what fills it. SaveToFile sends this through a
 * temporary file, so a failed save of a regular file leaves the old one in place.
 */
#include "render/CM_Writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>

#include "core/Errors.h"
#include "platform/fs.h"

namespace {

const char* const WriteError = "CMHeaderClass.WriteToFile: error writing data";

// Together with the process id this keeps temporary names apart when several saves run in one
// process.
std::atomic<uint32_t> TempCounter{0};

// Closes f; false when buffered bytes could not be written or the file could
// not be made durable.
bool CloseHandle(std::FILE* f)
{
    // Flushing comes first: fsync covers only what has left the stdio buffer.
    bool ok = std::fflush(f) == 0;
    struct stat st {};
    // Only a regular file is synced: devices and pipes refuse it.
    if (ok && fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) ok = fsync(fileno(f)) == 0;
    // fclose stands on the left of the && so that the handle is closed even when an earlier step
    // failed.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

void CMErrorBox(const std::string& text)
{
    ShowPlainBox("CM Err", text);
}

// --- CMHeaderClass --------------------------------------------------------------------

void CMHeaderClass::Init(CMStringsClass* strings, uint32_t value, const std::string& name, uint32_t dataSize,
                         uint32_t headerSize, uint32_t type)
{
    // A size below 20 is raised, since the five common fields are written below whatever the
    // caller asked for.
    HeaderSize_ = headerSize < CM_COMMON_HEADER_SIZE ? CM_COMMON_HEADER_SIZE : headerSize;
    DataSize_ = dataSize;
    // Zero filling is relied on elsewhere: fields a caller does not set are written as 0, and
    // string chunks get their terminator from it.
    Buffer_.assign(size_t(HeaderSize_) + DataSize_, 0);
    uint8_t* h = Buffer_.data();
    CMPutU32(h + CM_HEADER_SIZE, HeaderSize_);
    CMPutU32(h + CM_DATA_SIZE, DataSize_);
    CMPutU32(h + CM_CHUNK_TYPE, type);
    CMPutU32(h + CM_RESERVED, value);
    // Without a string table the chunk is still completed, with name index 0, after the error box.
    uint32_t nameId = 0;
    if (strings)
        nameId = strings->AddString(name);
    else
        CMErrorBox("CMHeaderClass.Init: _fStr= nil");
    CMPutU32(h + CM_NAME_ID, nameId);
}

bool CMHeaderClass::WriteToFile(std::FILE* f) const
{
    // The buffer holds at least the 20 header bytes, so a full write is never zero bytes long. A
    // null file is reported like a failed write.
    if (!f || std::fwrite(Buffer_.data(), 1, Buffer_.size(), f) != Buffer_.size()) {
        CMErrorBox(WriteError);
        return false;
    }
    return true;
}

// --- CMFileStream, CMStringsClass ---------------------------------------------------------

bool CMFileStream::WriteToFile(std::FILE* f) const
{
    for (const auto& c : Chunks_)
        if (!c->WriteToFile(f)) return false;
    return true;
}

uint32_t CMStringsClass::AddString(const std::string& text)
{
    // An empty text shares index 0 once the table has an entry, which is right only if the first
    // string added was the empty one. Other texts are not looked up: adding the same name twice
    // gives two entries and two indices.
    if (text.empty() && Count_ > 0) return 0;
    const uint32_t index = Count_++;
    // The count is already up, so the chunk's own empty name finds index 0
    // instead of adding itself again.
    auto chunk = std::make_unique<CMHeaderClass>();
    // One byte more than the text leaves a terminating zero: "Hall" takes 5 data bytes.
    chunk->Init(this, 1, "", uint32_t(text.size()) + 1, CM_COMMON_HEADER_SIZE, CHUNK_STRING);
    std::memcpy(chunk->GetData(), text.data(), text.size());
    // Chunks are appended in index order, so a string's place in the list is its index. The nested
    // call from Init returns early and adds no chunk in between.
    Strings_.Add(std::move(chunk));
    return index;
}

bool CMStringsClass::WriteToFile(std::FILE* f)
{
    CMHeaderClass begin;
    // On an empty table this call adds the empty string, which happens before the list is written
    // and so still reaches the file. A string added after the list has been written would be
    // missing from it.
    begin.Init(this, 1, "", 0, CM_COMMON_HEADER_SIZE, CHUNK_STRING_LIST_BEGIN);
    if (!begin.WriteToFile(f) || !Strings_.WriteToFile(f)) return false;
    CMHeaderClass end;
    end.Init(this, 1, "", 0, CM_COMMON_HEADER_SIZE, CHUNK_STRING_LIST_END);
    return end.WriteToFile(f);
}

// --- CMGeomObjClass --------------------------------------------------------------------------

CMGeomObjClass::CMGeomObjClass(CMStringsClass* strings) : Strings_(strings) {}

void CMGeomObjClass::SetNames(const std::string& name, const std::string& name2)
{
    Name_ = name;
    Name2_ = name2;
}

void CMGeomObjClass::SetVertices(uint32_t n)
{
    // The box is a warning only: the old vertices are then discarded and replaced by n default
    // ones.
    if (HasVertices_) CMErrorBox("CMGeomObjClass.SetVertices: pverts<>nil");
    Vertices_.assign(n, CMVertex{});
    HasVertices_ = true;
}

void CMGeomObjClass::SetVertex(uint32_t i, const TD3DXVector3& position, const TD3DXVector3& normal, float u, float v)
{
    // An index past the allocation would write over other memory.
    if (i >= Vertices_.size()) {
        CMErrorBox("CMGeomObjClass.SetVertex: index out of range");
        return;
    }
    Vertices_[i] = {position, normal, u, v};
}

void CMGeomObjClass::SetIndices(uint32_t n)
{
    if (HasIndices_) CMErrorBox("CMGeomObjClass.SetIndices: pinds<>nil");
    // As with the vertices, a second call drops what was set before. The new indices start at 0.
    Indices_.assign(n, 0);
    HasIndices_ = true;
}

void CMGeomObjClass::SetIndex(uint32_t i, uint32_t value)
{
    if (i >= Indices_.size()) {
        CMErrorBox("CMGeomObjClass.SetIndex: index out of range");
        return;
    }
    // The position is checked but the value is not compared with the number of vertices.
    Indices_[i] = value;
}

// Writes the object as a run of chunks: begin, vertex list, index list, one group for each
// material, end. Stops with false at the first chunk that fails, leaving the earlier ones in the
// file.
bool CMGeomObjClass::WriteToFile(std::FILE* f)
{
    {
        CMHeaderClass c;
        c.Init(Strings_, 1, "", 0, CM_OBJECT_HEADER_SIZE, CHUNK_OBJECT_BEGIN);
        uint8_t* h = c.GetHeader();
        CMPutU32(h + CM_OBJ_NAME, Strings_ ? Strings_->AddString(Name_) : 0);
        CMPutU32(h + CM_OBJ_NAME2, Strings_ ? Strings_->AddString(Name2_) : 0);
        // The five vectors take bytes 28 to 87 and end exactly where the matrix starts.
        for (int i = 0; i < 5; ++i) CMPutVector(h + CM_OBJ_VECTORS + i * 12, Vectors[i]);
        CMPutMatrixRows(h + CM_OBJ_MATRIX, Matrix);
        // Nine floats of 4 bytes come before the translation, so it lands at 88 + 36 = 124 and
        // ends at 136, where the colour begins. Without KeepTranslation these bytes stay 0 from
        // Init.
        if (KeepTranslation) CMPutVector(h + CM_OBJ_MATRIX + 36, {Matrix._41, Matrix._42, Matrix._43});
        CMPutColor(h + CM_OBJ_COLOR, D3DColorToColor(Color));
        if (!c.WriteToFile(f)) return false;
    }
    {
        const uint32_t n = uint32_t(Vertices_.size());
        CMHeaderClass c;
        // Three vertices make 3 x 32 = 96 data bytes behind the 28-byte header. An object without
        // vertices still gets its list chunk, with count 0.
        c.Init(Strings_, 1, "", n * CM_VERTEX_SIZE, CM_LIST_HEADER_SIZE, CHUNK_VERTEX_LIST);
        CMPutU32(c.GetHeader() + CM_LIST_COUNT, n);
        CMPutU32(c.GetHeader() + CM_LIST_ELEMENT_SIZE, CM_VERTEX_SIZE);
        for (uint32_t i = 0; i < n; ++i) CMPutVertex(c.GetData() + i * CM_VERTEX_SIZE, Vertices_[i]);
        if (!c.WriteToFile(f)) return false;
    }
    {
        const uint32_t n = uint32_t(Indices_.size());
        CMHeaderClass c;
        c.Init(Strings_, 1, "", n * CM_INDEX_SIZE, CM_LIST_HEADER_SIZE, CHUNK_INDEX_LIST);
        // The element size field at 24 stays 0 here, unlike in the vertex list; the reader's
        // minimum header for index lists ends before it.
        CMPutU32(c.GetHeader() + CM_LIST_COUNT, n);
        for (uint32_t i = 0; i < n; ++i) CMPutU32(c.GetData() + i * CM_INDEX_SIZE, Indices_[i]);
        if (!c.WriteToFile(f)) return false;
    }
    for (const TMaterial& m : Materials) {
        CMHeaderClass begin;
        begin.Init(Strings_, 1, "", 0, CMMinHeaderSize(CHUNK_MATERIAL_BEGIN), CHUNK_MATERIAL_BEGIN);
        CMPutU32(begin.GetHeader() + CM_MAT_NAME, Strings_ ? Strings_->AddString(m.Name) : 0);
        // A map counts as present when its second name is not 0, so both slots are filled. Without
        // a map both stay 0. This needs the empty string to hold index 0, so that a real map name
        // cannot get it.
        if (!m.DiffuseMap.empty() && Strings_) {
            CMPutU32(begin.GetHeader() + CM_MAT_DIFFUSE_MAP, Strings_->AddString(m.DiffuseMap));
            CMPutU32(begin.GetHeader() + CM_MAT_DIFFUSE_MAP + 4, Strings_->AddString(m.DiffuseMap));
        }
        if (!begin.WriteToFile(f)) return false;
        // The material's own index list must stand between its begin and end chunks, since no
        // chunk holds another inside its data and position alone ties them together.
        const uint32_t n = uint32_t(m.Indices.size());
        CMHeaderClass list;
        list.Init(Strings_, 1, "", n * CM_INDEX_SIZE, CM_LIST_HEADER_SIZE, CHUNK_INDEX_LIST);
        CMPutU32(list.GetHeader() + CM_LIST_COUNT, n);
        for (uint32_t i = 0; i < n; ++i) CMPutU32(list.GetData() + i * CM_INDEX_SIZE, m.Indices[i]);
        if (!list.WriteToFile(f)) return false;
        CMHeaderClass end;
        end.Init(Strings_, 1, "", 0, CM_COMMON_HEADER_SIZE, CHUNK_MATERIAL_END);
        if (!end.WriteToFile(f)) return false;
    }
    CMHeaderClass c;
    c.Init(Strings_, 1, "", 0, CM_COMMON_HEADER_SIZE, CHUNK_OBJECT_END);
    return c.WriteToFile(f);
}

// --- CMSceneClass ------------------------------------------------------------------------------

CMSceneClass::~CMSceneClass()
{
    // The scene takes over the objects given to AddGeomObj and calls Free on each entry, so an
    // object must be added only once and not freed by the caller.
    for (CMGeomObjClass* obj : Objects_) obj->Free();
}

void CMSceneClass::AddGeomObj(CMGeomObjClass* obj)
{
    if (obj) Objects_.push_back(obj);
}

// Helpers and lights are wrapped in list markers, and each record has its own end chunk; an empty
// list writes nothing at all. Spheres stand alone, without list markers or end chunks.
bool CMSceneClass::WriteRecords(std::FILE* f)
{
    // A chunk without data of its own: list markers and record ends.
    auto marker = [&](uint32_t type) {
        CMHeaderClass c;
        c.Init(&Strings_, 1, "", 0, CM_COMMON_HEADER_SIZE, type);
        return c.WriteToFile(f);
    };
    // A position in a matrix of its own (rows 1 to 3 the identity).
    auto placed = [](const TD3DXVector3& p) {
        TD3DXMatrix m = IdentityMatrix;
        m._41 = p.x;
        m._42 = p.y;
        m._43 = p.z;
        return m;
    };
    auto putMatrix = [](uint8_t* h, const TD3DXMatrix& m) {
        // The same order CMGetMatrix reads: three rows of three floats, then the translation. The
        // fourth column is not stored.
        const float rows[12] = {m._11, m._12, m._13, m._21, m._22, m._23, m._31, m._32, m._33, m._41, m._42, m._43};
        for (int i = 0; i < 12; ++i) CMPutF32(h + i * 4, rows[i]);
    };
    if (!Helpers.empty()) {
        if (!marker(CHUNK_HELPER_LIST_BEGIN)) return false;
        for (const THelper& r : Helpers) {
            CMHeaderClass c;
            c.Init(&Strings_, 1, "", 0, CMMinHeaderSize(CHUNK_HELPER_BEGIN), CHUNK_HELPER_BEGIN);
            CMPutU32(c.GetHeader() + CM_HELPER_NAME, Strings_.AddString(r.Name));
            CMPutVector(c.GetHeader() + CM_HELPER_POSITION, r.Position);
            // The position is stored twice, once as a field at 28 and again as the matrix
            // translation at 40 + 36 = 76; both must be kept equal when this changes.
            putMatrix(c.GetHeader() + CM_HELPER_MATRIX, placed(r.Position));
            if (!c.WriteToFile(f) || !marker(CHUNK_HELPER_END)) return false;
        }
        if (!marker(CHUNK_HELPER_LIST_END)) return false;
    }
    if (!Lights.empty()) {
        if (!marker(CHUNK_LIGHT_LIST_BEGIN)) return false;
        for (const TLight& r : Lights) {
            CMHeaderClass c;
            c.Init(&Strings_, 1, "", 0, CMMinHeaderSize(CHUNK_LIGHT_BEGIN), CHUNK_LIGHT_BEGIN);
            CMPutU32(c.GetHeader() + CM_LIGHT_NAME, Strings_.AddString(r.Name));
            CMPutVector(c.GetHeader() + CM_LIGHT_POSITION, r.Position);
            CMPutColor(c.GetHeader() + CM_LIGHT_COLOR, r.Color);
            if (!c.WriteToFile(f) || !marker(CHUNK_LIGHT_END)) return false;
        }
        if (!marker(CHUNK_LIGHT_LIST_END)) return false;
    }
    for (const TSphere& r : Spheres) {
        CMHeaderClass c;
        c.Init(&Strings_, 1, "", 0, CMMinHeaderSize(CHUNK_BOUNDING_SPHERE), CHUNK_BOUNDING_SPHERE);
        CMPutU32(c.GetHeader() + CM_SPHERE_NAME, Strings_.AddString(r.Name));
        CMPutVector(c.GetHeader() + CM_SPHERE_CENTRE, r.Centre);
        CMPutF32(c.GetHeader() + CM_SPHERE_RADIUS, r.Radius);
        putMatrix(c.GetHeader() + CM_SPHERE_MATRIX, placed(r.Centre));
        if (!c.WriteToFile(f)) return false;
    }
    return true;
}

// Takes over f and closes it on success and on failure, so the caller must not use it afterwards.
bool CMSceneClass::WriteToHandle(std::FILE* f)
{
    bool ok = true;
    {
        CMHeaderClass c;
        // The scene header's own name comes first: the empty string is index 0.
        c.Init(&Strings_, 1, "", 0, CM_SCENE_HEADER_SIZE, CHUNK_SCENE);
        // On a new scene the empty string already holds 0, so a scene name such as "Hall" gets
        // index 1.
        CMPutU32(c.GetHeader() + CM_SCENE_NAME, Strings_.AddString(SceneName));
        CMPutColor(c.GetHeader() + CM_SCENE_COLOR, D3DColorToColor(SceneColor));
        ok = c.WriteToFile(f);
    }
    for (size_t i = 0; ok && i < Objects_.size(); ++i) ok = Objects_[i]->WriteToFile(f);
    ok = ok && WriteRecords(f);
    // Comes after the objects and records, whose writing has added their names by now.
    ok = ok && Strings_.WriteToFile(f);
    if (ok) {
        CMHeaderClass c;
        // The empty name resolves to index 0, so this chunk adds nothing to the table that has
        // just been written.
        c.Init(&Strings_, 1, "", 0, CM_COMMON_HEADER_SIZE, CHUNK_END_OF_FILE);
        ok = c.WriteToFile(f);
    }
    // The close is tested before ok so that it happens after a failed write too. The box is shown
    // only if all went well until then, which avoids a second report for one failure.
    if (f && !CloseHandle(f) && ok) {
        // The bytes stood in a buffer and never reached the file.
        CMErrorBox(WriteError);
        ok = false;
    }
    return ok;
}

bool CMSceneClass::SaveToFile(const std::string& fileName)
{
    FileName = fileName;
    // An existing file of another letter case is replaced, not joined by a second.
    const std::string target = fs::WritePath(fileName);
    std::error_code ec;
    const auto status = std::filesystem::status(target, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        // A device or a pipe cannot be replaced by a rename: write into it.
        std::FILE* f = std::fopen(target.c_str(), "wb");
        if (!f) {
            CMErrorBox("CMSceneClass.SaveToFile: cannot create file " + fileName);
            return false;
        }
        std::setvbuf(f, nullptr, _IONBF, 0);
        return WriteToHandle(f);
    }
    // The temporary file lies beside the target, so the rename stays within one file system and
    // replaces the old file in a single step. With process 4321 and counter 0 the name ends in
    // ".tmp4321_0".
    const std::string temp =
        target + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(TempCounter.fetch_add(1));
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        CMErrorBox("CMSceneClass.SaveToFile: cannot create file " + fileName);
        return false;
    }
    // Unbuffered: a failed write shows at the chunk that failed.
    std::setvbuf(f, nullptr, _IONBF, 0);
    bool ok = WriteToHandle(f);
    // WriteToHandle has flushed, synced and closed the file by now, so the rename puts only a
    // completely written file in the target's place.
    if (ok) {
        std::filesystem::rename(temp, target, ec);
        if (ec) {
            CMErrorBox("CMSceneClass.SaveToFile: cannot replace " + fileName);
            ok = false;
        }
    }
    // Covers a failed write and a failed rename alike; an error from the removal itself is
    // ignored.
    if (!ok) std::filesystem::remove(temp, ec);
    return ok;
}
