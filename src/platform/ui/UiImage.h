#pragma once
// A picture stretched over the element's rectangle, tinted by `color`; without a picture,
// a plain rectangle of that colour. `sprite` is a picture resource path
// ("Textures/Crosshair"); code may hand a decoded picture instead (SetPicture). A filled
// image shows only the part `fillAmount` of it, from the left or the bottom (fillOrigin 0)
// or from the right or the top (fillOrigin 1): value bars use it.

#include <memory>
#include <string>

#include "platform/assets/Picture.h"
#include "platform/ui/UiGraphic.h"

enum class UiImageType { Simple, Filled };
enum class UiFillMethod { Horizontal, Vertical };

class UiImage : public UiGraphic {
public:
    ~UiImage() override;
    std::string sprite;
    UiImageType imageType = UiImageType::Simple;  // "type" names the component in data
    UiFillMethod fillMethod = UiFillMethod::Horizontal;
    int fillOrigin = 0;
    float fillAmount = 1.0f;
    bool preserveAspect = false;

    void SetSprite(std::string path);
    void SetPicture(std::shared_ptr<const Picture> picture);
    // The picture to draw (loaded on first use; null when there is none or it failed, which
    // is logged once per path).
    std::shared_ptr<const Picture> picture();

    // The part of the rectangle the image covers, and the matching picture coordinates
    // (0..1, top-left origin), after filling and aspect preservation.
    struct Shown {
        UiRect rect;
        Vector2 uvMin{0, 0};
        Vector2 uvMax{1, 1};
    };
    Shown Layout(const UiRect& rect);

private:
    std::shared_ptr<const Picture> picture_;
    std::string loadedPath_;  // the sprite path picture_ was loaded for (or failed to load)
};
