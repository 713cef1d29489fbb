/*
 * Keeps an AI ship's anchor and radius as child nodes of a list and answers from them which enemy
 * to attack or which patrol point to fly to next. setMainAnchor has to run first, since both
 * searches measure from the anchor's body and return nullptr without it. The searches walk the
 * root lists "targetedObjects" and "obj" afresh on each call; they do not read the memory nodes
 * that updateObj adds. An attitude below 50 counts as hostile.
 */
#include "game/ai_anchors.h"

#include "core/Errors.h"
#include "core/misc.h"
#include "game/ge_env.h"
#include "game/ge_param.h"

YORV_REGISTER_GAME_CLASS(TGameAiAnchor)
YORV_REGISTER_GAME_CLASS(TGameAiAnchorList)
YORV_REGISTER_GAME_CLASS(TGameAiEnemies)
YORV_REGISTER_GAME_CLASS(TGameAiPatrols)

namespace {

// A scene object of that scene class with a body, else nullptr.
TBaseGameSceneObject* BodiedOfClass(TBaseGameObject* node, int32_t soClass)
{
    auto* obj = CachedCast<TBaseGameSceneObject>(node);
    if (!obj || obj->IsDeleted() || !obj->GetBRU() || obj->SOClass() != soClass) return nullptr;
    return obj;
}

}  // namespace

int32_t AnchorNumber(const std::string& name, const std::string& context)
{
    // For "patrol12" the first six characters are dropped and ads2i gets "12"; the prefix itself
    // is not checked. A name of six characters or fewer passes an empty string, as substr(6) would
    // throw on one shorter than six.
    return ads2i(name.size() > 6 ? name.substr(6) : std::string(), context);
}

int32_t LiveAttackers(TBaseGameObject* obj)
{
    auto* list = obj ? CachedCast<TSmartList>(obj->Find("targeted")) : nullptr;
    if (!list) return 0;
    int32_t n = 0;
    int32_t it;
    list->FirstChild(it);
    TEngineObject* attacker = nullptr;
    // A link whose attacker has died stays in the list empty: counted, it
    // would keep every other ship off this one for good.
    while (list->NextObject(it, attacker)) {
        auto* node = CachedCast<TBaseGameObject>(attacker);
        if (!node || node->IsDeleted()) continue;
        // Destroyed and deleted are separate states, so both are tested; a node that is no
        // TGameObject counts unless it is deleted.
        if (auto* ship = CachedCast<TGameObject>(node); ship && ship->IsDestroyed()) continue;
        ++n;
    }
    return n;
}

// --- TGameAiAnchor -------------------------------------------------------------------------

void TGameAiAnchor::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectMemoryNode::Create(name, parent);
    NewGameNode<TGameObjectIntParam>("number", this);
}

void TGameAiAnchor::CreateEmpty()
{
    // Both ways of creation have to add "number": TGameAiPatrols::updateObj looks it up by name
    // and stores no number when it is absent.
    TGameObjectMemoryNode::CreateEmpty();
    NewGameNode<TGameObjectIntParam>("number", this);
}

// --- TGameAiAnchorList ---------------------------------------------------------------------

void TGameAiAnchorList::MakeChildren()
{
    NewGameNode<TGameObjectFreeLink>("mainAnchor", this);
    NewGameNode<TGameObjectSubParam>("maxRange", this);
}

void TGameAiAnchorList::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectMemory::Create(name, parent);
    MakeChildren();
}

void TGameAiAnchorList::CreateEmpty()
{
    TGameObjectMemory::CreateEmpty();
    MakeChildren();
}

TBaseGameObject* TGameAiAnchorList::getOwner() const
{
    return Parent_ ? Parent_->Parent() : nullptr;
}

void TGameAiAnchorList::setMainAnchor(TEngineObject* anchor, float range)
{
    if (TGameObjectSubParam* max = MaxRange()) max->SetValue(range);
    if (TGameObjectFreeLink* main = MainAnchor()) main->SetValue(anchor);
}

void TGameAiAnchorList::updateObj(TBaseGameObject*, float)
{
    ReportNotOverridden("TGameAiAnchorList.updateObj");
}

TBaseGameObject* TGameAiAnchorList::getNextAnchor(TBaseGameObject*)
{
    // TGameAiEnemies does not override this, so the call on an enemy list ends here with the
    // report and nullptr.
    ReportNotOverridden("TGameAiAnchorList.getNextAnchor");
    return nullptr;
}

TGameObjectFreeLink* TGameAiAnchorList::MainAnchor() const
{
    return CachedCast<TGameObjectFreeLink>(const_cast<TGameAiAnchorList*>(this)->Find("mainAnchor"));
}

TGameObjectSubParam* TGameAiAnchorList::MaxRange() const
{
    return CachedCast<TGameObjectSubParam>(const_cast<TGameAiAnchorList*>(this)->Find("maxRange"));
}

TBaseGameSceneObject* TGameAiAnchorList::AnchorObject() const
{
    TGameObjectFreeLink* main = MainAnchor();
    return main ? CachedCast<TBaseGameSceneObject>(main->GetValue()) : nullptr;
}

// --- TGameAiEnemies ------------------------------------------------------------------------

TGameObject* TGameAiEnemies::getBestEnemy()
{
    TBaseGameSceneObject* anchor = AnchorObject();
    // Ranges are measured from the anchor's body: without one there is
    // nothing to measure from.
    TBaseRenderUnit* anchorBody = anchor ? anchor->GetBRU() : nullptr;
    TBaseGameObject* targeted = GetRootList("targetedObjects");
    if (!anchorBody || !targeted || !targeted->Children()) return nullptr;
    TBaseGameObject* owner = getOwner();
    const float maxRange = MaxRange() ? MaxRange()->GetValue() : 0.0f;
    TGameObject* best = nullptr;
    int32_t fewest = 99999;
    // The pass only reads: the anchor's place and the owner's attitudes hold.
    THexReach reach(anchorBody, maxRange, THexReach::TKind::Centres);
    TAttitudesFrom attitudes(owner);
    for (TBaseGameObject* entry : *targeted->Children()) {
        // The list holds entries whose parent is the candidate, not the candidates themselves.
        auto* obj = CachedCast<TGameObject>(entry ? entry->Parent() : nullptr);
        if (!obj || obj == owner || obj->IsDeleted()) continue;
        // Once an enemy nobody attacks is found no later one can win: all the
        // tests below only read, but for an attitude whose look-up could fail
        // and end the program.
        if (fewest == 0 && attitudes.Known(obj)) continue;
        TBaseRenderUnit* body = obj->GetBRU();
        if (!body || obj->SOClass() != 2) continue;
        if (TGameObjectInvisibilityParam* inv = obj->Invisible(); inv && inv->getValue() == 1) continue;
        if (reach.Beyond(body)) continue;
        if (attitudes.To(obj) >= 50) continue;
        // Reached with fewest at 0 only by an object whose attitude was not yet known: the look-up
        // above has been made, and no count can be lower.
        if (fewest == 0) continue;
        const int32_t n = LiveAttackers(obj);
        // Strictly fewer, so the earlier entry wins a tie: with 2, 1 and 1 attackers in list order
        // the second ship is kept.
        if (n < fewest) {
            fewest = n;
            best = obj;
        }
    }
    return best;
}

void TGameAiEnemies::updateObj(TBaseGameObject* obj, float range)
{
    auto* scene = CachedCast<TBaseGameSceneObject>(obj);
    if (!scene || scene->SOClass() != 13) return;
    if (FractionAttitude(getOwner(), obj) >= 50) return;
    auto* node = NewGameNode<TGameObjectMemoryNode>(obj->Name(), this);
    node->Obj()->SetValue(obj);
    node->Range()->SetValue(range);
}

// --- TGameAiPatrols ------------------------------------------------------------------------

TBaseGameObject* TGameAiPatrols::getNextAnchor(TBaseGameObject* current)
{
    TBaseGameSceneObject* anchor = AnchorObject();
    TBaseRenderUnit* anchorBody = anchor ? anchor->GetBRU() : nullptr;
    TBaseGameObject* objects = GetRootList("obj");
    if (!anchorBody || !objects || !objects->Children()) return nullptr;
    // Without a current point the search starts from 0, so the lowest number above 0 is found.
    const int32_t currentNumber =
        current ? AnchorNumber(current->Name(), "TGameAiPatrols.getNextAnchor error: " + current->GetDebugPath()) : 0;
    TBaseGameObject* owner = getOwner();
    const float maxRange = MaxRange() ? MaxRange()->GetValue() : 0.0f;
    TBaseGameObject* kept = nullptr;
    int32_t smallest = 999999999;
    THexReach reach(anchorBody, maxRange, THexReach::TKind::Centres);
    for (size_t i = 0; i < objects->Children()->size(); ++i) {
        TBaseGameSceneObject* obj = BodiedOfClass((*objects->Children())[i], 13);
        if (!obj || obj == owner) continue;
        if (reach.Beyond(obj->GetBRU())) continue;
        // Each object that gets this far has its number read, whatever its name begins with, so it
        // must carry a readable one from the seventh character on.
        const int32_t n = AnchorNumber(obj->Name(), "TGameAiPatrols.getNextAnchor error");
        // Looks for the smallest number above the current one: after patrol3, with patrol5,
        // patrol1 and patrol4 in range, 5 is kept, 1 fails and 4 replaces 5. After the highest
        // number the result is nullptr; there is no wrap-around to the first point.
        if (n > currentNumber && n < smallest) {
            smallest = n;
            kept = obj;
        }
    }
    return kept;
}

void TGameAiPatrols::updateObj(TBaseGameObject* obj, float range)
{
    auto* scene = CachedCast<TBaseGameSceneObject>(obj);
    if (!scene || scene->SOClass() != 13 || obj->Name().find("patrol") == std::string::npos) return;
    // The number is parsed before the node is made, so a bad name stops here with nothing added.
    // "patrol7" stores 7 in "number".
    const int32_t number = AnchorNumber(obj->Name(), "TGameAiPatrols.updateObj error: " + GetDebugPath());
    auto* node = NewGameNode<TGameAiAnchor>(obj->Name(), this);
    node->Obj()->SetValue(obj);
    node->Range()->SetValue(range);
    if (auto* n = CachedCast<TGameObjectIntParam>(node->Find("number"))) n->SetValue(number);
}
