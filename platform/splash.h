#pragma once
// The splash form shown during start-up: "Logo.bmp" from the current folder
// and the current stage's text as a label along its bottom. Without a display
// each stage text is one line on stdout.
#include <cstdint>
#include <string>

namespace splash {

inline constexpr int32_t LabelHeight = 16;     // pixels, at the client height - 16
inline constexpr int32_t LabelFontSize = 13;   // pixels
inline constexpr uint32_t LabelColour = 0xC0C0C0;  // silver

// The stage text (UTF-8) into 32-bit pixels (B, G, R, A) of a w x h client
// area: the label's rows only.
void DrawLabel(uint8_t* pixels, int32_t w, int32_t h, int32_t pitch, const std::string& text);

void Show();
void SetState(const std::string& text);
void Hide();

}  // namespace splash
