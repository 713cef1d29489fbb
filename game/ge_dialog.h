#pragma once
// The dialog player.
#include <string>

class TGameDialog {
public:
    void SetDialogDir(const std::string& folder) { DialogDir_ = folder; }
    const std::string& DialogDir() const { return DialogDir_; }

private:
    std::string DialogDir_;
};

extern TGameDialog* GameDialog;
