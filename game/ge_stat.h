#pragma once
// Statistics.
//
// - TGameStatistics: the player's combat counters ("statistics" of the
//   player), ordinary tree values that scripts, the HUD and saves read;
// - TStatictics: the engine's object counters (AI models, space objects,
//   bullets, rockets, tasks), a tree of its own outside "_G", summed up once
//   at shut-down.
#include <cstdint>
#include <string>

#include "game/ge_BGU.h"

class TGameObjectIntParam;

// One destroyed-enemy name and how many of it were destroyed.
class TGameStastisticEnemyCounter : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameStastisticEnemyCounter)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

protected:
    ~TGameStastisticEnemyCounter() override = default;

private:
    void MakeChildren();
};

class TGameStatistics : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameStatistics)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // The last counter of "destroyedEnemyes" with that name (case-sensitive)
    // counts one more; without one, a new counter "c_<handle>" starts at 1.
    void CountDestroyedEnemy(const std::string& name);
    // One more in "damageEnemyCounter", "damageFriendCounter",
    // "destroyedEnemyCounter", "shotCounter"; change handlers fire.
    void IncDamageEnemy();
    void IncDamageFriend();
    void IncDestroyedEnemy();
    void IncShot();
    // The integer child of that name, or nullptr.
    TGameObjectIntParam* Counter(const std::string& name);

protected:
    ~TGameStatistics() override = default;

private:
    void MakeChildren();
    void Increase(const char* name);
};

// The list class of the engine's counters: adds the summary hook.
class TLoggedObject : public TBaseGameObjectList {
    YORV_GAME_CLASS(TLoggedObject)
public:
    virtual void Summarize() {}

protected:
    ~TLoggedObject() override = default;
};

// Changes counted in windows of a fixed length.
class TStatisticsTimer : public TLoggedObject {
    YORV_GAME_CLASS(TStatisticsTimer)
public:
    void SetWindow(float ms) { Window_ = ms; }
    // Adds one change to the current window.
    void CountChange() { ++Changes_; }
    // dt in ms; a window that is full is closed.
    void Tick(float dt) override;

    int32_t Changes() const { return Changes_; }
    float Elapsed() const { return Elapsed_; }
    float Window() const { return Window_; }
    int32_t LastWindowChanges() const { return LastChanges_; }
    int32_t ChangesSum() const { return ChangesSum_; }
    int32_t Windows() const { return Windows_; }

protected:
    ~TStatisticsTimer() override = default;

private:
    int32_t Changes_ = 0;
    float Elapsed_ = 0;
    float Window_ = 0;
    int32_t LastChanges_ = 0;
    int32_t ChangesSum_ = 0;
    int32_t Windows_ = 0;
};

// One counted kind of object, with the child list "timers" ("changes1s",
// "changes10s").
class TStatisticCounter : public TLoggedObject {
    YORV_GAME_CLASS(TStatisticCounter)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void SetWeights(float perRate, float perAverage)
    {
        RateWeight_ = perRate;
        AverageWeight_ = perAverage;
    }
    void Inc();
    void Dec();
    // Ticks both timers (dt in ms) and recomputes the estimate.
    void Tick(float dt) override;
    // average := round (sum / changes); rate := complete windows' changes per
    // window of "changes1s"; estimate := rate / 2 x the first weight +
    // average x the second. Nothing to divide by gives 0.
    void Summarize() override;

    TStatisticsTimer* Timer(const std::string& name);
    int32_t Value() const { return Value_; }
    int32_t ChangesCount() const { return Changes_; }
    int32_t Increments() const { return Increments_; }
    int32_t Decrements() const { return Decrements_; }
    float Sum() const { return Sum_; }
    int32_t Max() const { return Max_; }
    int32_t Average() const { return Average_; }
    float Estimate() const { return Estimate_; }
    float RateWeight() const { return RateWeight_; }
    float AverageWeight() const { return AverageWeight_; }

protected:
    ~TStatisticCounter() override = default;

private:
    void Change(int32_t value);
    // Timer("changes1s") (0) or Timer("changes10s") (1), remembered: every
    // bullet counts in and out.
    TStatisticsTimer* WindowTimer(size_t which);

    TChildLink<TBaseGameObject> TimersLink_;
    TOwnedChildLink<TStatisticsTimer> WindowLinks_[2];
    int32_t Value_ = 0;
    int32_t Changes_ = 0;
    int32_t Increments_ = 0;
    int32_t Decrements_ = 0;
    float Sum_ = 0;
    int32_t Max_ = 0;
    int32_t Average_ = 0;
    float Estimate_ = 0;
    float RateWeight_ = 0;
    float AverageWeight_ = 0;
};

// "statistics" with the list "counters": "gameAiCounter",
// "gameSpaceObjCounter", "gameBulletCounter", "gameRocketCounter",
// "gameTaskCounter".
class TStatictics : public TLoggedObject {
    YORV_GAME_CLASS(TStatictics)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    // Sums every counter's estimate into Total().
    void Summarize() override;
    // The core's name for the summary at shut-down.
    void Calculate() { Summarize(); }
    // The counter of that name, or nullptr.
    TStatisticCounter* Counter(const std::string& name);
    // The same for a standing counter, remembered.
    enum TFixedCounter { AiCounter, SpaceObjCounter, BulletCounter, RocketCounter, TaskCounter, FixedCounterCount };
    TStatisticCounter* Counter(TFixedCounter which);
    float Total() const { return Total_; }

protected:
    ~TStatictics() override = default;

private:
    float Total_ = 0;
    TChildLink<TBaseGameObject> CountersLink_;
    TOwnedChildLink<TStatisticCounter> FixedLinks_[FixedCounterCount];
};

// Made at module initialisation, outside "_G".
extern TStatictics* Statistics;
