#pragma once
// Frame capture and screenshots.
//
// - CaptureClass: records the running game as numbered 24-bit bitmaps at a
//   fixed rate, spread over up to three folders (one writer thread each);
//   a timer thread says when a frame is due and picks a free writer, the main
//   thread reads the frame back after presenting (the device is the main
//   thread's), and the writer only writes the file;
// - Screenshot: the back buffer into the folder "screenshots";
// - the 24-bit bitmap layout both use.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx.h"

class FastLogClass;

// --- 24-bit bitmaps ---------------------------------------------------------------------

inline constexpr uint32_t BitmapHeaderSize = 54;

// width x 3 bytes padded with zeros to a multiple of four.
uint32_t BitmapRowBytes(uint32_t width);
// The 54-byte header: "BM", file size, pixel offset 54, information header
// 40, width, height (positive: rows bottom-up), 1 plane, 24 bits, no
// compression, the rest 0.
void WriteBitmapHeader(uint8_t* out, uint32_t width, uint32_t height, uint32_t fileSize);
// Pixels of 4 bytes (B, G, R, unused) in rows top first, pitch bytes apart,
// into bitmap rows from the last to the first, each padded.
void CopyPixelsToBitmapRows(const uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height, uint8_t* rows);
// Header and rows of a whole bitmap file (file size filled in).
std::vector<uint8_t> MakeBitmap24(const uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height);

// "000000.bmp" ... "999999.bmp", wider numbers as they are.
std::string CaptureFrameFileName(uint32_t frame);
// "screenshots/yorv_" + d-mm-yy_hh-mm-ss-zzz + "_" + number + ".bmp".
std::string ScreenshotFileName(const std::tm& local, int32_t milliseconds, uint32_t number);

// --- Capture -----------------------------------------------------------------------------

// Process-wide settings of the capture module.
struct TCaptureSettings {
    int32_t NumDevices = 3;       // writer threads and folders, 1..3
    int32_t FramesPerSecond = 10;
    uint32_t LockFlags = gfx::D3DLOCK_READONLY;
    std::array<std::string, 3> BaseFolders;
    std::array<std::string, 3> RunFolders;  // base folder + start stamp + "/"
};
TCaptureSettings& CaptureSettings();

class CaptureClass {
public:
    static constexpr int32_t MaxDevices = 3;

    // The one capture object for the capture texture (its level 0 gives the
    // frame size); settings from the script table "ini". A second one is a
    // fatal report (nullptr).
    static CaptureClass* Create(std::shared_ptr<gfx::ITexture> texture, FastLogClass* log);
    // Stops the timer and the writers (frames being written are finished).
    ~CaptureClass();
    CaptureClass(const CaptureClass&) = delete;
    CaptureClass& operator=(const CaptureClass&) = delete;

    // Both do nothing while ini["capture_init"] is "0".
    void Start();
    void Stop();

    // The timer's step: e microseconds have passed. When a frame is due, the
    // first free writer is taken for it (busy from here on), else the frame
    // counts as skipped.
    void DueCheck(float e);
    // One timer cycle after e microseconds: the time comes off the
    // accumulator, then the due check.
    void TimerStep(float e);
    // Main thread, after presenting: copies the render target into the
    // capture texture and from there into the buffer of every writer a frame
    // is due for, and lets those writers write.
    void ServeDueFrames(gfx::ISurface* renderTarget);
    // Blocks until no writer is busy (tests, shut-down).
    void WaitForWriters();

    // The back buffer into a new file under "screenshots"; needs no capture object.
    static void Screenshot();

    bool IsStarted() const { return Started_ != 0; }
    uint32_t GetTotalFrames() const { return TotalFrames_.load(); }
    uint32_t GetSkippedFrames() const { return Skipped_.load(); }
    bool IsBusy(int32_t writer) const { return Writers_[static_cast<size_t>(writer)].Busy.load() != 0; }
    uint32_t GetWidth() const { return Width_; }
    uint32_t GetHeight() const { return Height_; }
    float GetFrameInterval() const { return Interval_; }
    static const char* Version() { return "capture v1.0"; }

private:
    struct TWriter {
        std::vector<uint8_t> Buffer;    // header and rows
        std::atomic<uint8_t> Busy{0};   // set when a frame is given to the writer, cleared when it is written
        std::atomic<uint8_t> Due{0};    // the frame waits for the main thread's read-back
        std::mutex Mutex;
        std::condition_variable Wake;
        bool HasFrame = false;
        bool Quit = false;
        std::string FilePath;  // run folder + frame number, fixed when the frame is handed over
        std::thread Thread;
    };

    CaptureClass() = default;
    void TimerLoop();
    void WriterLoop(int32_t index);
    void Release(TWriter& w);
    void Log(const std::string& text);

    FastLogClass* Log_ = nullptr;
    std::shared_ptr<gfx::ITexture> Texture_;
    std::shared_ptr<gfx::ISurface> Surface_;
    uint32_t Width_ = 0, Height_ = 0;
    bool Readable_ = false;  // 32-bit texels; other layouts are skipped
    int32_t Devices_ = 1;
    uint8_t Started_ = 0;
    std::atomic<uint8_t> StopFlag_{1};
    int64_t TimerStamp_ = 0, StartStamp_ = 0;
    std::atomic<uint32_t> Skipped_{0};
    std::atomic<uint32_t> TotalFrames_{0};
    uint32_t FramesAtStart_ = 0;
    float Accumulator_ = 0;  // microseconds until the next frame is due
    float Interval_ = 0;     // microseconds between frames
    std::thread Timer_;
    std::array<TWriter, MaxDevices> Writers_;
};

// The one capture object (nullptr until made).
extern CaptureClass* Capture;
