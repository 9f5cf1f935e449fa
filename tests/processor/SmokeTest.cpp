/*
 * Default-constructs the processor on the stack, outside any host, and checks its name.
 */
#include "processor/TolvaAudioProcessor.h"
#include <gtest/gtest.h>
TEST (Smoke, Builds) { TolvaAudioProcessor p; EXPECT_EQ (p.getName(), "TOLVA"); }
