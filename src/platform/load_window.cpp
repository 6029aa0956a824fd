/*
 * Shows a borderless loading window drawn by SDL's software renderer. Show builds a State from the
 * game's settings (picture, bar textures, and a label font in debug mode), places the bar and
 * label 32 pixels above the bottom, and draws. Progress stores the percent, rebuilds the label
 * texture only when the caption changes, pumps events and redraws. Hide frees everything by
 * dropping the State, and Picture reads the rendered pixels back. Every SDL object belongs to the
 * State and is destroyed with it.
 */
#include "platform/load_window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "graphics/font_raster.h"
#include "resources/game.h"

namespace tb {

namespace {

// The form's own colours: its face, the plain bar drawn where the game gives no bar images,
// and the caption label's text.
constexpr uint32_t kFace = 0xFFF0F0F0;
constexpr uint32_t kBarBack = 0xFF505050;
constexpr uint32_t kBarFull = 0xFF8CD28C;
constexpr uint32_t kLabelText = 0xFF000000;

// The controls' places: the bar's left margin and height, the label's left, width, height.
constexpr int kBarLeft = 24, kBarHeight = 16;
constexpr int kLabelLeft = 32, kLabelWidth = 273, kLabelHeight = 17;

// Splits 0xAARRGGBB into SDL's r, g, b, a order. For example, kBarFull 0xFF8CD28C gives r 0x8C, g
// 0xD2, b 0x8C and a 0xFF.
void SetDrawColor(SDL_Renderer* r, uint32_t argb) {
    SDL_SetRenderDrawColor(r, uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb),
                           uint8_t(argb >> 24));
}

// Pixels are 0xAARRGGBB, which is SDL's ARGB8888 on every host byte order.
SDL_Texture* MakeTexture(SDL_Renderer* r, const CBitmap32* b) {
    // A missing or empty bitmap gives no texture. Draw then skips the image or falls back to the
    // plain bar colours.
    if (!b || !b->exists || b->width <= 0 || b->height <= 0) return nullptr;
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                       b->width, b->height);
    // The pitch is width × 4 bytes per row of 32-bit pixels.
    if (t) SDL_UpdateTexture(t, nullptr, b->pixels.data(), b->width * 4);
    return t;
}

}  // namespace

struct LoadWindow::State {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* image = nullptr;
    SDL_Texture* back = nullptr;
    SDL_Texture* front = nullptr;
    SDL_Texture* label = nullptr;
    std::unique_ptr<FontRasterizer> font;
    // 332×92 is used only when there is no loading picture. With a picture, Show gives the window
    // the picture's size.
    int width = 332, height = 92;
    int front_width = 0, front_height = 0;
    bool bar = false, stretch = true, show_label = false;
    // empty is the whole bar track. Its y and width are set in Show, and the filled part is drawn
    // over its left end.
    SDL_Rect empty{kBarLeft, 0, 0, kBarHeight};
    SDL_Rect label_box{kLabelLeft, 0, kLabelWidth, kLabelHeight};
    SDL_Rect label_text{};
    int percent = 0;
    std::string caption;

    // The caption as black text on a transparent texture, clipped to the label.
    void MakeLabel() {
        if (label) SDL_DestroyTexture(label);
        label = nullptr;
        if (!font || caption.empty()) return;
        // Measures with the same rule that advances the pen below: a+b+c for fonts with ABC
        // widths, otherwise the glyph width. Measuring and drawing therefore agree.
        int w = 0;
        for (char c : caption) {
            const GlyphMetrics m = font->Metrics(uint8_t(c));
            w += m.has_abc ? m.a + m.b + m.c : m.width;
        }
        const int h = font->TextHeight();
        if (w <= 0 || h <= 0) return;
        // Every pixel starts as the label colour at alpha 0, so uncovered pixels stay transparent.
        std::vector<uint32_t> pixels(size_t(w) * size_t(h), kLabelText & 0x00FFFFFF);
        int pen = 0;
        GlyphImage g;
        for (char c : caption) {
            const GlyphMetrics m = font->Metrics(uint8_t(c));
            if (font->Render(uint8_t(c), g)) {
                for (int y = 0; y < g.height; ++y)
                    for (int x = 0; x < g.width; ++x) {
                        const int px = pen + g.left + x, py = g.top + y;
                        // Glyph pixels outside the measured box are skipped, such as those from a
                        // negative left offset.
                        if (px < 0 || py < 0 || px >= w || py >= h) continue;
                        uint32_t& p = pixels[size_t(py) * size_t(w) + size_t(px)];
                        // Where glyphs overlap, the stronger coverage wins instead of the two
                        // being added together.
                        const uint32_t a = std::max<uint32_t>(
                            p >> 24, g.coverage[size_t(y) * size_t(g.width) + size_t(x)]);
                        p = a << 24 | (kLabelText & 0x00FFFFFF);
                    }
            }
            pen += m.has_abc ? m.a + m.b + m.c : m.width;
        }
        label =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
        if (!label) return;
        SDL_UpdateTexture(label, nullptr, pixels.data(), w * 4);
        SDL_SetTextureBlendMode(label, SDL_BLENDMODE_BLEND);
        // Left-aligned, centred vertically in the label, cut at its right edge.
        label_text = {label_box.x, label_box.y + (label_box.h - h) / 2, std::min(w, label_box.w),
                      h};
    }

    void Draw() {
        SetDrawColor(renderer, kFace);
        // Show set the blend mode to none, so the clear and the fills overwrite pixels instead of
        // blending.
        SDL_RenderClear(renderer);
        if (image) SDL_RenderCopy(renderer, image, nullptr, nullptr);
        if (bar) {
            // Width of the full part: round(percent * empty width / 100), halves to even.
            const int w = int(std::nearbyint(percent * double(empty.w) / 100.0));
            const SDL_Rect full{empty.x, empty.y, w, empty.h};
            if (back) {
                SDL_RenderCopy(renderer, back, nullptr, &empty);
            } else {
                SetDrawColor(renderer, kBarBack);
                SDL_RenderFillRect(renderer, &empty);
            }
            if (w > 0) {
                if (!front) {
                    SetDrawColor(renderer, kBarFull);
                    SDL_RenderFillRect(renderer, &full);
                } else if (stretch) {
                    // Stretch scales the whole front image into the filled part. The other branch
                    // crops it to the leftmost w pixels at natural size, with the height capped at
                    // the bar's 16.
                    SDL_RenderCopy(renderer, front, nullptr, &full);
                } else {
                    const SDL_Rect src{0, 0, std::min(w, front_width),
                                       std::min(kBarHeight, front_height)};
                    const SDL_Rect dst{full.x, full.y, src.w, src.h};
                    SDL_RenderCopy(renderer, front, &src, &dst);
                }
            }
        }
        if (show_label && label) {
            // The source width equals label_text.w, so a long caption is cut at the label's edge
            // rather than squeezed.
            const SDL_Rect src{0, 0, label_text.w, label_text.h};
            SDL_RenderCopy(renderer, label, &src, &label_text);
        }
        SDL_RenderPresent(renderer);
    }

    ~State() {
        // Textures go before the renderer that made them, and the renderer goes before its window.
        for (SDL_Texture* t : {image, back, front, label})
            if (t) SDL_DestroyTexture(t);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
    }
};

LoadWindow::LoadWindow() = default;
LoadWindow::~LoadWindow() = default;

void LoadWindow::Show(const Game& game) {
    // Dropping any earlier State first means a second Show replaces the old window. Without video,
    // state_ stays null and Progress does nothing.
    state_.reset();
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    const GameSettings& s = game.settings;
    auto st = std::make_unique<State>();
    const CBitmap32* picture = s.LoadingImage && s.LoadingImage->exists &&
                                       s.LoadingImage->width > 0 && s.LoadingImage->height > 0
                                   ? &*s.LoadingImage
                                   : nullptr;
    if (picture) {
        st->width = picture->width;
        st->height = picture->height;
    }
    // Centred on the screen: (screen - window) div 2.
    st->window = SDL_CreateWindow("Tamberlo Player", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  st->width, st->height, SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
    // On these early returns st frees whatever was made, and state_ stays null.
    if (!st->window) return;
    st->renderer = SDL_CreateRenderer(st->window, -1, SDL_RENDERER_SOFTWARE);
    if (!st->renderer) return;
    SDL_SetRenderDrawBlendMode(st->renderer, SDL_BLENDMODE_NONE);
    st->image = MakeTexture(st->renderer, picture);
    st->bar = s.ShowProgressBar;
    st->stretch = s.ScaleProgressBar;
    if (st->bar) {
        st->back = MakeTexture(st->renderer, s.ProgressBackImage ? &*s.ProgressBackImage : nullptr);
        st->front =
            MakeTexture(st->renderer, s.ProgressFrontImage ? &*s.ProgressFrontImage : nullptr);
        // The front size is recorded only for an existing image. Draw's crop uses it to avoid
        // reading past the image.
        if (s.ProgressFrontImage && s.ProgressFrontImage->exists) {
            st->front_width = s.ProgressFrontImage->width;
            st->front_height = s.ProgressFrontImage->height;
        }
    }
    st->show_label = game.debug && s.ShowProgressBar;
    if (st->show_label) st->font = FontRasterizer::Open("Arial", 8, false, false);
    // The bar and label sit 32 pixels above the bottom, so a 92-pixel window puts them at y 60.
    // The track spans the window minus 24-pixel margins, which is 284 for a 332-pixel width.
    st->empty.y = st->label_box.y = st->height - 32;
    st->empty.w = st->width - 2 * st->empty.x;
    // Alpha below 255 sets the window's opacity, with negatives clamped to 0. For example, 128
    // gives about 0.50.
    if (s.LoadingImageAlpha < 255)
        SDL_SetWindowOpacity(st->window, float(std::max(0, s.LoadingImageAlpha)) / 255.0f);
    // state_ must be set before Progress, because Progress returns at once while it is null. The
    // first caption is "Loading".
    state_ = std::move(st);
    Progress(0, "Loading");
    SDL_ShowWindow(state_->window);
    state_->Draw();
}

void LoadWindow::Progress(int percent, std::string_view caption) {
    if (!state_) return;
    state_->percent = percent;
    // When the label is off, the caption is never stored or drawn.
    if (state_->show_label && caption != state_->caption) {
        state_->caption.assign(caption);
        state_->MakeLabel();
    }
    SDL_PumpEvents();  // keep the window responsive during long steps
    state_->Draw();
}

void LoadWindow::Hide() {
    state_.reset();
}

bool LoadWindow::Shown() const {
    return state_ != nullptr;
}

CBitmap32 LoadWindow::Picture() const {
    CBitmap32 out;
    if (!state_) return out;
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(state_->renderer, &w, &h) != 0 || w < 1 || h < 1) return out;
    CBitmap32 b(w, h);
    if (SDL_RenderReadPixels(state_->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, b.pixels.data(),
                             b.width * 4) != 0)
        return out;
    // Alpha is forced to 0xFF, so every pixel of the returned picture is opaque whatever the
    // read-back alpha was.
    for (uint32_t& p : b.pixels) p |= 0xFF000000u;
    return b;
}

}  // namespace tb
