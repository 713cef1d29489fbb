#pragma once
// The game object tree of ObjectsKit with a ship "s" and a root control for
// the HUD widgets under test, grown by hand.
#include <string>

#include "game/ObjectsKit.h"
#include "interface/IE_LabelNode.h"
#include "support/TestSupport.h"
#include "NodeAdd.h"

namespace gauges_test {

class TGaugesTest : public objtest::ObjectsKit {
protected:
    void SetUp() override
    {
        ObjectsKit::SetUp();
        ShipObj = Ship("s");
        Root = new TMegaButton();
        Root->Name = "root";
    }
    void TearDown() override
    {
        Root->Free();
        EODestroyManager().Process();
        ObjectsKit::TearDown();
    }
    // A node of class T named name, appended to parent's children.
    template <class T>
    T* Add(TSimpleNode* parent, const std::string& name)
    {
        return ui_test::AddNode<T>(parent, name);
    }
    template <class T>
    T* Add(const std::string& name)
    {
        return Add<T>(Root, name);
    }
    // The object's handle as the scripts pass it.
    static std::string Handle(TEngineObject* o) { return std::to_string(static_cast<int32_t>(o->Handle())); }

    TGameObject* ShipObj = nullptr;
    TMegaButton* Root = nullptr;
};

}  // namespace gauges_test
