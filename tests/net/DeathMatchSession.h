#pragma once
// A SessionBed on the arena with the shipped death-match rules, for the tests of the team
// death match; the island and its short-zone rules are the play scene again after each test.

#include <gtest/gtest.h>

#include "SessionBed.h"

class DeathMatchSession : public ::testing::Test, protected SessionBed {
protected:
    void SetUp() override {
        playScene = "arena";
        rules = "match/DeathMatch";
    }
    void TearDown() override {
        playScene = "island";
        rules = "match/tests/ShortZone";
    }
};
