// The graphics device of a run without a page (node): there is no canvas, so the device never
// gets a surface (Init fails and says so). The core runs without a device as it does for
// any platform that prepares none: what would be drawn is not, captures are empty, the states
// the game sets read back.
#include <algorithm>
#include <string>

#include "graphics/device.h"
#include "graphics/matrix.h"

namespace tb {

namespace {

// Init stores this message, and LastError returns it.
constexpr const char* kNoCanvas = "Cannot draw: there is no page with a canvas to draw on.";

}  // namespace

// Impl holds only the states the game reads back. The 640x480 region never changes because
// SetRegionSize ignores its arguments, and world stays the identity because SetWorldTransform
// discards its matrix.
struct GraphicsDevice::Impl {
    std::string error;
    int32_t region_w = 640, region_h = 480;
    Matrix4 world = IdentityMatrix();
    bool interpolation = true, texture_repeat = false, mode3d = false, perspective = false;
    bool vsync = false;
    double depth = 0;
};

GraphicsDevice::GraphicsDevice() : impl_(std::make_unique<Impl>()) {}
GraphicsDevice::~GraphicsDevice() = default;

// The vsync option is recorded so that VSync reads it back, then Init fails. Exists stays false,
// so GameWindow's drawing and capture paths return false or an empty bitmap.
bool GraphicsDevice::Init(const DeviceOptions& options, int32_t, int32_t) {
    impl_->vsync = options.vsync;
    impl_->error = kNoCanvas;
    return false;
}

// There is no display, so the desktop depth is 0.
int32_t GraphicsDevice::DesktopDepth(bool) {
    return 0;
}

bool GraphicsDevice::Reset() {
    return false;
}

void GraphicsDevice::Release() {}

bool GraphicsDevice::Exists() const {
    return false;
}

// Before Init this is an empty string; after Init it is kNoCanvas.
const char* GraphicsDevice::LastError() const {
    return impl_->error.c_str();
}

void* GraphicsDevice::NativeWindow() const {
    return nullptr;
}

void* GraphicsDevice::NativeContext() const {
    return nullptr;
}

void GraphicsDevice::SetRegionSize(int32_t, int32_t) {}

int32_t GraphicsDevice::RegionWidth() const {
    return impl_->region_w;
}

int32_t GraphicsDevice::RegionHeight() const {
    return impl_->region_h;
}

void GraphicsDevice::SetViewport(int32_t, int32_t, int32_t, int32_t) {}
void GraphicsDevice::SetProjection(double, double, double, double, double) {}
void GraphicsDevice::SetViewTransform(const Matrix4&) {}
void GraphicsDevice::SetProjectionTransform(const Matrix4&) {}
void GraphicsDevice::SetWorldTransform(const Matrix4&) {}

// Always the identity matrix, whatever transform was set.
Matrix4 GraphicsDevice::WorldTransform() const {
    return impl_->world;
}

// No scene ever begins, and each present call below returns false.
bool GraphicsDevice::BeginScene() {
    return false;
}

bool GraphicsDevice::EndAndPresent(int32_t, int32_t, int32_t, int32_t, uint32_t) {
    return false;
}

bool GraphicsDevice::PresentOnly(int32_t, int32_t, int32_t, int32_t, uint32_t) {
    return false;
}

bool GraphicsDevice::PresentWithOverlay(int32_t, int32_t, int32_t, int32_t, uint32_t,
                                        const std::function<void()>&) {
    return false;
}

void GraphicsDevice::Clear(uint32_t) {}
void GraphicsDevice::ClearZ() {}

// Each capture returns a default-constructed CBitmap32.
CBitmap32 GraphicsDevice::Capture(int32_t, int32_t, int32_t, int32_t) {
    return {};
}

CBitmap32 GraphicsDevice::CaptureClient(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                        uint32_t) {
    return {};
}

CBitmap32 GraphicsDevice::CaptureTexture(DeviceTexture, int32_t, int32_t, int32_t, int32_t) {
    return {};
}

void GraphicsDevice::SetBlend(BlendFactor, BlendFactor) {}
void GraphicsDevice::SetBlendMode(int32_t) {}

// Interpolation starts on, and texture repeat starts off; both only store the flag.
void GraphicsDevice::SetInterpolation(bool on) {
    impl_->interpolation = on;
}

bool GraphicsDevice::Interpolation() const {
    return impl_->interpolation;
}

void GraphicsDevice::SetTextureBlending(bool) {}

void GraphicsDevice::SetTextureRepeat(bool on) {
    impl_->texture_repeat = on;
}

bool GraphicsDevice::TextureRepeat() const {
    return impl_->texture_repeat;
}

void GraphicsDevice::SetDepthTest(bool) {}
void GraphicsDevice::SetLighting(bool) {}
void GraphicsDevice::SetShading(bool) {}
void GraphicsDevice::SetFog(bool, uint32_t, double, double) {}
void GraphicsDevice::SetCulling(bool) {}

// In 3D mode a number is clamped to ±16000, and a NaN becomes 0. For example, 20000 becomes 16000
// in 3D, and any value becomes 0 outside 3D.
void GraphicsDevice::SetDepth(double z) {
    // 2D vertices lie in one plane outside 3D mode.
    impl_->depth = impl_->mode3d && z == z ? std::clamp(z, -16000.0, 16000.0) : 0;
}

double GraphicsDevice::Depth() const {
    return impl_->depth;
}

// Leaving 3D mode resets depth to 0, so a depth set in 3D does not carry into 2D drawing.
void GraphicsDevice::Set3DMode(bool on, bool perspective) {
    impl_->mode3d = on;
    impl_->perspective = perspective;
    if (!on) impl_->depth = 0;
}

bool GraphicsDevice::Is3DMode() const {
    return impl_->mode3d;
}

bool GraphicsDevice::Perspective() const {
    return impl_->perspective;
}

void GraphicsDevice::SetVSync(bool on) {
    impl_->vsync = on;
}

bool GraphicsDevice::VSync() const {
    return impl_->vsync;
}

void GraphicsDevice::SetLight(int, const DeviceLight&) {}
void GraphicsDevice::EnableLight(int, bool) {}
void GraphicsDevice::SetAmbient(uint32_t) {}
void GraphicsDevice::ApplyStates() {}
void GraphicsDevice::SelectTexture(DeviceTexture) {}
void GraphicsDevice::Draw(Primitive, std::span<const PlainVertex>) {}
void GraphicsDevice::Draw(Primitive, std::span<const TexVertex>) {}
void GraphicsDevice::Draw(Primitive, std::span<const LitVertex>) {}

// Buffer and texture handles are always 0, and loading a texture fails.
DeviceBuffer GraphicsDevice::CreateBuffer(std::span<const LitVertex>) {
    return 0;
}

void GraphicsDevice::FreeBuffer(DeviceBuffer) {}
void GraphicsDevice::DrawBuffer(DeviceBuffer, Primitive, size_t, size_t) {}
void GraphicsDevice::Flush() {}

uint64_t GraphicsDevice::DriverDrawCalls() const {
    return 0;
}

DeviceTexture GraphicsDevice::CreateTexture(int32_t, int32_t, bool, int32_t&, int32_t&) {
    return 0;
}

bool GraphicsDevice::LoadTexture(DeviceTexture, int32_t, int32_t, const uint32_t*) {
    return false;
}

void GraphicsDevice::FreeTexture(DeviceTexture) {}

// The render target cannot be changed, and RenderTarget stays 0.
bool GraphicsDevice::SetRenderTarget(DeviceTexture) {
    return false;
}

DeviceTexture GraphicsDevice::RenderTarget() const {
    return 0;
}

void GraphicsDevice::CopyRect(DeviceTexture, int32_t, int32_t, DeviceTexture, int32_t, int32_t,
                              int32_t, int32_t) {}

// The screen size is 0, so GameWindow::Center places the client at minus half its size.
int32_t GraphicsDevice::ScreenWidth() const {
    return 0;
}

int32_t GraphicsDevice::ScreenHeight() const {
    return 0;
}

// The depth and frequency are the fixed values 32 and 60, reported without a display.
int32_t GraphicsDevice::DisplayDepth() const {
    return 32;
}

int32_t GraphicsDevice::DisplayFrequency() const {
    return 60;
}

bool GraphicsDevice::TestDisplayMode(int32_t, int32_t, int32_t, int32_t) const {
    return false;
}

// With no canvas the client area is 0 by 0.
int32_t GraphicsDevice::ClientWidth() const {
    return 0;
}

int32_t GraphicsDevice::ClientHeight() const {
    return 0;
}

}  // namespace tb
