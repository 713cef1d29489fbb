#pragma once
// The splash form shown during start-up: "Logo.bmp" from the current folder
// and the current stage's text. Without a display each stage text is one line
// on stdout.
#include <string>

namespace splash {

void Show();
void SetState(const std::string& text);
void Hide();

}  // namespace splash
