#pragma once
// The classes that put interface pixels on the screen.
// - TPolygonNode: a filled polygon with an outline, by default the node's
//   own rectangle; colours from hexadecimal texts, alpha from percentages,
//   toggle colours while it blinks;
// - TImageNode: a textured quad with clips, drawn after fill and frame.
// Geometry is pre-transformed screen space, rebuilt only when marked dirty.
#include <array>
#include <cstdint>
#include <string>

#include "interface/IE_ObjectNode.h"

class TRenderObject;
class ITexture;

struct TPolyPoint {
    int32_t X = 0, Y = 0;  // interface units from the node's top-left corner
    uint32_t FillColor = 0, FrameColor = 0;
};

class TPolygonNode : public TTransformNode {
public:
    static constexpr int32_t MaxPointInPoly = 20;

    TPolygonNode() = default;
    const char* ClassName() const override { return "TPolygonNode"; }

    void Assign(TSimpleNode* target) override;
    bool SetProperty(const std::string& key, const std::string& value) override;
    void LayoutChanged(bool flag) override;
    void Rebuild() override;
    void Render() override;
    void ToggleOn() override;
    void ToggleOff() override;
    void FlashStopped() override;

    virtual void BuildFill();
    virtual void BuildFrame();

    void SetColor(uint32_t c);
    void SetFrameColor(uint32_t c);
    // A percentage outside 0..100 is a fault (severity 2) and changes nothing.
    static void SetAlpha(uint32_t& color, int32_t percent);
    static int32_t GetAlphaPercent(uint32_t color);
    TPolyPoint GetPoint(int32_t i) const { return Points[static_cast<size_t>(i)]; }
    // Point 0 also fills the closing slot at the point count.
    void SetPoint(int32_t i, const TPolyPoint& p);
    void SetRectPoints(const TNodeRect& rect);

    TRenderObject* FrameObject = nullptr;  // owned
    TRenderObject* FillObject = nullptr;   // owned
    uint32_t FillColor = 0, FrameColor = 0;
    uint32_t BaseFillColor = 0, BaseFrameColor = 0;
    uint32_t ToggleOnFillColor = 0, ToggleOnFrameColor = 0, ToggleOffFillColor = 0, ToggleOffFrameColor = 0;
    std::array<TPolyPoint, MaxPointInPoly + 1> Points{};
    int32_t PointCount = -1;  // -1: the node's rectangle
    bool FillDirty = false, FrameDirty = false;

protected:
    ~TPolygonNode() override;
    // A point of the node (absolute interface units) in screen pixels,
    // turned by the angle about the node's centre.
    void Place(float X, float Y, float& x, float& y) const;
    // The colour with its alpha scaled by the effective opacity.
    uint32_t Faded(uint32_t color) const;
    // Points 0 to n - 1 as vertices of ro; false when it cannot be locked.
    bool WritePoints(TRenderObject* ro, int32_t n, uint32_t color) const;
};

class TImageNode : public TPolygonNode {
public:
    TImageNode() = default;
    const char* ClassName() const override { return "TImageNode"; }

    void Assign(TSimpleNode* target) override;
    bool SetProperty(const std::string& key, const std::string& value) override;
    void LayoutChanged(bool flag) override;
    void Rebuild() override;
    void Render() override;
    void ToggleOn() override;
    void ToggleOff() override;
    void FlashStopped() override;

    void BuildImage();
    void SetImage(const std::string& name);
    void SetImageColor(uint32_t c);
    void SetImageLeft(int32_t v);
    void SetImageTop(int32_t v);
    void SetImageWidth(int32_t v);
    void SetImageHeight(int32_t v);
    void SetImageAlpha(int32_t percent);
    int32_t GetImageAlphaPercent() const { return GetAlphaPercent(ImageColor); }
    // Image-unit distances from the top (left) edge; a zero image size is a
    // fault (thrown as the setter's).
    void SetClipTop(int32_t n);
    void SetClipBottom(int32_t n);
    void SetClipLeft(int32_t n);
    void SetClipRight(int32_t n);

    uint8_t AlphaTechnique = 1;  // 1 ALPHA (technique 80), 0 BLEND (60)
    TRenderObject* ImageObject = nullptr;  // owned
    std::string ImageFile;
    int32_t ImageLeft = 0, ImageTop = 0, ImageWidth = 0, ImageHeight = 0;
    float ClipTop = 0, ClipBottom = 1, ClipLeft = 0, ClipRight = 1;
    uint32_t ImageColor = 0, BaseImageColor = 0, ToggleOnImageColor = 0, ToggleOffImageColor = 0;
    bool ImageDirty = false;
    ITexture* Texture = nullptr;  // the texture manager's

protected:
    ~TImageNode() override;

private:
    void SetClip(float& clip, int32_t n, int32_t size);
};
