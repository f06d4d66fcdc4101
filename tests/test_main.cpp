/*
 * Runs all registered tests after GoogleTest has taken its flags.
 */
#include <gtest/gtest.h>

#include "platform/testing/TestDriver.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ka::test::EnsureApplication();
  return RUN_ALL_TESTS();
}
