/*
 * Decodes BMP files into a list addressed by position, and reports bad names, unreadable data and
 * bad indexes through ReportError.
 */
#include "game/ge_bitmaps.h"

#include "core/Errors.h"
#include "platform/fs.h"

bool TBitmapList::LoadBitMap(const std::string& fileName)
{
    std::string bytes;
    if (!fs::FileExists(fileName) || !fs::ReadFile(fileName, bytes)) {
        ReportError("TBitmapList.LoadBitMap fault - wrong filename: " + fileName, "mhl");
        return false;
    }
    rtl::TBitmapImage image;
    std::string why;
    if (!rtl::ReadBmp(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image, why)) {
        ReportError("TBitmapList.LoadBitMap fault - wrong bitmap file: " + fileName + " (" + why + ")", "mhl");
        return false;
    }
    // Reached only with a decoded image, so a failed load shifts no position.
    Maps_.push_back(std::make_unique<TBMap>(fileName, std::move(image)));
    return true;
}

TBMap* TBitmapList::GetBMap(int32_t index)
{
    // The negative test must come before the cast, which would turn -1 into a huge index.
    if (index < 0 || index >= Count()) {
        ReportError("TBitmapList.GetBMap fault - wrong index: " + std::to_string(index), "mhl");
        return nullptr;
    }
    return Maps_[static_cast<size_t>(index)].get();
}

void TBitmapList::Clear()
{
    // Pointers handed out by GetBMap dangle after this.
    Maps_.clear();
}

namespace {
TBitmapList TheBitmapList;
}
TBitmapList* BitmapList = &TheBitmapList;
