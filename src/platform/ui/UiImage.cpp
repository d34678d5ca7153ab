/*
 * Holds a picture, given directly or loaded from a path on first request, and computes which part
 * of it appears where. Layout first fits the rectangle to the picture's proportions, then cuts the
 * result down to the fill amount, so the fill is measured on the fitted picture.
 */
#include "platform/ui/UiImage.h"

#include "platform/assets/Assets.h"
#include "platform/scene/World.h"

KORVO_ENUM(UiImageType, {"Simple", static_cast<int>(UiImageType::Simple)},
           {"Filled", static_cast<int>(UiImageType::Filled)})
KORVO_ENUM(UiFillMethod, {"Horizontal", static_cast<int>(UiFillMethod::Horizontal)},
           {"Vertical", static_cast<int>(UiFillMethod::Vertical)})

KORVO_COMPONENT(UiImage, Base<UiGraphic>(), Field("sprite", &UiImage::sprite), Field("imageType", &UiImage::imageType),
                Field("fillMethod", &UiImage::fillMethod), Field("fillOrigin", &UiImage::fillOrigin),
                Field("fillAmount", &UiImage::fillAmount), Field("preserveAspect", &UiImage::preserveAspect))

UiImage::~UiImage() = default;

void UiImage::SetSprite(std::string path) {
    sprite = std::move(path);
    if (sprite.empty()) picture_.reset();
}

void UiImage::SetPicture(std::shared_ptr<const Picture> picture) {
    picture_ = std::move(picture);
    // With no path, picture() returns the given picture as it is. Forgetting the loaded path lets
    // the same sprite be loaded again if it is set later.
    sprite.clear();
    loadedPath_.clear();
}

std::shared_ptr<const Picture> UiImage::picture() {
    if (!sprite.empty() && sprite != loadedPath_) {
        // Noted before loading, so a path that fails is not tried again on every call.
        loadedPath_ = sprite;
        picture_ = Assets::LoadPicture(sprite);  // logs a missing or broken picture
    }
    return picture_;
}

UiImage::Shown UiImage::Layout(const UiRect& rect) {
    Shown s;
    s.rect = rect;
    if (preserveAspect) {
        if (auto pic = picture(); pic && pic->width > 0 && pic->height > 0 && rect.width > 0 && rect.height > 0) {
            const float aspect = static_cast<float>(pic->width) / static_cast<float>(pic->height);
            // A rectangle wider than the picture keeps its height and is centred sideways: 200 by
            // 100 in 300 by 100 gives width 200, moved right by 50.
            if (rect.width / rect.height > aspect) {
                const float w = rect.height * aspect;
                s.rect.x += (rect.width - w) * 0.5f;
                s.rect.width = w;
            } else {
                const float h = rect.width / aspect;
                s.rect.y += (rect.height - h) * 0.5f;
                s.rect.height = h;
            }
        }
    }
    // The rectangle and the picture coordinates shrink together, so the picture is cut off rather
    // than squeezed. At 0.25 of width 200, 50 remain; reversed, they start 150 further right and
    // show the picture from 0.75 on.
    if (imageType == UiImageType::Filled) {
        const float amount = Math::Clamp01(fillAmount);
        const bool reversed = fillOrigin == 1;
        if (fillMethod == UiFillMethod::Horizontal) {
            const float w = s.rect.width * amount;
            if (reversed) {
                s.rect.x += s.rect.width - w;
                s.uvMin.x = 1.0f - amount;
            } else {
                s.uvMax.x = amount;
            }
            s.rect.width = w;
        } else {
            // From the bottom by default: screen y grows downwards, picture rows top first.
            const float h = s.rect.height * amount;
            if (reversed) {
                s.uvMax.y = amount;
            } else {
                // Moves the top edge down so that the bottom stays put: 0.25 of height 100 starts
                // 75 lower and shows the lowest quarter of the picture.
                s.rect.y += s.rect.height - h;
                s.uvMin.y = 1.0f - amount;
            }
            s.rect.height = h;
        }
    }
    return s;
}
