#pragma once
// HUD lists that grow and shrink as the scripts add and remove entries.
// - TListNode: entries made from a pattern, stacked top to bottom, the last
//   one with the foot picture; the list itself stacks above a foot control
//   and passes each relayout up a chain of head lists;
// - TEnemyList, TFriendList, TTargetList: one entry per game object with
//   its name and a condition bar (the target list also an icon); the target
//   list cycles the player's target through its entries;
// - TMissionList: mission messages that flash, light their lamp and go
//   away by themselves.
// The foot control, the head list and the entries' list are held by handle
// id, so a deleted one reads as none.
#include <cstdint>
#include <string>
#include <vector>

#include "interface/IE_LabelNode.h"

class TBaseGameObject;

class TListNode : public TLabelNode {
public:
    TListNode() = default;
    const char* ClassName() const override { return "TListNode"; }

    void Assign(TSimpleNode* target) override;
    bool SetProperty(const std::string& key, const std::string& value) override;
    void ExeMethod(const std::string& name) override;
    // Any way an entry leaves: the rest close up, then Refresh.
    void RemoveChild(TSimpleNode* node) override;

    // A new entry of the entry class from the pattern, bound to the game
    // object of that name, flashing; then Refresh.
    virtual void AddItem(const std::string& name);
    // The entry PREFIX + name (reported when missing).
    virtual TSimpleNode* FindItem(const std::string& name);

    // Entry pictures, the list's place above its foot control, then the
    // head list. Each list of a head chain once per pass.
    void Refresh();
    // The first entry at TOP 0, each further one below the ones before it.
    void Relayout();
    // Releases every entry.
    void Clear();
    // The entries still alive, in order.
    std::vector<TSimpleNode*> Entries() const;

    int32_t AddTime = 5000;       // ms
    int32_t CompleteTime = 5000;  // ms
    std::string Prefix;
    std::string ChildPattern;
    std::string ChildClass = "TMegaButton";
    std::string BodyImage, FootImage;
    int32_t FootImageHeight = 0;
    std::string FootControlName;
    int32_t FootDistance = 0;
    std::string HeadControlName;
    int32_t Refreshes = 0;  // passes run so far

protected:
    ~TListNode() override = default;
    // The entry for name (not yet refreshed); bound to its game object when
    // bind is set. nullptr when the entry class cannot be made.
    TSimpleNode* MakeEntry(const std::string& name, bool bind);
    // The entry PREFIX + name among the list's own entries, or nullptr.
    TSimpleNode* Entry(const std::string& name) const;

private:
    void SetChildClass(const std::string& value);
    // The TOP a list over foot stacks on: the first visible foot of the
    // chain, else the last one's own TOP.
    static int32_t FootTop(TLabelNode* foot);
    TLabelNode* FootControl();
    TListNode* HeadList();

    uint32_t FootId_ = 0, HeadId_ = 0;
    bool FootBound_ = false, HeadBound_ = false;
    bool InRefresh_ = false;
};

// The entries of the three object lists: a flash panel holding the name
// text and a bar on the object.
class TObjectListNode : public TListNode {
public:
    void AddItem(const std::string& name) override;
    // SELECT has no effect on an object list.
    TSimpleNode* FindItem(const std::string&) override { return nullptr; }

protected:
    ~TObjectListNode() override = default;
    struct TParts {
        const char* Flash;
        const char* Text;
        const char* Bar;
    };
    virtual TParts Parts() const = 0;
    // What a kind adds to a new entry.
    virtual void Extra(TSimpleNode*, TBaseGameObject*) {}
};

class TEnemyList : public TObjectListNode {
public:
    const char* ClassName() const override { return "TEnemyList"; }

protected:
    ~TEnemyList() override = default;
    TParts Parts() const override { return {"EnemyFlashPanel", "EnemyTextPanel", "EnemyDurabilityBar"}; }
};

class TFriendList : public TObjectListNode {
public:
    const char* ClassName() const override { return "TFriendList"; }

protected:
    ~TFriendList() override = default;
    TParts Parts() const override { return {"FriendFlashPanel", "FriendTextPanel", "FriendComplexBar"}; }
};

class TTargetList : public TObjectListNode {
public:
    const char* ClassName() const override { return "TTargetList"; }

    void Assign(TSimpleNode* target) override;
    bool SetProperty(const std::string& key, const std::string& value) override;
    void ExeMethod(const std::string& name) override;
    // The next entry's object becomes the player's target (when it may be
    // selected); wraps past the last entry; nothing on an empty list.
    void SelectNext();

    uint32_t IconColor = 0xFFFFFFFF;
    int32_t CycleIndex = -1;

protected:
    ~TTargetList() override = default;
    TParts Parts() const override { return {"TargetFlashPanel", "TargetTextPanel", "TargetComplexBar"}; }
    void Extra(TSimpleNode* entry, TBaseGameObject* object) override;
    // The marker layer's selection; false without one.
    virtual bool SelectObject(TBaseGameObject* object);
};

class TMissionList : public TListNode {
public:
    const char* ClassName() const override { return "TMissionList"; }

    void Assign(TSimpleNode* target) override;
    bool SetProperty(const std::string& key, const std::string& value) override;
    // An entry with the mission text that lights ADD_MSGID while it flashes.
    void AddItem(const std::string& name) override;
    // The entry flashes for COMPLETETIME with its lamp on, then goes.
    void MissionComplete(const std::string& name);
    void MissionFailed(const std::string& name);

    std::string MissionText = "Новое задание";
    std::string AddMsgId, CompleteMsgId, FailedMsgId;

protected:
    ~TMissionList() override = default;

private:
    void Finish(const std::string& name, const std::string& lamp);
};

// The four list classes into the class registry.
void RegisterListNodeClasses();
