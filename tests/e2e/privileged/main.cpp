// Black-box tests of the privileged runner. As root, the whole test process
// first enters a private mount namespace (see sandbox.h), so that the
// runner's fixed paths exist without touching the machine.

#include <unistd.h>

#include <gtest/gtest.h>

#include "sandbox.h"
#include "sandbox_state.h"

namespace tarnwick {

std::string sandboxError = "not entered";

namespace {

// Enters the sandbox once, before the first test, and only when tests run.
class SandboxEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (::geteuid() != 0) return;
    sandboxError = enterSandbox(TARNWICK_RUNNER, TARNWICK_STANDIN, {"installer", "scutil", "networksetup"});
  }
};

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new tarnwick::SandboxEnvironment);
  return RUN_ALL_TESTS();
}
