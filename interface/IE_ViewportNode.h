#pragma once
// Interface nodes that show a preview viewport of the list (ViewPortList).
// - TViewportNode: a head or a ship model drawn into the node's rectangle;
//   it holds one viewport while it has a source and draws it each frame it
//   is drawn fully opaque.
// - TVideoNode: a clip (a head whose name has a video under "cinematics/")
//   with a Lua text for its end; "LOOP" lets it play on instead. The end
//   hides the viewport, switches the frame-time cap back on, then runs the
//   text.
// Rectangles go to the list in interface units; the root's viewport record
// turns them into screen pixels.
#include <cstdint>
#include <string>

#include "interface/IE_PolygonNode.h"

class TGameEvent;

class TViewportNode : public TPolygonNode {
public:
    TViewportNode() = default;
    const char* ClassName() const override { return "TViewportNode"; }

    // The ship mode, then the same source.
    void Assign(TSimpleNode* target) override;
    bool SetProperty(const std::string& key, const std::string& value) override;
    bool GetProperty(const std::string& key, std::string& value) override;
    // The polygon, then the preview into the absolute rectangle.
    void Render() override;

    // Nothing for the current name; an empty one hides the viewport.
    virtual void SetSource(const std::string& name);
    const std::string& GetSource() const { return Source; }
    int32_t GetIndex() const { return Index; }

    std::string Source;
    int32_t Index = -1;  // in ViewPortList; -1 none
    bool ShipMode = false;
    bool Loop = true;
    // The list slot of the ship viewport this node made; the next ship is
    // built into it (-1 none; copies make their own).
    int32_t ShipSlot = -1;

protected:
    // Sets an empty source.
    ~TViewportNode() override;
    // Hides the held viewport (index -1 afterwards).
    virtual void DropViewport();
};

class TVideoNode : public TViewportNode {
public:
    static constexpr const char* DefaultEndText =
        "log(\"VIDEOPLAYER Critical Error! Не указан параметр CALLBACK \")";

    TVideoNode();
    const char* ClassName() const override { return "TVideoNode"; }

    // Looping and the end text, then the viewport node's copy.
    void Assign(TSimpleNode* target) override;
    bool SetProperty(const std::string& key, const std::string& value) override;
    bool GetProperty(const std::string& key, std::string& value) override;
    // With a name, the clip's end event is attached to the viewport's video.
    void SetSource(const std::string& name) override;

    // "LOOP": looping on and no end text; else looping off and the text.
    void SetCallback(const std::string& text);
    std::string GetEndText() const;
    TGameEvent* GetEndEvent() const;
    // The clip's end: unless looping, the source goes and the cap comes
    // back on (the event's text runs after).
    void OnClipEnd();

    bool Looping = false;

protected:
    // The event goes first, so the clip's stop cannot run its text; a clip
    // still showing puts the frame-time cap back on.
    ~TVideoNode() override;
    void DropViewport() override;

private:
    // The viewport's video forgets the end event.
    void DetachEnd();
    uint32_t EndEvent_ = 0;  // handle id of the owned event
};

// TViewportNode and TVideoNode into the class registry.
void RegisterViewportNodeClasses();
