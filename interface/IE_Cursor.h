#pragma once
// TICursor: the interface's mouse cursor, one process-wide object.
// - a position in the 1024 x 768 interface space, the screen centre at start;
// - drawn as one image child of the control "CursorLayer"; while image 1
//   (the centred cursor) is shown the cursor reports the screen centre;
// - every move is reported to Lua (iCursor.SetPos).
// TCursorSequencer: the layer "SequencerLayer" with its seven elements
// "Sequencer_1" .. "Sequencer_7", shown and hidden by scripts.
// Both hold their nodes by handle id: a screen that deletes them leaves the
// references empty, never dangling.
#include <cstdint>
#include <string>

class TMegaButton;
class TSimpleNode;

struct TNodePoint {
    int32_t X, Y;
};

class TICursor {
public:
    TICursor() = default;
    TICursor(const TICursor&) = delete;
    TICursor& operator=(const TICursor&) = delete;

    // Binds "CursorLayer" and shows image 0. A missing layer stops after the
    // lookup's report; a layer without images ends the program.
    void Init();
    // Shows child i of the layer (hiding and stopping the others).
    void SetIndex(int32_t i);
    // Shows the child of that name; a wrong name ends the program.
    void Change(const std::string& name);
    void Show();
    void Hide();
    // Set a coordinate and place the image.
    void SetX(int32_t x);
    void SetY(int32_t y);
    int32_t GetX() const;
    int32_t GetY() const;
    TNodePoint GetScreenPos() const { return {GetX(), GetY()}; }
    // Moves within the screen, reports the position to Lua, places the image.
    void MoveBy(float dx, float dy);
    // From the stored position (not the reported one), rounded.
    int32_t DistanceTo(float px, float py) const;
    int32_t DistanceToCentre() const;

    TMegaButton* Layer() const;
    TMegaButton* CurrentImage() const;
    // Back to the state at creation (no layer, centre, no image).
    void Reset();

    int32_t ImageIndex = -1;
    std::string ImageName;
    float X = 511.0f, Y = 383.0f;  // interface pixels

private:
    void PlaceImage();
    void ReportPosition() const;
    uint32_t LayerId_ = 0;
    uint32_t ImageId_ = 0;
};

class TCursorSequencer {
public:
    static constexpr int32_t Elements = 7;

    // Binds "SequencerLayer" and its elements; a missing element is an
    // interface fault that ends the program.
    void Init();
    void Show();
    void Hide();
    // Every mouse motion in game mode; nothing to do.
    void Update(int32_t, int32_t) {}

private:
    void SetShown(bool on);
    uint32_t LayerId_ = 0;
    uint32_t ElementIds_[Elements] = {};
};

// Made at module initialisation.
TICursor& ICursor();
TCursorSequencer& CursorSequencer();
