#include "interface/IE_Cursor.h"

#include "platform/rtl.h"

namespace {
constexpr int32_t CentreX = 511, CentreY = 383;
}

TICursor& ICursor()
{
    static TICursor cursor;
    return cursor;
}

int32_t TICursor::GetX() const
{
    return ImageIndex == 1 ? CentreX : static_cast<int32_t>(rtl::Round(X));
}

int32_t TICursor::GetY() const
{
    return ImageIndex == 1 ? CentreY : static_cast<int32_t>(rtl::Round(Y));
}
