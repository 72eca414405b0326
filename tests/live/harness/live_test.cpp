#include "tests/live/harness/live_test.h"

#include <sys/wait.h>

namespace tarnwick::live {
namespace {

// Starts the shared desktop before the first test and stops it after the
// last, remembering why it could not start.
class SharedDesktop : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!desktop.start(failure)) return;
    observer = std::make_unique<XObserver>(desktop.env());
    if (!observer->connected()) failure = "no X connection to " + desktop.display();
  }
  void TearDown() override {
    observer.reset();
    desktop.stop();
  }

  LiveDesktop desktop;
  std::unique_ptr<XObserver> observer;
  std::string failure;
};

SharedDesktop* shared = nullptr;

}  // namespace

void LiveTest::SetUp() {
  ASSERT_NE(shared, nullptr);
  ASSERT_TRUE(shared->failure.empty()) << "the test desktop did not start: " << shared->failure;
}

LiveDesktop& LiveTest::desktop() { return shared->desktop; }

XObserver& LiveTest::observer() { return *shared->observer; }

std::unique_ptr<Probe> LiveTest::startProbe(const std::string& title, const std::string& appId) {
  auto probe = std::make_unique<Probe>(desktop().env(), title, appId);
  EXPECT_TRUE(probe->ready()) << "probe " << title << " reported no window";
  if (probe->ready()) {
    EXPECT_TRUE(observer().awaitActive(probe->window())) << "probe " << title << " never active";
  }
  return probe;
}

std::unique_ptr<CompanionSession> LiveTest::startCompanion() {
  return std::make_unique<CompanionSession>(desktop().env());
}

void LiveTest::expectCleanExit(CompanionSession& companion) {
  std::optional<int> status = companion.finish();
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << companion.diagnostics();
}

}  // namespace tarnwick::live

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  tarnwick::live::shared = new tarnwick::live::SharedDesktop;
  ::testing::AddGlobalTestEnvironment(tarnwick::live::shared);  // gtest owns it
  return RUN_ALL_TESTS();
}
