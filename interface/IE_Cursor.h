#pragma once
// TICursor: the interface's mouse cursor, one process-wide object.
// - a position in the 1024 x 768 interface space, the screen centre at start;
// - the image index; while image 1 (the centred cursor) is shown the cursor
//   reports the screen centre.
// Moving it by the mouse, its images and the Lua report come with the
// cursor layer.
#include <cstdint>

struct TNodePoint {
    int32_t X, Y;
};

class TICursor {
public:
    TICursor() = default;
    TICursor(const TICursor&) = delete;
    TICursor& operator=(const TICursor&) = delete;

    int32_t GetX() const;
    int32_t GetY() const;
    TNodePoint GetScreenPos() const { return {GetX(), GetY()}; }
    void SetX(int32_t x) { X = static_cast<float>(x); }
    void SetY(int32_t y) { Y = static_cast<float>(y); }

    int32_t ImageIndex = -1;
    float X = 511.0f, Y = 383.0f;  // interface pixels
};

// The cursor; made at module initialisation.
TICursor& ICursor();
