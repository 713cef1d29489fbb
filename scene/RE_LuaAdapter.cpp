/*
 * Answers questions about one selected mesh record and about the game settings. SelectMesh stores
 * the record's handle with its name, and the text getters resolve that handle anew at each call,
 * so a record deleted in between is noticed. The sub-object list is read from Lua by the selected
 * name instead, one entry per call.
 */
#include "scene/RE_LuaAdapter.h"

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "render/RE_MeshTable.h"

LuaAdapterClass LuaAdapter;

void LuaAdapterClass::SelectMesh(const std::string& name)
{
    // A record the scripts deleted since would otherwise stay selected as
    // nothing, and every question after would fail.
    if (name == SelectedName_ && FindObjectByHandle(SelectedRecord_)) return;
    // Leaving here keeps the former selection, since name and handle are stored together further
    // down.
    if (!GameMeshTable) {
        ReportError("LuaAdapterClass.SelectMesh: no mesh table for " + name, "mhl");
        return;
    }
    TEngineObject* record = GameMeshTable->GetMesh(name);
    SelectedRecord_ = record ? record->Handle() : 0;
    SelectedName_ = name;
}

void LuaAdapterClass::GetRecordText(const char* method, const char* key, std::string& text)
{
    text.clear();
    TEngineObject* record = FindObjectByHandle(SelectedRecord_);
    // Before any SelectMesh there is no record to read.
    if (!record || !GameMeshTable) {
        ReportError(std::string("LuaAdapterClass.") + method + ": no mesh selected", "mhl");
        return;
    }
    text = MeshChildText(record, key);
}

void LuaAdapterClass::GetMeshName(const std::string& name, std::string& text)
{
    GetRecordText("GetMeshName", "name", text);
}

void LuaAdapterClass::GetMeshPath(const std::string& name, std::string& text)
{
    GetRecordText("GetMeshPath", "path", text);
}

void LuaAdapterClass::BeginSubObjects(int32_t& index)
{
    index = 1;
}

bool LuaAdapterClass::NextSubObject(int32_t& index, std::string& name)
{
    // The length is asked again on each call, so the list may change in between. With two entries
    // the index runs 1, 2, and the call with 3 answers false.
    const std::string list = MeshSubObjectsExpr(SelectedName_);
    const std::string lengthExpr = "length(" + list + ")";
    const std::string count = LuaEvalStr(lengthExpr);
    if (count.empty()) return false;
    const int32_t n = ads2i(count, lengthExpr);
    if (n < index) return false;
    name = LuaEvalStr(list + "[" + IntToStr32(index) + "]");
    ++index;
    return true;
}

bool LuaAdapterClass::IsShowBSpheres()
{
    return GameMeshTable && GameMeshTable->SettingIs("showBSpheres", "1");
}
