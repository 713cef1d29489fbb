#pragma once
// Videos that play into textures.
//
// VideoRendererClass (a component without a carrier):
// - plays one file through the platform's video library into a texture of
//   the video's size, and optionally draws it on a screen-space quad;
// - keeps the play state, loops or signals the end through an end event;
// - is ticked by the updater while it plays; the tick moves the video on and
//   copies the due picture into the texture, so a material's video texture
//   plays though nobody calls Render.
// A file the video library refuses, or whose first picture cannot be
// decoded, is reported without ending the program: the texture stays black
// and the stop time is 0, so the video ends at once.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx.h"
#include "render/RE_Components.h"
#include "render/RE_Updater.h"

namespace video {
class IVideo;
}
class TRenderObject;

inline constexpr TGUID IID_IVideoRenderer = {
    0xAA805BE3, 0xEE1D, 0x4078, {0xAF, 0x35, 0xFC, 0x19, 0x3C, 0xF7, 0xCA, 0xB4}};

class IVideoRenderer {
public:
    virtual void Play() = 0;
    virtual void Stop() = 0;
    virtual void Pause() = 0;
    // Copies the current picture into the texture and draws the quad; nothing
    // while invisible.
    virtual void Render() = 0;
    // Screen pixels.
    virtual void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) = 0;
    virtual void SetVisible(uint8_t visible) = 0;
    // Seconds; 0 without a loaded video.
    virtual double GetPosition() = 0;
    // Never beyond the stop time.
    virtual void SetPosition(double seconds) = 0;
    virtual double GetStopTime() = 0;
    // An engine object with IGameEvent, or nil; held by handle, so a freed
    // event is never fired.
    virtual void SetEndEvent(TEngineObject* event) = 0;
    virtual void Load(const std::string& fileName) = 0;
    virtual std::shared_ptr<gfx::ITexture> GetTexture() = 0;
    virtual void SetLoop(uint8_t loop) = 0;

protected:
    virtual ~IVideoRenderer() = default;
};

class VideoRendererClass : public ClamClass, public IUpdatableInterface, public IVideoRenderer {
public:
    VideoRendererClass();
    // Made and initialised (Init) in one step.
    static VideoRendererClass* Create();
    const char* ClassName() const override { return "VideoRendererClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    // Leaves the updater, frees the quad and its texture node.
    void Free() override;

    // Both arguments are unused: the video library draws on the engine's device.
    void Init(void* unusedDriver = nullptr, void* unusedDevice = nullptr);
    void InitTextureRenderer();

    void Play() override;
    void Stop() override;
    void Pause() override;
    void Render() override;
    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    void SetVisible(uint8_t visible) override;
    double GetPosition() override;
    void SetPosition(double seconds) override;
    double GetStopTime() override;
    void SetEndEvent(TEngineObject* event) override;
    void Load(const std::string& fileName) override;
    std::shared_ptr<gfx::ITexture> GetTexture() override { return Texture_; }
    void SetLoop(uint8_t loop) override { Loop = loop; }

    // Moves the video on by dt ms, copies the due picture (while visible),
    // then loops or ends at the stop time.
    void _Tick(float dt) override;
    void AfterTick() override {}
    TEngineObject* GetClientObject() override { return this; }
    // Fires the end event (when it still exists) and leaves the updater.
    void FireEnd();

    uint8_t Loop = 0;
    uint8_t Visible = 1;
    std::string ExportName;   // what the video library would be asked for; nothing is loaded
    std::string LibraryName;  // not empty: the texture way
    std::string FileName;
    TRenderObject* Quad = nullptr;

    // The video library's state (tests).
    video::IVideo* GetVideo() const { return Video_.get(); }
    uint32_t GetEndEventHandle() const { return EndEvent_; }
    // The "<name>.avi" node of the quad's stage 0.
    TEngineObject* GetQuadTextureNode() const;

protected:
    ~VideoRendererClass() override;

private:
    // Decodes up to the position, then CopyPicture.
    void UpdateTexture();
    // The current picture into the texture when it changed.
    void CopyPicture();
    void MakeTexture(uint32_t width, uint32_t height);
    void GiveQuadTheTexture();

    std::unique_ptr<video::IVideo> Video_;
    bool HasMedia_ = false;  // Load ran: position and stop time are the video's (0 without one)
    uint32_t EndEvent_ = 0;  // handle of the end event, 0 for none
    std::shared_ptr<gfx::ITexture> Texture_;
    uint64_t CopiedSerial_ = 0;
    uint32_t QuadNode_ = 0;  // handle of the quad's texture node
};
