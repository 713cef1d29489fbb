#pragma once
// - TObjectNode: a node bound to an engine object; the object's end
//   releases the node.
// - TTransformNode: an angle with a constant rotation and a scale.
#include <cstdint>
#include <string>

#include "interface/IE_RectNode.h"

class TObjectNode : public TFlashNode {
public:
    TObjectNode() = default;
    const char* ClassName() const override { return "TObjectNode"; }

    void Assign(TSimpleNode* target) override;
    bool SetProperty(const std::string& key, const std::string& value) override;
    bool GetProperty(const std::string& key, std::string& value) override;
    // Freed (1) or deleted (3) from the bound object: the node is released
    // and renamed "deleted_" + its released name.
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;

    // Linked both ways; nullptr unbinds.
    void BindObject(TEngineObject* object);
    // The child of that name of the game-object list "obj"; empty unbinds.
    void BindByName(const std::string& name);
    TEngineObject* BoundObject() const { return Bound_; }

private:
    void SetObjPointer(const std::string& value);

    TEngineObject* Bound_ = nullptr;  // not owned; cleared by its end message
};

class TTransformNode : public TObjectNode {
public:
    TTransformNode() = default;
    const char* ClassName() const override { return "TTransformNode"; }

    void Assign(TSimpleNode* target) override;
    bool SetProperty(const std::string& key, const std::string& value) override;
    bool GetProperty(const std::string& key, std::string& value) override;
    // The flash tick, then the rotation while ticked.
    void NodeTick(int32_t dt) override;

    void SetAngle(float a);
    void SetScale(float s);

    float Angle = 3.14159265358979f;  // radians; pi draws the node unrotated
    float Rotation = 0;               // radians per second
    float Scale = 0;                  // stored and copied; nothing draws by it yet
};
