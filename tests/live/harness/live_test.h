#pragma once
// The desktop a live test program runs on: started once before the first
// test, stopped after the last. A desktop that cannot start fails every
// test with the reason; nothing is skipped.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/live/harness/companion_session.h"
#include "tests/live/harness/live_desktop.h"
#include "tests/live/harness/probe.h"
#include "tests/live/harness/x_observer.h"

namespace tarnwick::live {

// Base of every live test: the shared desktop, its observer, and probes and
// companions started on it.
class LiveTest : public ::testing::Test {
 protected:
  void SetUp() override;

  static LiveDesktop& desktop();
  static XObserver& observer();
  // A probe window in the shared desktop, active and ready for input.
  static std::unique_ptr<Probe> startProbe(const std::string& title, const std::string& appId);
  static std::unique_ptr<CompanionSession> startCompanion();
  // Ends the companion's input and expects it to exit with status 0.
  static void expectCleanExit(CompanionSession& companion);
};

}  // namespace tarnwick::live
