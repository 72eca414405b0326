#pragma once
// Whether the test process got into its sandbox, and the fixture every
// black-box test of the runner uses.

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "harness.h"

namespace tarnwick {

// Empty once the sandbox was entered; otherwise why not.
extern std::string sandboxError;

// Skips without root, fails when the sandbox could not be made; gives each test its own owner directory.
class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the runner's tests need root";
    ASSERT_EQ(sandboxError, "");
    owner = newOwner();
    ASSERT_FALSE(owner.directory.empty());
  }
  Json request(const std::vector<std::string>& argv) const { return requestFor(argv, owner); }

  Owner owner;
};

}  // namespace tarnwick
