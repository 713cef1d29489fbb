#pragma once
// The ray weapons of a unit:
// - RayOpsClass: the unit's named ray groups, in creation order (a
//   component of its game operations, made on the first IGameRaysInit);
// - RayGroupClass: one group, the ray cannons built from the model's
//   "mesh:" strings; a freed ray leaves its group;
// - the game logic switches a whole group on or off by name.
#include <string>
#include <vector>

#include "render/RE_BaseRenderUnit.h"

class IGameRaysInit {
public:
    // A group of that name (letter case aside) must not exist yet.
    virtual void AddRay(const std::string& group, TBaseRenderUnit* ray) = 0;
    virtual void AddGroup(const std::string& group) = 0;

protected:
    virtual ~IGameRaysInit() = default;
};

class IGameRaysController {
public:
    // Shows or hides every ray of the group (each with its parts); an
    // unknown group is fatal.
    virtual void EnableRay(const std::string& group, bool on) = 0;

protected:
    virtual ~IGameRaysController() = default;
};

class RayGroupClass;

class RayOpsClass : public TEngineObject, public IGameRaysInit, public IGameRaysController {
public:
    // Goes when owner (the game operations) goes.
    explicit RayOpsClass(TEngineObject* owner);
    const char* ClassName() const override { return "RayOpsClass"; }
    // Code 1 from the owner releases the operations; from a group, drops it.
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    // The groups hear of it and release themselves.
    void Free() override;

    void AddRay(const std::string& group, TBaseRenderUnit* ray) override;
    void AddGroup(const std::string& group) override;
    void EnableRay(const std::string& group, bool on) override;

    // The group of that name, letter case aside; nullptr when none.
    RayGroupClass* GetGroup(const std::string& name) const;
    const std::vector<RayGroupClass*>& GetGroups() const { return Groups_; }

protected:
    ~RayOpsClass() override = default;

private:
    TEngineObject* Owner_;
    std::vector<RayGroupClass*> Groups_;
};

class RayGroupClass : public TEngineObject {
public:
    RayGroupClass(RayOpsClass* ops, const std::string& name);
    const char* ClassName() const override { return "RayGroupClass"; }
    // Code 1 from its operations releases the group; from a ray, drops it.
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void Free() override;

    void Add(TBaseRenderUnit* ray);
    const std::string& GetName() const { return Name_; }
    const std::vector<TBaseRenderUnit*>& GetRays() const { return Rays_; }

protected:
    ~RayGroupClass() override = default;

private:
    TEngineObject* Ops_;
    std::string Name_;
    std::vector<TBaseRenderUnit*> Rays_;  // each linked: a freed one tells us
};

