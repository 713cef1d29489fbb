/*
 * Keeps two separate sets of counts. The player's statistics are integer nodes found by name and
 * raised by one, plus a list that gains an entry for each new destroyed-enemy name. The engine's
 * counters take Inc and Dec, pass each change to two timers and keep a running sum and maximum.
 * Ticks close the timers' windows, and Summarize weighs the closed windows and the average into an
 * estimate, which the root adds into one total. Child names made during creation are repeated as
 * strings in the look-ups, so both must change together.
 */
#include "game/ge_stat.h"

#include "game/ge_param.h"
#include "platform/rtl.h"

YORV_REGISTER_GAME_CLASS(TGameStatistics)
YORV_REGISTER_GAME_CLASS(TGameStastisticEnemyCounter)

// --- The player's counters ---------------------------------------------------------------

void TGameStastisticEnemyCounter::MakeChildren()
{
    NewGameNode<TGameObjectStringParam>("name", this);
    NewGameNode<TGameObjectIntParam>("counter", this);
}

void TGameStastisticEnemyCounter::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    // CreateEmpty makes the same children, so look-ups of "name" and "counter" work whichever way
    // the node was created.
    MakeChildren();
}

void TGameStastisticEnemyCounter::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

void TGameStatistics::MakeChildren()
{
    for (const char* name :
         {"primaryShotCounter", "secondaryShotCounter", "primaryDamageCounter", "secondaryDamageCounter",
          "primaryDamageEnemyCounter", "primaryDamageFriendCounter", "secondaryDamageEnemyCounter",
          "secondaryDamageFriendCounter", "shotCounter", "damageEnemyCounter", "damageFriendCounter",
          "destroyedEnemyCounter"})
        NewGameNode<TGameObjectIntParam>(name, this);
    NewGameNode<TBaseGameObjectList>("destroyedEnemyes", this);
}

void TGameStatistics::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TGameStatistics::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

TGameObjectIntParam* TGameStatistics::Counter(const std::string& name)
{
    return CachedCast<TGameObjectIntParam>(Find(name));
}

void TGameStatistics::Increase(const char* name)
{
    // A name that MakeChildren did not create is skipped silently, so a misspelt counter simply
    // never moves.
    if (TGameObjectIntParam* c = Counter(name)) c->SetValue(c->GetValue() + 1);
}

void TGameStatistics::IncDamageEnemy() { Increase("damageEnemyCounter"); }
void TGameStatistics::IncDamageFriend() { Increase("damageFriendCounter"); }
void TGameStatistics::IncDestroyedEnemy() { Increase("destroyedEnemyCounter"); }
void TGameStatistics::IncShot() { Increase("shotCounter"); }

void TGameStatistics::CountDestroyedEnemy(const std::string& name)
{
    TBaseGameObject* list = Get("destroyedEnemyes");
    if (!list) return;
    // The loop runs on after a match, so with two entries of the same name the later one is
    // raised.
    TGameObjectIntParam* last = nullptr;
    int32_t it;
    list->FirstChild(it);
    TBaseGameObject* child;
    while (list->NextChild(it, child)) {
        TBaseGameObject* n = child->Find("name");
        auto* c = CachedCast<TGameObjectIntParam>(child->Find("counter"));
        if (n && c && n->stringValue() == name) last = c;
    }
    if (last) {
        last->SetValue(last->GetValue() + 1);
        return;
    }
    // The enemy's name goes into the "name" child, not the node's own name. The look-ups below are
    // unchecked and rely on MakeChildren having filled the new entry.
    auto* entry = NewGameNode<TGameStastisticEnemyCounter>("c_", list);
    entry->AppendHexToName();
    entry->Find("name")->stringUpdate(name);
    CachedCast<TGameObjectIntParam>(entry->Find("counter"))->SetValue(1);
}

// --- The engine's counters ---------------------------------------------------------------

void TStatisticsTimer::Tick(float dt)
{
    Elapsed_ += dt;
    if (Elapsed_ < Window_) return;
    // At most one window closes per tick and the overshoot is dropped: with a 1000 ms window and
    // 400 ms ticks, it closes at 1200 and restarts from 0.
    LastChanges_ = Changes_;
    ChangesSum_ += Changes_;
    ++Windows_;
    Changes_ = 0;
    Elapsed_ = 0;
}

void TStatisticCounter::Create(const std::string& name, TBaseGameObject* parent)
{
    TLoggedObject::Create(name, parent);
    TBaseGameObject* timers = NewGameNode<TBaseGameObjectList>("timers", this);
    // The length must be set before the first tick: at the default of 0, every tick would close a
    // window.
    NewGameNode<TStatisticsTimer>("changes1s", timers)->SetWindow(1000.0f);
    NewGameNode<TStatisticsTimer>("changes10s", timers)->SetWindow(10000.0f);
}

TStatisticsTimer* TStatisticCounter::Timer(const std::string& name)
{
    TBaseGameObject* timers = Find("timers");
    return timers ? CachedCast<TStatisticsTimer>(timers->Find(name)) : nullptr;
}

TStatisticsTimer* TStatisticCounter::WindowTimer(size_t which)
{
    static constexpr const char* names[2] = {"changes1s", "changes10s"};
    return LinkedChildOf(LinkedChild(TimersLink_, "timers"), WindowLinks_[which], names[which]);
}

void TStatisticCounter::Change(int32_t value)
{
    Value_ = value;
    for (size_t which : {0u, 1u})
        if (TStatisticsTimer* t = WindowTimer(which)) t->CountChange();
    ++Changes_;
    // Adds the value reached, so the average is per change, not per unit of time: Inc, Inc, Dec
    // gives 1 + 2 + 1 = 4 over 3 changes, rounded to 1.
    Sum_ += static_cast<float>(Value_);
    if (Value_ > Max_) Max_ = Value_;
}

void TStatisticCounter::Inc()
{
    ++Increments_;
    Change(Value_ + 1);
}

void TStatisticCounter::Dec()
{
    ++Decrements_;
    Change(Value_ - 1);
}

void TStatisticCounter::Tick(float dt)
{
    for (const char* name : {"changes1s", "changes10s"})
        if (TStatisticsTimer* t = Timer(name)) t->Tick(dt);
    // Runs after the timers, so a window closed in this tick already counts in the estimate.
    Summarize();
}

void TStatisticCounter::Summarize()
{
    // Counters that never changed, and timers that never closed a window,
    // would divide by zero: the summary would be NaN.
    Average_ = Changes_ > 0 ? static_cast<int32_t>(rtl::Round(static_cast<double>(Sum_) / Changes_)) : 0;
    TStatisticsTimer* t = Timer("changes1s");
    const float rate = t && t->Windows() > 0 ? static_cast<float>(t->ChangesSum()) / static_cast<float>(t->Windows()) : 0.0f;
    // An object counted in and out makes two changes, hence the half. With 12 changes in 3
    // windows, average 2 and weights 150 and 700: 4 / 2 x 150 + 2 x 700 = 1700.
    Estimate_ = rate / 2.0f * RateWeight_ + static_cast<float>(Average_) * AverageWeight_;
}

void TStatictics::Create(const std::string& name, TBaseGameObject* parent)
{
    TLoggedObject::Create(name, parent);
    TBaseGameObject* counters = NewGameNode<TBaseGameObjectList>("counters", this);
    struct TRow {
        const char* Name;
        float PerRate;
        float PerAverage;
    };
    static const TRow rows[] = {
        {"gameAiCounter", 150.0f, 700.0f},   {"gameSpaceObjCounter", 0.0f, 100.0f},
        {"gameBulletCounter", 100.0f, 0.0f}, {"gameRocketCounter", 1000.0f, 500.0f},
        {"gameTaskCounter", 5.0f, 0.0f},
    };
    for (const TRow& r : rows) NewGameNode<TStatisticCounter>(r.Name, counters)->SetWeights(r.PerRate, r.PerAverage);
}

TStatisticCounter* TStatictics::Counter(const std::string& name)
{
    TBaseGameObject* counters = Find("counters");
    return counters ? CachedCast<TStatisticCounter>(counters->Find(name)) : nullptr;
}

TStatisticCounter* TStatictics::Counter(TFixedCounter which)
{
    // Must keep the order of TFixedCounter, whose values index both this array and the links.
    static constexpr const char* names[FixedCounterCount] = {"gameAiCounter", "gameSpaceObjCounter", "gameBulletCounter",
                                                             "gameRocketCounter", "gameTaskCounter"};
    return LinkedChildOf(LinkedChild(CountersLink_, "counters"), FixedLinks_[which], names[which]);
}

void TStatictics::Summarize()
{
    Total_ = 0;
    TBaseGameObject* counters = Find("counters");
    if (!counters) return;
    int32_t it;
    counters->FirstChild(it);
    TBaseGameObject* child;
    while (counters->NextChild(it, child)) {
        if (auto* c = CachedCast<TStatisticCounter>(child)) {
            // Refreshes the estimate first, as changes may have come in since the counter's last
            // tick.
            c->Summarize();
            Total_ += c->Estimate();
        }
    }
}

// C++ fixes no initialisation order between source files, so another file's global initialiser may
// still find nullptr here.
TStatictics* Statistics = NewGameNode<TStatictics>("statistics", nullptr);
