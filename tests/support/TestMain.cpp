// Test entry point: every test program starts with the data folder pointed at the
// repository's data/ and the log printing only errors, so test output stays readable.
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/assets/Assets.h"
#include "platform/log/Log.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const char* data = std::getenv("KORVO_DATA_DIR");
    Assets::SetDataDirectory(data && *data ? data : KORVO_DATA_DIR);
    LogLevel level = LogLevel::Error;
    if (const char* env = std::getenv("KORVO_TEST_LOG_LEVEL")) Log::ParseLevel(env, level);
    Log::SetLevel(level);
    return RUN_ALL_TESTS();
}
