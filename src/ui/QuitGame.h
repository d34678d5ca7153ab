#pragma once
// The back-button exit, one per process (a second copy destroys itself; the first survives
// scene loads). Outside a match, a release of the back key (Escape) first returns a menu to
// its first page; on the first page it shows the toast "ExitGame", and a second release
// within ExitTmes seconds quits. In a match the key belongs to the game menu and is left
// alone here.

#include <string>

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

class QuitGame : public Component {
public:
    static QuitGame* Instance();

    float fadingSpeed = 1.0f;
    bool fading = false;
    float startFadingTimep = 0.0f;
    float ExitTmes = 2.0f;
    Color originalColor{1, 1, 1, 1};
    Color transparentColor{1, 1, 1, 0};

    static void ShowAndroidToastMessage(const std::string& message);

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;
};
