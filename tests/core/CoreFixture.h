#pragma once
// A world on the manual clock with the save store in a temporary folder, the registry and
// the localization table reset, as a fresh process would have them.

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/Korvo.h"
#include "core/Localization.h"
#include "platform/assets/Assets.h"
#include "platform/gui/Gui.h"
#include "platform/gui/RecordingGuiBackend.h"
#include "platform/scene/World.h"
#include "platform/store/Prefs.h"

class CoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        saveDir = std::filesystem::temp_directory_path() /
                  ("korvo-core-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(saveDir);
        Prefs::Open(saveDir.string());
        world.MakeCurrent();
        Korvo::Reset();
        Localization::ResetForTests();
        gui = static_cast<RecordingGuiBackend*>(&Gui::BackendOf(world));
    }
    void TearDown() override {
        Prefs::Close();
        std::filesystem::remove_all(saveDir);
        Localization::ResetForTests();
    }
    World world;
    RecordingGuiBackend* gui = nullptr;
    std::filesystem::path saveDir;
    static inline int counter = 0;
};
