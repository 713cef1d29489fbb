// A shot on a shielded ship flashes the shield: the flash is the effect
// template the ship's shield names, spawned under the ship with the shot.
#include <filesystem>

#include "GunsKit.h"
#include "render/CMTestKit.h"
#include "render/RE_CMTree.h"
#include "scene/RE_Shield.h"
#include "support/TestSupport.h"

namespace {

// A template whose copies record what they were spawned with.
class TFlashRecorder : public TBaseRenderUnit {
    YORV_BRU_CLASS(TFlashRecorder)
public:
    // Only records the two fields. A missing description is recorded as null in both lists, so
    // entries with the same index belong to the same spawn.
    void SetFromDescStruct(const FXDescrStruct* d) override
    {
        Ships().push_back(d ? d->ShieldBRU : nullptr);
        Spawners().push_back(d ? d->ShieldBRUSpawner : nullptr);
    }
    // Shared by all instances, since the test holds the template and not the copy that is spawned
    // from it. It outlives a test, so it has to be cleared first.
    static std::vector<TBaseRenderUnit*>& Ships()
    {
        static std::vector<TBaseRenderUnit*> v;
        return v;
    }
    static std::vector<TBaseRenderUnit*>& Spawners()
    {
        static std::vector<TBaseRenderUnit*> v;
        return v;
    }

protected:
    ~TFlashRecorder() override = default;
};

class ShotShieldFlash : public guntest::GunsKit {
protected:
    // The template leaves the shared list before it is freed, so the list never holds a dead
    // pointer. The model trees go last, after the kit has taken down the ship whose shield was set
    // from one.
    void TearDown() override
    {
        auto& list = FXTemplateList();
        list.erase(std::remove(list.begin(), list.end(), Flash), list.end());
        if (Flash && Flash->DiscardBRU()) Flash->Free();
        guntest::GunsKit::TearDown();
        CMTreeManager().Clear();
    }
    TBaseRenderUnit* Flash = nullptr;
};

TEST_F(ShotShieldFlash, AHitOnTheShieldSpawnsTheShieldsTemplate)
{
    TFlashRecorder::Ships().clear();
    TFlashRecorder::Spawners().clear();
    // Kept in the fixture and not in a local, so TearDown removes the template even when an ASSERT
    // leaves the test early.
    Flash = TFlashRecorder::Class().Init(nullptr);
    Flash->SetName("flash");
    FXTemplateList().push_back(Flash);
    const std::string dir = yorv_test::MakeTempDir();
    yorv_test::WriteText(dir + "/shell.cm", cmkit::BoxModelBytes(-1, -1, -1, 1, 1, 1, "shield", cmkit::MatrixWords()));
    TBaseRenderUnit* body = Target->GetBRU();
    ASSERT_NE(body, nullptr);
    TEngineObject* object = nullptr;
    body->GetGameOps()->GetEllipsoidShield(object);
    void* p = nullptr;
    ASSERT_TRUE(object && object->QueryInterface(IID_IEllipsoidShield, &p));
    // The name given here has to match the template's name set above, as that is how the shield
    // finds its flash.
    static_cast<IEllipsoidShield*>(p)->SetFromCM(CMTreeManager().GetCMTree(dir + "/shell.cm"), "flash");

    static_cast<TGameObjectParam*>(GunItem->Find("reloading"))->Cur()->SetValue(2);
    Pull(GunItem, Target);
    Release(GunItem);
    Tick();
    TGameObjectBullet* bullet = FlyingBullet();
    ASSERT_NE(bullet, nullptr);
    Hit(bullet, Target);
    ASSERT_EQ(TFlashRecorder::Ships().size(), 1u) << roottest::ReportsText();
    EXPECT_EQ(TFlashRecorder::Ships()[0], body);
    EXPECT_NE(TFlashRecorder::Spawners()[0], nullptr);
    std::filesystem::remove_all(dir);
}

}  // namespace
