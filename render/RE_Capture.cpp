/*
 * Records the running picture as numbered 24-bit bitmap files and takes single screenshots. A
 * timer thread decides when a frame is due and reserves a free writer for it; ServeDueFrames,
 * called from the rendering side, reads the render target back into that writer's buffer; the
 * writer's own thread then puts the buffer on disk. The atomic Busy and Due flags carry a writer
 * from timer to reader, and its mutex and condition variable carry it on to the disk thread.
 * Create must succeed before Start, and Start and Stop may alternate on one object. Screenshot
 * uses none of these threads and writes its file before returning.
 */
#include "render/RE_Capture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "platform/fs.h"
#include "platform/rtl.h"
#include "platform/sys.h"
#include "render/RE_D3D.h"

// Set as the last act of a successful Create and cleared by the destructor, so a non-null value
// means a fully built object.
CaptureClass* Capture = nullptr;

namespace {

// Bitmap fields are stored low byte first; shifting gives that order whatever the byte order of
// the machine. 0x1234 becomes 34 12.
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The key is pasted into a Lua expression unescaped, so it must hold no quotes or backslashes:
// capture_fps is evaluated as ini["capture_fps"].
std::string IniValue(const char* key)
{
    return LuaEvalStr(std::string("ini[\"") + key + "\"]");
}

int32_t IniInt(const char* key)
{
    return ads2i(IniValue(key), std::string("ini[\"") + key + "\"]");
}

// Only the exact text "0" switches capture off; any other value, the empty string included, leaves
// it on. The setting is evaluated again on every call.
bool CaptureSwitchedOff()
{
    return IniValue("capture_init") == "0";
}

bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, because buffered bytes may only fail to reach the disk at that moment.
    return std::fclose(f) == 0 && ok;
}

// The layouts whose texels hold blue, green and red in their low three bytes.
bool IsFourByteColour(uint32_t format)
{
    return format == gfx::D3DFMT_A8R8G8B8 || format == gfx::D3DFMT_X8R8G8B8;
}

double SecondsBetween(int64_t from, int64_t to)
{
    return static_cast<double>(to - from) / static_cast<double>(sys::PerformanceFrequency());
}

}  // namespace

// --- Bitmaps ------------------------------------------------------------------------------

uint32_t BitmapRowBytes(uint32_t width)
{
    // Bitmap rows are padded to a multiple of four bytes: width 5 needs 15 bytes and gets 16,
    // width 4 needs 12 and stays at 12.
    return (width * 3 + 3) & ~3u;
}

void WriteBitmapHeader(uint8_t* out, uint32_t width, uint32_t height, uint32_t fileSize)
{
    // Fields not set below stay zero, which among other things marks the pixels as uncompressed.
    std::memset(out, 0, BitmapHeaderSize);
    out[0] = 'B';
    out[1] = 'M';
    Put32(out + 2, fileSize);
    Put32(out + 10, BitmapHeaderSize);
    Put32(out + 14, 40);
    Put32(out + 18, width);
    // A positive height means the bottom row is stored first; CopyPixelsToBitmapRows flips the
    // picture to match.
    Put32(out + 22, height);
    Put16(out + 26, 1);
    Put16(out + 28, 24);
}

// The caller provides BitmapRowBytes(width) * height bytes at rows. pitch is the distance in bytes
// between source rows and may exceed width * 4, so rows are found by pitch and never by width.
void CopyPixelsToBitmapRows(const uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height, uint8_t* rows)
{
    const uint32_t rowBytes = BitmapRowBytes(width);
    for (uint32_t r = 0; r < height; ++r) {
        // With a height of 3, output row 0 reads source row 2 and output row 2 reads source row 0.
        // The product is formed in a signed type because pitch is signed.
        const uint8_t* src = pixels + static_cast<ptrdiff_t>(height - 1 - r) * pitch;
        uint8_t* dst = rows + static_cast<size_t>(r) * rowBytes;
        for (uint32_t x = 0; x < width; ++x) {
            dst[x * 3 + 0] = src[x * 4 + 0];
            dst[x * 3 + 1] = src[x * 4 + 1];
            dst[x * 3 + 2] = src[x * 4 + 2];
        }
        // Clears the padding, which would otherwise keep whatever the buffer held; at width 5 this
        // is one byte.
        std::memset(dst + width * 3, 0, rowBytes - width * 3);
    }
}

std::vector<uint8_t> MakeBitmap24(const uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height)
{
    const size_t size = BitmapHeaderSize + static_cast<size_t>(BitmapRowBytes(width)) * height;
    std::vector<uint8_t> out(size);
    WriteBitmapHeader(out.data(), width, height, static_cast<uint32_t>(size));
    CopyPixelsToBitmapRows(pixels, pitch, width, height, out.data() + BitmapHeaderSize);
    return out;
}

// Frame 42 gives "000042.bmp". The largest 32-bit number has ten digits, which with the extension
// and the terminator still fits the 16 characters.
std::string CaptureFrameFileName(uint32_t frame)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06u.bmp", frame);
    return text;
}

// tm_mon counts from 0 and tm_year from 1900, so a day of 5, month of 2 and year of 124 begin the
// stamp with "5-03-24".
std::string ScreenshotFileName(const std::tm& local, int32_t milliseconds, uint32_t number)
{
    char text[96];
    std::snprintf(text, sizeof text, "screenshots/yorv_%d-%02d-%02d_%02d-%02d-%02d-%03d_%u.bmp", local.tm_mday,
                  local.tm_mon + 1, local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec, milliseconds,
                  number);
    return text;
}

// --- Capture ----------------------------------------------------------------------------------

TCaptureSettings& CaptureSettings()
{
    // One set for the whole program, built on first use. Create fills in the rates and base
    // folders, Start the run folders.
    static TCaptureSettings settings;
    return settings;
}

CaptureClass* CaptureClass::Create(std::shared_ptr<gfx::ITexture> texture, FastLogClass* log)
{
    if (Capture) {
        ReportError("Only one copy of CaptureClass may exists at time", "mhl");
        return nullptr;
    }
    // Until the release at the end the object belongs to this pointer, so every early return
    // destroys it and leaves Capture null.
    std::unique_ptr<CaptureClass> c(new CaptureClass());
    c->Log_ = log;
    c->Texture_ = std::move(texture);
    if (!c->Texture_) {
        ReportError("CaptureClass.CaptureFrame: tex=nil", "mhl");
        return nullptr;
    }
    const int32_t r = c->Texture_->GetSurfaceLevel(0, c->Surface_);
    if (r < 0 || !c->Surface_) {
        // A call that succeeds but yields no surface is reported as -1, so that the report carries
        // a failure code.
        ReportHResult(r < 0 ? r : -1, "_tex.GetSurfaceLevel(0,surf)", "mhl");
        return nullptr;
    }
    gfx::TSurfaceDesc desc;
    const int32_t d = c->Surface_->GetDesc(desc);
    if (d < 0) {
        ReportHResult(d, "surf.GetDesc(SurfDesc)", "mhl");
        return nullptr;
    }
    c->Width_ = desc.Width;
    c->Height_ = desc.Height;
    // An unsupported layout does not fail Create; ServeDueFrames then counts each due frame as
    // skipped.
    c->Readable_ = IsFourByteColour(desc.Format);

    TCaptureSettings& s = CaptureSettings();
    s.FramesPerSecond = IniInt("capture_fps");
    s.NumDevices = IniInt("capture_num_devices");
    for (int32_t i = 0; i < MaxDevices; ++i)
        s.BaseFolders[static_cast<size_t>(i)] = IniValue(("capture_path_" + std::to_string(i)).c_str());
    // Three writers and folders exist: more would write past them.
    s.NumDevices = std::clamp(s.NumDevices, 1, MaxDevices);
    // A rate of 0 or less would make the interval infinite or negative.
    s.FramesPerSecond = std::max(s.FramesPerSecond, 1);
    c->Devices_ = s.NumDevices;
    // The interval is in microseconds: 25 frames a second give 40000.
    c->Interval_ = 1000000.0f / static_cast<float>(s.FramesPerSecond);
    for (int32_t i = 0; i < c->Devices_; ++i) {
        if (s.BaseFolders[static_cast<size_t>(i)].empty()) {
            const std::string n = std::to_string(i);
            ReportError("CaptureClass.Init: CapturePaths[" + n + "]=\"\": ini[\"capture_path_" + n + "\"]", "mhl");
            return nullptr;
        }
        // The frames go into the player's folder: "../../x" or "/tmp/x" from the
        // settings would have written them anywhere the program may write.
        const std::string fault = fs::PlayerPathFault(s.BaseFolders[static_cast<size_t>(i)]);
        if (!fault.empty()) {
            ReportError("CaptureClass.Init: ini[\"capture_path_" + std::to_string(i) + "\"]: " + fault +
                            "; nothing is captured",
                        "ml");
            return nullptr;
        }
    }
    // The picture size is fixed from here on, so each buffer is allocated once and its header
    // written once; later frames replace only the pixel rows.
    const size_t bytes = BitmapHeaderSize + static_cast<size_t>(BitmapRowBytes(c->Width_)) * c->Height_;
    for (int32_t i = 0; i < c->Devices_; ++i) {
        TWriter& w = c->Writers_[static_cast<size_t>(i)];
        w.Buffer.assign(bytes, 0);
        WriteBitmapHeader(w.Buffer.data(), c->Width_, c->Height_, 0);
        // The thread keeps a plain pointer to the object, which stays valid because the destructor
        // joins every writer.
        w.Thread = std::thread([raw = c.get(), i] { raw->WriterLoop(i); });
    }
    Capture = c.release();
    return Capture;
}

CaptureClass::~CaptureClass()
{
    // The timer goes first, so that no writer is reserved while the writers are being shut down.
    StopFlag_ = 1;
    if (Timer_.joinable()) Timer_.join();
    for (TWriter& w : Writers_) {
        {
            // Quit changes under the mutex; otherwise a writer between testing its condition and
            // falling asleep could miss the wake-up and the join would hang. A writer that still
            // has a frame writes it before leaving.
            std::lock_guard<std::mutex> guard(w.Mutex);
            w.Quit = true;
        }
        w.Wake.notify_all();
        if (w.Thread.joinable()) w.Thread.join();
    }
    if (Capture == this) Capture = nullptr;
}

void CaptureClass::Log(const std::string& text)
{
    if (Log_) Log_->AddLine(text);
}

void CaptureClass::Start()
{
    if (Started_ || CaptureSwitchedOff()) return;
    const int64_t stamp = sys::PerformanceCounter();
    TCaptureSettings& s = CaptureSettings();
    for (int32_t i = 0; i < Devices_; ++i) {
        // The stamp is appended directly to the base folder: "caps/" and 123 give "caps/123",
        // while "caps" gives "caps123". Folders are made before any state changes, so a failure
        // here leaves capture stopped.
        const std::string folder = s.BaseFolders[static_cast<size_t>(i)] + std::to_string(stamp);
        if (!fs::CreateDir(folder)) {
            ReportError("CaptureClass.Start: CreateDir(" + folder + ")", "mhl");
            return;
        }
        // Resolved once here: the writers then use the folder as it is on disk.
        s.RunFolders[static_cast<size_t>(i)] = fs::WritePath(folder) + "/";
    }
    // A thread of an earlier capture may still be finishing its last cycle.
    if (Timer_.joinable()) Timer_.join();
    Started_ = 1;
    // Cleared only after the join above: an old timer that had not yet seen the flag would
    // otherwise run on beside the new one.
    StopFlag_ = 0;
    Skipped_ = 0;
    StartStamp_ = stamp;
    TimerStamp_ = stamp;
    Timer_ = std::thread([this] { TimerLoop(); });
    Log("CAPTURE: TIMER(BEGIN): " + std::to_string(stamp));
}

void CaptureClass::Stop()
{
    if (!Started_ || CaptureSwitchedOff()) return;
    Started_ = 0;
    StopFlag_ = 1;
    // Once the timer has ended no further frame can fall due, so the loop below sees the final
    // flags. The wait can last for the rest of the timer's sleep.
    if (Timer_.joinable()) Timer_.join();
    // Frames the timer gave out that were never read back: their writers are free again.
    for (int32_t i = 0; i < Devices_; ++i) {
        TWriter& w = Writers_[static_cast<size_t>(i)];
        // Only writers still waiting for a read-back are freed here. One that already has its
        // frame remains busy and releases itself after writing.
        if (w.Due.exchange(0)) Release(w);
    }
    const uint32_t total = TotalFrames_.load();
    const double seconds = SecondsBetween(StartStamp_, TimerStamp_);
    // TotalFrames_ runs on across captures, so the earlier total is subtracted: 300 now, 100
    // before and 8 seconds give 25.00.
    const double fps = seconds > 0 ? static_cast<double>(total - FramesAtStart_) / seconds : 0.0;
    Log("CAPTURE: TIMER(END): " + std::to_string(TimerStamp_) + ", TotalFrames: " + std::to_string(total) +
        ", SkippedFramesNum: " + std::to_string(Skipped_.load()) + ", average fps: " + rtl::FloatToStrFixed(fps, 2));
    FramesAtStart_ = total;
}

void CaptureClass::TimerLoop()
{
    TimerStamp_ = sys::PerformanceCounter();
    DueCheck(0);
    for (;;) {
        const int64_t stamp = TimerStamp_;
        sys::SleepMs(30);
        if (StopFlag_ != 0) return;
        TimerStamp_ = sys::PerformanceCounter();
        // The measured time is used instead of the nominal 30 ms, so an overlong sleep is charged
        // in full.
        TimerStep(static_cast<float>(SecondsBetween(stamp, TimerStamp_) * 1e6));
    }
}

void CaptureClass::TimerStep(float e)
{
    Accumulator_ -= e;
    DueCheck(e);
}

void CaptureClass::DueCheck(float e)
{
    if (e == 0 || Accumulator_ > 0) return;
    // Adding the interval instead of resetting keeps the remainder, so the average rate holds.
    // With an interval of 40000 and 30000 a step, starting from 0: -30000 is due and becomes
    // 10000, then -20000 is due and becomes 20000. Two steps later 0 is due and becomes 40000, and
    // the next step, at 10000, hands out nothing.
    Accumulator_ += Interval_;
    for (int32_t i = 0; i < Devices_; ++i) {
        TWriter& w = Writers_[static_cast<size_t>(i)];
        // Busy is taken here, before the frame goes out: a writer taken only
        // once it runs could be handed a second frame meanwhile and drop it
        // without counting it.
        uint8_t expected = 0;
        if (w.Busy.compare_exchange_strong(expected, 1)) {
            w.Due = 1;
            return;
        }
    }
    // Reached when every writer is still busy: the frame is dropped and counted, and the timer
    // does not wait.
    ++Skipped_;
}

void CaptureClass::Release(TWriter& w)
{
    // Must be the last use of the writer's buffer, since the timer may reserve the writer again at
    // once.
    w.Busy = 0;
}

void CaptureClass::ServeDueFrames(gfx::ISurface* renderTarget)
{
    bool due = false;
    for (int32_t i = 0; i < Devices_; ++i) due = due || Writers_[static_cast<size_t>(i)].Due.load() != 0;
    if (!due) return;
    if (!Texture_) {
        ReportError("CaptureClass.CaptureFrame: tex=nil", "mhl");
        return;
    }
    gfx::TLockedRect locked;
    // Surface_ is level 0 of Texture_, so the lock on the next line exposes the pixels copied
    // here.
    bool ok = Readable_ && d3dd && renderTarget && d3dd->GetRenderTargetData(renderTarget, Surface_.get()) >= 0;
    ok = ok && Texture_->LockRect(0, locked, nullptr, CaptureSettings().LockFlags) >= 0;
    // Several writers may be due if the timer stepped more than once since the last call; they all
    // receive the same picture under different numbers.
    for (int32_t i = 0; i < Devices_; ++i) {
        TWriter& w = Writers_[static_cast<size_t>(i)];
        if (!w.Due.load()) continue;
        w.Due = 0;
        if (!ok) {
            ++Skipped_;
            Release(w);
            continue;
        }
        // The writer sleeps until HasFrame is set, so the copy needs no lock; the mutex taken
        // below makes the bytes visible to its thread.
        CopyPixelsToBitmapRows(static_cast<const uint8_t*>(locked.Bits), locked.Pitch, Width_, Height_,
                               w.Buffer.data() + BitmapHeaderSize);
        {
            // The path is fixed here, on the main thread: a later Start may
            // change the run folders while this frame is still being written.
            std::lock_guard<std::mutex> guard(w.Mutex);
            // All devices draw from one counter, so consecutive numbers can lie in different
            // folders. Skipped frames use up no number.
            w.FilePath = CaptureSettings().RunFolders[static_cast<size_t>(i)] +
                         CaptureFrameFileName(TotalFrames_.fetch_add(1));
            w.HasFrame = true;
        }
        w.Wake.notify_one();
    }
    if (ok) ReportHResult(Texture_->UnlockRect(0), "CaptureClass.CaptureFrame: surf.UnlockRect", "mhl");
}

void CaptureClass::WriterLoop(int32_t index)
{
    TWriter& w = Writers_[static_cast<size_t>(index)];
    for (;;) {
        std::string path;
        {
            std::unique_lock<std::mutex> lock(w.Mutex);
            w.Wake.wait(lock, [&w] { return w.HasFrame || w.Quit; });
            // Quit alone ends the loop; a frame still pending is written first.
            if (!w.HasFrame) return;
            path = w.FilePath;
        }
        if (!WriteWholeFile(path, w.Buffer.data(), w.Buffer.size())) {
            // A frame that did not reach the disk is a frame not written.
            ++Skipped_;
            WriteErrLog("CAPTURE: cannot write " + path);
        }
        {
            std::lock_guard<std::mutex> guard(w.Mutex);
            // Must come before Release: clearing it afterwards could wipe out the mark of a new
            // frame given to this writer.
            w.HasFrame = false;
        }
        Release(w);
    }
}

// Writers whose frame is still due are not waited for: they become free only through
// ServeDueFrames or Stop, so waiting here on the thread that calls those would never end.
void CaptureClass::WaitForWriters()
{
    for (int32_t i = 0; i < Devices_; ++i)
        while (Writers_[static_cast<size_t>(i)].Busy.load() && !Writers_[static_cast<size_t>(i)].Due.load())
            sys::YieldThread();
}

void CaptureClass::Screenshot()
{
    if (!d3dd) return;
    fs::CreateDir("screenshots");
    std::shared_ptr<gfx::ISurface> back;
    if (d3dd->GetBackBuffer(0, 0, gfx::D3DBACKBUFFER_TYPE_MONO, back) < 0 || !back) {
        WriteErrLog("CAPTURE S: no back buffer");
        return;
    }
    gfx::TSurfaceDesc desc;
    back->GetDesc(desc);
    if (!IsFourByteColour(desc.Format)) {
        WriteErrLog("CAPTURE S: back buffer format not supported");
        return;
    }
    gfx::TLockedRect locked;
    if (back->LockRect(locked, nullptr, gfx::D3DLOCK_READONLY) < 0) {
        WriteErrLog("CAPTURE S: the back buffer cannot be read");
        return;
    }
    // Converts into memory first, so the back buffer is unlocked before the slower disk write.
    const std::vector<uint8_t> file =
        MakeBitmap24(static_cast<const uint8_t*>(locked.Bits), locked.Pitch, desc.Width, desc.Height);
    back->UnlockRect();

    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // The random number makes a name clash unlikely when two shots fall in the same millisecond.
    const std::string name = ScreenshotFileName(local, static_cast<int32_t>(ms), rtl::Random(1000));
    if (!WriteWholeFile(fs::WritePath(name), file.data(), file.size())) WriteErrLog("CAPTURE S: cannot write " + name);
}
