#pragma once
// Caption nodes for cut-scenes and animated groups.
// - TTitleNode: on SHOW waits, fades in, stays, fades out and goes idle,
//   its child titles with it;
// - TTypeNode: a title that types its TEXT letter by letter once faded in
//   (an '@' group is one letter);
// - TVarNode: a group that starts or stops all its child variators at once.
// Children of other classes are passed over.
#include <cstdint>
#include <string>

#include "interface/IE_LabelNode.h"
#include "interface/IE_ScriptNode.h"

class TTitleNode : public TLabelNode {
public:
    TTitleNode() = default;
    const char* ClassName() const override { return "TTitleNode"; }

    bool SetProperty(const std::string& key, const std::string& value) override;
    bool GetProperty(const std::string& key, std::string& value) override;
    // SHOW.
    void ExeMethod(const std::string& name) override;
    void OnFadeInComplete() override;
    void OnFadeOutComplete() override;

    virtual void Show();

    int32_t FadeInTime = 100;    // ms
    int32_t FadeOutTime = 100;   // ms
    int32_t ActivationTime = 0;  // ms before the fade-in
    int32_t ShowTime = 800;      // ms fully shown
    bool Active = false;

protected:
    ~TTitleNode() override = default;
    // Keys of the title and its subclasses; false for the label's.
    virtual bool SetOwnProperty(const std::string& key, const std::string& value);
};

class TTypeNode : public TTitleNode {
public:
    TTypeNode() = default;
    const char* ClassName() const override { return "TTypeNode"; }

    void Show() override;
    void OnFadeInComplete() override;
    // The title's tick, then the typing.
    void NodeTick(int32_t dt) override;

    void SetFullText(const std::string& text);

    bool Typing = false;
    int32_t TypeTime = 100;  // ms a letter
    std::string FullText;    // TEXT as given
    int32_t TypedTime = 0;   // ms

protected:
    ~TTypeNode() override = default;
    bool SetOwnProperty(const std::string& key, const std::string& value) override;

private:
    std::u16string Letters_;      // TEXT decoded
    bool StartedThisTick_ = false;  // typing begins after the tick that faded in
};

class TVarNode : public TScriptNode {
public:
    TVarNode() = default;
    const char* ClassName() const override { return "TVarNode"; }
    // STARTVAR, STOPVAR.
    void ExeMethod(const std::string& name) override;

protected:
    ~TVarNode() override = default;
};

void RegisterTitleNodeClasses();
