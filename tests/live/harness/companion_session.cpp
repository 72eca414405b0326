/*
 * Runs one child program per session and exchanges JSON lines with it: a request goes out under a
 * fresh id, then one line is read back as its reply. call() builds on request() and unwraps the
 * result; a missing or unsuccessful reply becomes a test failure and null. The child's standard
 * error collects in a log file of the session's own, which failure messages quote and the
 * destructor deletes.
 */
#include "tests/live/harness/companion_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarnwick::live {
namespace {

const std::string kCompanionProgram = TARNWICK_LIVE_COMPANION;

std::string freshLogPath() {
  static std::atomic<int> serial{0};
  return std::filesystem::temp_directory_path() /
         ("tarnwick-live-companion-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".log");
}

}  // namespace

CompanionSession::CompanionSession(const EnvMap& env) : errPath_(freshLogPath()) {
  // LiveProcess appends to this file, so a leftover of the same name would mix old text into
  // diagnostics().
  std::filesystem::remove(errPath_);
  process_ = std::make_unique<LiveProcess>(std::vector<std::string>{kCompanionProgram}, env, errPath_);
}

CompanionSession::CompanionSession(LiveDesktop& desktop) : CompanionSession(desktop, desktop.env()) {}

CompanionSession::CompanionSession(LiveDesktop& desktop, const EnvMap& env) : errPath_(freshLogPath()) {
  std::filesystem::remove(errPath_);
  process_ = std::make_unique<LiveProcess>(desktop.command({desktop.share(kCompanionProgram)}), env, errPath_);
}

CompanionSession::~CompanionSession() {
  // Ends and reaps the child while its log still has a name; left to member destruction, this
  // would happen after the removal.
  process_.reset();
  std::filesystem::remove(errPath_);
}

Json CompanionSession::request(const std::string& method, const Json& params) {
  int64_t id = nextId_++;
  Json line = {{"id", id}, {"method", method}, {"params", params}};
  if (!process_->write(line.dump() + "\n")) {
    ADD_FAILURE() << "the companion no longer reads its input; it said:\n" << diagnostics();
    return nullptr;
  }
  // Long texts and drags hold the reply for a while: wait generously.
  std::optional<std::string> reply = process_->readLine(deadlineIn(std::chrono::minutes(2)));
  if (!reply) {
    ADD_FAILURE() << "no reply to " << line.dump() << "; the companion said:\n" << diagnostics();
    return nullptr;
  }
  // With exceptions off, text that is not JSON becomes a discarded value, which is no object, so
  // the check below fails the test.
  Json parsed = Json::parse(*reply, nullptr, false);
  EXPECT_TRUE(parsed.is_object() && parsed.value("id", Json()) == id) << "reply to " << line.dump() << ": " << *reply;
  return parsed;
}

Json CompanionSession::call(const std::string& method, const Json& params) {
  Json reply = request(method, params);
  // A null from request() fails here too, so one lost reply records two failures.
  if (!reply.is_object() || reply.value("ok", false) != true || !reply.contains("result")) {
    ADD_FAILURE() << method << " " << params.dump() << " gave " << reply.dump();
    return nullptr;
  }
  return reply["result"];
}

std::optional<int> CompanionSession::finish() {
  process_->closeStdin();
  return process_->waitExit(deadlineIn());
}

std::string CompanionSession::diagnostics() const {
  std::ifstream in(errPath_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace tarnwick::live
