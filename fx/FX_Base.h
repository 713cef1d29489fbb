#pragma once
// The effect-unit manager. Its pools of pooled effect units
// ("BRUMan.particles", "BRUMan.jets") come with the effect classes.
class BRUManClass {
public:
    BRUManClass() = default;
    BRUManClass(const BRUManClass&) = delete;
    BRUManClass& operator=(const BRUManClass&) = delete;
};

extern BRUManClass* BRUManager;
