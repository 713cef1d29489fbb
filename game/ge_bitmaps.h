#pragma once
// The process-wide bitmap list: images loaded from BMP files, addressed by
// their position; filled and emptied by the scripts' engine_BitMapList.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl.h"

// One loaded image and the file it came from.
class TBMap {
public:
    TBMap(std::string fileName, rtl::TBitmapImage image) : FileName(std::move(fileName)), Image(std::move(image)) {}
    std::string FileName;
    rtl::TBitmapImage Image;
};

class TBitmapList {
public:
    TBitmapList() = default;
    TBitmapList(const TBitmapList&) = delete;
    TBitmapList& operator=(const TBitmapList&) = delete;
    ~TBitmapList() { Clear(); }

    // Appends the image of the file. A missing file, or one that is no
    // readable bitmap, is reported ("mhl") and appends nothing; false then.
    bool LoadBitMap(const std::string& fileName);
    // The entry at index; an index outside the list is reported ("mhl") and
    // gives nullptr.
    TBMap* GetBMap(int32_t index);
    // Frees every entry with its image.
    void Clear();
    int32_t Count() const { return static_cast<int32_t>(Maps_.size()); }

private:
    std::vector<std::unique_ptr<TBMap>> Maps_;
};

// Made at module initialisation.
extern TBitmapList* BitmapList;
