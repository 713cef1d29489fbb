/*
 * Draws blended sprites as textured quads in two stages, the first ordering them by depth and the
 * second batching them by texture. Sprites register through AddClient, which stores bare pointers
 * in a fixed table. The depth stage sorts them far to near and hands each run that shares a
 * renderer to that renderer. The texture stage then groups its clients, and for each texture
 * begins a batch, adds the quads and draws them from one buffer. Both tables are emptied in
 * RenderAfter, so sprites have to register again for the next frame.
 */
#include "fx/FX_SpritesRenderer.h"

#include <algorithm>
#include <cmath>

#include "core/Errors.h"
#include "platform/rtl.h"
#include "render/RE_Components.h"
#include "render/RE_D3D.h"
#include "render/RE_Materials.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Shader.h"
#include "render/RE_TEngine.h"
#include "render/RE_TextureMan.h"

namespace {

// Corner positions and texture coordinates of a quad.
struct TCorner {
    float X, Y, U, V;
};
// Clockwise from the top left, with V growing downwards. The index pattern in CreateBuffers relies
// on this order.
constexpr TCorner Corners[4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 1}, {-1, -1, 0, 1}};

// Sprites test depth but do not write it: they hide behind solids, not
// behind each other (they are drawn far to near). No lighting: the vertex
// colour is the sprite's colour.
constexpr uint64_t QuadSetStates = RS_ZWRITE_OFF | RS_LIGHTING_OFF;
constexpr uint64_t QuadRestoreStates = RS_ZWRITE_ON | RS_LIGHTING_ON;
constexpr uint32_t RenderObjectCount = 4;

// A null parent is not the root, so both Create methods turn it down as well.
bool IsRoot(const TBaseRenderUnit* parent)
{
    return parent && dynamic_cast<const TEngineClass*>(parent) != nullptr;
}

// 3.01 + r x 0.099. The root's children are not sorted here: the first
// sprite asks for its renderers from inside the root's render walk, which a
// new order would make visit some children twice and skip others. The
// root's tick sorts them before the next frame.
void TakeRenderOrder(TBaseRenderUnit* unit)
{
    unit->SetRenderOrder(3.01f + static_cast<float>(rtl::RandomFloat()) * 0.099f);
}

// Sort key that brings clients with the same texture next to each other; clients without a texture
// get 0.
uint64_t TextureKey(ITexture* texture)
{
    if (!texture) return 0;
    if (auto* node = dynamic_cast<TEngineObject*>(texture)) return node->Handle();
    // Textures that are no engine objects (wrapped by their user) still
    // group, after every node.
    return (uint64_t(1) << 40) + reinterpret_cast<uintptr_t>(texture);
}

}  // namespace

// --- QuadsRendererClass ------------------------------------------------------------------

QuadsRendererClass::QuadsRendererClass(uint32_t capacity, std::string textureName)
    : Capacity_(capacity), TextureName_(std::move(textureName))
{
}

// RO_ points at one of the objects that Swap_ holds, so it is cleared before they are freed.
void QuadsRendererClass::Free()
{
    RO_ = nullptr;
    Swap_.FreeObjects();
    TEngineObject::Free();
}

// Without a device Swap_ stays empty; BeginBatch then finds no render object, and nothing is added
// or drawn.
void QuadsRendererClass::CreateBuffers(gfx::IDevice* device)
{
    if (!device) {
        ReportError("QuadsRendererClass.CreateBuffers: d3dd = nil", "mhl");
        return;
    }
    // AddQuad later writes only positions and colour, so the texture coordinates set here stay
    // valid for every batch.
    Staging_.assign(size_t(Capacity_) * 4, TVertexDiffuseTex1{});
    for (uint32_t q = 0; q < Capacity_; ++q)
        for (uint32_t c = 0; c < 4; ++c) {
            TVertexDiffuseTex1& v = Staging_[size_t(q) * 4 + c];
            v = {Corners[c].X, Corners[c].Y, 0, 0x80808080u, Corners[c].U, Corners[c].V};
        }
    for (uint32_t i = 0; i < RenderObjectCount; ++i) {
        TRenderObject* ro = TRenderObject::CreateByFlags(gfx::D3DPOOL_MANAGED, QuadSetStates, QuadRestoreStates,
                                                         RO_INDEXEDQUADLIST, 0, Capacity_, 0);
        ro->SetName("quads");
        if (ROMaterialClass* m = ro->GetMaterial(0)) {
            m->GetMaterial()->SetMaterialFromLua(TextureName_, "checker");
            // A sprite always faces the camera: it has no back to cull, and
            // the winding of its corners must not decide whether it shows.
            m->SetTwoSided();
            m->SetPrimitiveCount(0);
            if (IIndexBuffer* ib = m->GetIB()) {
                void* data = nullptr;
                if (ib->Lock(data, 0, 6 * Capacity_, 0) == 0 && data) {
                    // Two triangles share the diagonal from corner 0 to corner 2. Quad 2 gets the
                    // indices 8, 9, 10, 10, 11, 8. They depend only on the quad's place, so a
                    // batch uploads vertices and leaves the indices alone.
                    static constexpr uint32_t Pattern[6] = {0, 1, 2, 2, 3, 0};
                    for (uint32_t q = 0; q < Capacity_; ++q)
                        for (uint32_t k = 0; k < 6; ++k) ib->SetIndex(data, 6 * q + k, 4 * q + Pattern[k]);
                    ib->Unlock();
                    ib->ComputeIndexRange();
                }
            }
        }
        // Texture coordinates and corners preset in the buffer too, for a
        // draw that comes before any upload.
        void* data = nullptr;
        if (ro->LockVertices(data, 0, 4 * Capacity_, 0) == 0 && data) {
            std::copy(Staging_.begin(), Staging_.end(), static_cast<TVertexDiffuseTex1*>(data));
            ro->UnlockVertices();
        }
        Swap_.Add(ro);
    }
}

bool QuadsRendererClass::CheckRO()
{
    if (RO_) return true;
    ReportError("QuadsRendererClass.CheckRO: ro = nil, CreateBufferFirst", "mhl");
    return false;
}

// Has to come before AddQuad and Render. The render object may still carry the primitive count of
// an earlier batch, so that is reset together with Quads_.
void QuadsRendererClass::BeginBatch()
{
    RO_ = nullptr;
    if (Swap_.Count()) Swap_.GetNextObj(RO_);
    if (!CheckRO()) return;
    Quads_ = 0;
    if (ROMaterialClass* m = RO_->GetMaterial(0)) m->SetPrimitiveCount(0);
}

// Size is the full edge length. The first two rows of m span the quad's plane and the fourth is
// its centre; the third is unused because the corners have no depth. With size 4, no rotation and
// a centre of (10, 0, 0), corner 0 lands at (8, 2, 0).
void QuadsRendererClass::AddQuad(uint32_t colour, const TD3DXMatrix& m, float size)
{
    if (!CheckRO()) return;
    // Staging_ has room for Capacity_ quads; further ones in the same batch are dropped silently.
    if (Quads_ >= Capacity_) return;
    const float h = size / 2;
    TVertexDiffuseTex1* v = &Staging_[size_t(Quads_) * 4];
    for (uint32_t c = 0; c < 4; ++c) {
        const float x = Corners[c].X * h, y = Corners[c].Y * h;
        v[c].x = x * m._11 + y * m._21 + m._41;
        v[c].y = x * m._12 + y * m._22 + m._42;
        v[c].z = x * m._13 + y * m._23 + m._43;
        v[c].diffuse = colour;
    }
    ++Quads_;
    // Two triangles for each quad, which keeps the material's count at twice Quads_.
    if (ROMaterialClass* material = RO_->GetMaterial(0)) material->AddPrimitiveCount(2);
}

void QuadsRendererClass::Render()
{
    if (!RO_) return;
    ROMaterialClass* material = RO_->GetMaterial(0);
    if (material) material->SetTexture(0, Texture_);
    // AddQuad has already moved the corners into world space, so the world transform must not move
    // them again.
    if (d3dd) d3dd->SetTransform(gfx::D3DTS_WORLD, &IdentityMatrix._11);
    if (Quads_ == 0) return;
    void* data = nullptr;
    // Only the part in use is uploaded: 3 quads copy 12 vertices.
    if (RO_->LockVertices(data, 0, 4 * Quads_, 0) == 0 && data) {
        std::copy_n(Staging_.data(), size_t(Quads_) * 4, static_cast<TVertexDiffuseTex1*>(data));
        RO_->UnlockVertices();
    }
    RO_->Render();
}

// --- SpritesRendererClass ---------------------------------------------------------------

SpritesRendererClass* SpritesRendererClass::Create(TBaseRenderUnit* parent, const std::string& name)
{
    if (!IsRoot(parent)) {
        ReportError("SpritesRendererClass.Init: _PParent.ClassType<>TEngineClass", "mhl");
        return nullptr;
    }
    auto* r = new SpritesRendererClass();
    // The qualified call goes past this class's own Init, which would report an error.
    r->TBaseRenderUnit::Init(parent);
    parent->AddChild(r);
    TakeRenderOrder(r);
    r->_Set(BRU_FX | BRU_BLENDED);
    r->MaterialName_ = name;
    r->SetName("SpritesRenderer_" + name);
    r->Clients_ = std::make_unique<TClient[]>(ClientCapacity);
    r->Quads_ = new QuadsRendererClass(QuadCapacity, name);
    r->Quads_->CreateBuffers(d3dd.get());
    return r;
}

void SpritesRendererClass::Init(TBaseRenderUnit* parent)
{
    TBaseRenderUnit::Init(parent);
    ReportError("SpritesRendererClass.Init: use other constructor", "mhl");
}

bool SpritesRendererClass::QueryInterface(const TGUID& iid, void** out)
{
    // The cast is needed because out is untyped: the caller must receive the address of the
    // IRendererOps part, which can differ from that of the object.
    if (iid == IID_IRendererOps) {
        *out = static_cast<IRendererOps*>(this);
        return true;
    }
    return TBaseRenderUnit::QueryInterface(iid, out);
}

void SpritesRendererClass::Free()
{
    if (QuadsRendererClass* q = Quads_) {
        Quads_ = nullptr;
        q->Free();
    }
    TBaseRenderUnit::Free();
}

TBaseRenderUnit* SpritesRendererClass::CreateCopy(const TBRUClass&, TBaseRenderUnit*)
{
    ReportError("SpritesRendererClass.CreateCopy: forbidden", "mhl");
    return nullptr;
}

// Returns the slot taken, or -1 for null. The slot names this client only until RenderSelf sorts
// the table.
int32_t SpritesRendererClass::AddClient(ISpriteRender* client)
{
    if (!client) {
        ReportError("SpritesRendererClass.AddClient: _client = nil", "mhl");
        return -1;
    }
    // A full table keeps its last place for the newest client.
    const int32_t i = std::min(Count_, ClientCapacity - 1);
    ITexture* texture = client->GetTexture();
    // The texture is read once here, so sorting and batching work from the same value.
    Clients_[i] = {TextureKey(texture), uint32_t(i), client, texture};
    if (Count_ < ClientCapacity) ++Count_;
    return i;
}

void SpritesRendererClass::Clear()
{
    // Slots from Count_ upwards are already empty, so wiping the used ones is enough.
    std::fill_n(Clients_.get(), Count_, TClient{});
    Count_ = 0;
}

void SpritesRendererClass::RenderAfter()
{
    Clear();
    TBaseRenderUnit::RenderAfter();
}

void SpritesRendererClass::RenderSelf()
{
    if (Count_ < 1 || !Quads_) return;
    if (Count_ > 1)
        std::sort(Clients_.get(), Clients_.get() + Count_, [](const TClient& a, const TClient& b) {
            // std::sort does not keep equal elements in order, so Order settles ties: textures A,
            // B, A, with A's key the lower, become A0, A2, B1. Sprites of one texture thus stay in
            // the order they were added, which is far to near when they come from the depth stage.
            return a.Key != b.Key ? a.Key < b.Key : a.Order < b.Order;
        });
    int32_t i = 0;
    // Each pass draws one run of equal textures; the inner loop moves i on to the start of the
    // next run.
    while (i < Count_) {
        ITexture* texture = Clients_[i].Texture;
        Quads_->SetTexture(texture);
        Quads_->BeginBatch();
        for (; i < Count_ && Clients_[i].Texture == texture; ++i) {
            ISpriteRender* c = Clients_[i].Client;
            const TD3DXMatrix* m = c->CalcOrientation();
            // GetSize is half an edge and AddQuad takes a whole one: a size of 3 gives a quad 6
            // wide.
            Quads_->AddQuad(c->GetColor(), m ? *m : IdentityMatrix, c->GetSize() * 2);
        }
        Quads_->Render();
    }
}

// --- SpritesRendererDRClass -------------------------------------------------------------

SpritesRendererDRClass* SpritesRendererDRClass::Create(TBaseRenderUnit* parent, const TSpriteRenderers& renderers)
{
    if (!IsRoot(parent)) {
        ReportError("SpritesRendererDRClass.Init: _PParent.ClassType<>TEngineClass", "mhl");
        return nullptr;
    }
    auto* r = new SpritesRendererDRClass();
    r->TBaseRenderUnit::Init(parent);
    parent->AddChild(r);
    TakeRenderOrder(r);
    r->_Set(BRU_FX | BRU_BLENDED);
    r->SetName("SpritesRendererDR");
    r->Clients_ = std::make_unique<TClient[]>(ClientCapacity);
    r->Renderers_ = renderers;
    // Linking lets Message hear when a renderer goes. Empty slots fail the cast and are skipped.
    for (IRendererOps* ops : {renderers.Burst, renderers.SmokeBlend, renderers.Lamp, renderers.SmokeAlpha})
        if (auto* o = dynamic_cast<TEngineObject*>(ops)) r->Link(o);
    return r;
}

void SpritesRendererDRClass::Init(TBaseRenderUnit* parent)
{
    TBaseRenderUnit::Init(parent);
    ReportError("SpritesRendererDRClass.Init: use other constructor", "mhl");
}

bool SpritesRendererDRClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IRendererOps) {
        *out = static_cast<IRendererOps*>(this);
        return true;
    }
    return TBaseRenderUnit::QueryInterface(iid, out);
}

void SpritesRendererDRClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    // All four slots are checked because one renderer may fill several of them.
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender)
        for (IRendererOps** slot : {&Renderers_.Burst, &Renderers_.SmokeBlend, &Renderers_.Lamp, &Renderers_.SmokeAlpha})
            ClearLinkIfSender(sender, *slot);
    TBaseRenderUnit::Message(sender, msg, param);
}

TBaseRenderUnit* SpritesRendererDRClass::CreateCopy(const TBRUClass&, TBaseRenderUnit*)
{
    ReportError("SpritesRendererDRClass.CreateCopy: forbidden", "mhl");
    return nullptr;
}

int32_t SpritesRendererDRClass::AddClient(ISpriteRender* client)
{
    if (!client) {
        ReportError("SpritesRendererDRClass.AddClient: _client = nil", "mhl");
        return -1;
    }
    // Clear sets Count_ back to 0, so the first client after it reads the camera again. Without a
    // camera, depth is measured along x from the world's origin.
    if (Count_ == 0) {
        // The camera is read once a frame, not kept: cameras come and go.
        Eye_ = {};
        Direction_ = {1, 0, 0};
        if (IViewportCamera* camera = GetCamera()) {
            camera->GetPosition(Eye_);
            camera->GetDirection(Direction_);
            Vec3Normalize(Direction_, Direction_);
        }
    }
    TD3DXVector3 p;
    client->GetPosition(p);
    const TD3DXVector3 d{p.x - Eye_.x, p.y - Eye_.y, p.z - Eye_.z};
    // Depth along the view direction, not straight distance: from the origin looking along x, a
    // sprite at (5, 3, 0) gets 5. The sign is dropped, so one at (-5, 3, 0) gets 5 too.
    const float sort = std::fabs(Vec3Dot(d, Direction_));
    client->SetSortValue(sort);
    const int32_t i = std::min(Count_, ClientCapacity - 1);
    Clients_[i] = {sort, uint32_t(i), client};
    if (Count_ < ClientCapacity) ++Count_;
    return i;
}

void SpritesRendererDRClass::Clear()
{
    std::fill_n(Clients_.get(), Count_, TClient{});
    Count_ = 0;
}

void SpritesRendererDRClass::RenderAfter()
{
    Clear();
    TBaseRenderUnit::RenderAfter();
}

// Types other than 3, 4 and 5 go to Burst. The result is null when that slot is empty.
IRendererOps* SpritesRendererDRClass::RendererFor(int32_t materialType) const
{
    switch (materialType) {
    case 3: return Renderers_.SmokeBlend;
    case 4: return Renderers_.SmokeAlpha;
    case 5: return Renderers_.Lamp;
    default: return Renderers_.Burst;
    }
}

void SpritesRendererDRClass::RenderSelf()
{
    if (Count_ < 1) return;
    // Far sprites come first, so that nearer ones blend over them; equal depths keep the order of
    // registration.
    std::sort(Clients_.get(), Clients_.get() + Count_, [](const TClient& a, const TClient& b) {
        return a.Sort != b.Sort ? a.Sort > b.Sort : a.Order < b.Order;
    });
    IRendererOps* current = RendererFor(Clients_[0].Client->GetMaterialType());
    // Clients left in the renderer from elsewhere must not be drawn with this run.
    if (current) current->Clear();
    for (int32_t i = 0; i < Count_; ++i) {
        ISpriteRender* c = Clients_[i].Client;
        IRendererOps* r = RendererFor(c->GetMaterialType());
        // Flushing at each change of renderer keeps the depth order across materials. Types 3, 3,
        // 5, 3 make three runs, SmokeBlend, Lamp and SmokeBlend again, rather than two merged
        // ones.
        if (r != current) {
            if (current) {
                current->Render();
                // Emptied at once, or a later run through the same renderer would draw these
                // sprites a second time.
                current->Clear();
            }
            current = r;
        }
        // A renderer that is gone leaves its sprites undrawn.
        if (current) current->AddClient(c);
    }
    // The last run has no change of renderer after it to flush it.
    if (current) {
        current->Render();
        current->Clear();
    }
}
