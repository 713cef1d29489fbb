#pragma once
// Variable lists "sp", "ie" and "ini", the data paths and the display and
// sound record read from config.bin.
#include <cstdint>
#include <string>

// The 567-byte config.bin record, field by field (offsets in the file).
struct TSetupConfig {
    int32_t Reserved0 = 0;            // 0
    uint8_t Fullscreen = 0;           // 4: 0 windowed, 1 full screen
    uint8_t Reserved5 = 0;            // 5
    uint8_t Sound = 0;                // 6: sound switch
    int32_t DeviceType = 0;           // 7: 1 = hardware
    int32_t Width = 0;                // 11: pixels
    int32_t Height = 0;               // 15: pixels
    int32_t RefreshRate = 0;          // 19: Hz
    int32_t BackBufferFormat = 0;     // 23: 22 = X8R8G8B8
    int32_t Reserved27 = 0;           // 27
    int32_t DepthStencilFormat = 0;   // 31
    std::string AdapterDescription;   // 35: 513 bytes, zero-ended
    int32_t TextureDividerLimit = 0;  // 548
    uint8_t NozzlesEnable = 0;        // 552
    uint8_t ShowLowpoly = 0;          // 553
    uint8_t ShowBSpheres = 0;         // 554
    uint16_t Reserved555 = 0;         // 555
    uint8_t MemLog = 0;               // 557
    int32_t MultiSampleType = 0;      // 558
    int32_t AdapterOrdinal = 0;       // 562
    uint8_t PostProcess = 0;          // 566
};

inline constexpr size_t SetupConfigFileSize = 567;

extern TSetupConfig SetupConfig;
