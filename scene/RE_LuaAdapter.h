#pragma once
// The few questions model-building code asks about a model of the game's mesh
// table and about the game settings:
// - the model's CM file name and folder ("name" and "path" of its record);
// - the extra sub-objects the scripts list for it (mesh[<model>].adsubobjects);
// - whether bounding spheres are shown (the setting "showBSpheres").
// It keeps the selected model, so a run of questions about one model looks
// it up once. One instance, LuaAdapter, lives for the whole run.
//
// Calling order: SelectMesh(model); GetMeshPath, GetMeshName; BeginSubObjects;
// NextSubObject until it answers false.
#include <cstdint>
#include <string>

class LuaAdapterClass {
public:
    // Looks the record up when name differs from the selected name (exactly)
    // or the selected record is gone; a model the table does not know is the
    // table's fatal error.
    void SelectMesh(const std::string& name);
    // The selected record's "name" / "path"; the name argument is not read.
    // Without a selected record a fatal report and an empty text.
    void GetMeshName(const std::string& name, std::string& text);
    void GetMeshPath(const std::string& name, std::string& text);
    // index := 1.
    void BeginSubObjects(int32_t& index);
    // The sub-object at index (1-based) of the selected model's list, and
    // index + 1; false when there is no list or index is past its end.
    bool NextSubObject(int32_t& index, std::string& name);
    // The setting "showBSpheres" is exactly "1".
    bool IsShowBSpheres();

    const std::string& SelectedName() const { return SelectedName_; }

private:
    void GetRecordText(const char* method, const char* key, std::string& text);

    std::string SelectedName_;
    uint32_t SelectedRecord_ = 0;  // handle of the record
};

// The one adapter, made when the modules initialise.
extern LuaAdapterClass LuaAdapter;
