/*
 * Checks that a default-built processor reports the name "Morvane".
 */
#include <gtest/gtest.h>
#include "processor/MorvProcessor.h"
TEST (Smoke, Constructs) { MorvProcessor p; EXPECT_EQ (p.getName(), "Morvane"); }
