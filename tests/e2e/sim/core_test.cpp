// The request loop on a simulated desktop, over pipes.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/e2e/sim/sim_session.h"

namespace tarnwick::e2e {
namespace {

TEST(SimProgram, ServesTheRequestLoopOnAScene) {
  // A scene passed as JSON goes through the constructor that writes it to a temporary file first.
  SimSession session(Json{{"process", {{"pid", 77}}}});
  Json info = session.call("info", {{"x", 1}});
  EXPECT_EQ(info["platform"], "linux");
  // Method names are matched with their case, so "Info" is not "info".
  Json unknown = session.call("Info");
  EXPECT_EQ(unknown["error"]["code"], "unknown-method");
  EXPECT_EQ(session.finish(), 0);
  EXPECT_NE(session.diagnostics().find("stdin closed"), std::string::npos);
}

TEST(SimProgram, RefusesAMissingOrMalformedScene) {
  for (const char* scene : {"/nonexistent/scene.json", "/dev/null"}) {
    SCOPED_TRACE(scene);
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      // execl returns only when it fails. The 127 after it then differs from the expected 2, so a
      // program that cannot be started does not pass as a refused scene.
      execl(TARNWICK_SIM_PROGRAM, TARNWICK_SIM_PROGRAM, scene, nullptr);
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 2);
  }
}

}  // namespace
}  // namespace tarnwick::e2e
