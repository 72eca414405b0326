#pragma once
// The companion's own connection to the session bus for mutter's remote
// desktop, served by one thread. Mutter accepts a session's calls only from
// the connection that made it, so input and clipboard share this one; the
// thread keeps reading it while the request thread is busy or idle, so that
// the clipboard can answer a paste at any time. Other threads post jobs and
// take their results with a bounded wait.

#include <dbus/dbus.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "companion/platform/dbus/bus.h"
#include "companion/platform/x11/backend_thread.h"

namespace tarnwick::mutter {

// How much longer than the thread's own bounds a caller waits for a job's
// result: it only guards against a thread that does not answer at all.
inline constexpr std::chrono::milliseconds kHandoffMargin{500};
// The most a send waits for the socket to take its message.
inline constexpr std::chrono::milliseconds kFlushBound{1000};

// The thread and its connection.
class SessionThread {
 public:
  // Connects to the session bus at the address, or to the one named by
  // DBUS_SESSION_BUS_ADDRESS; nothing when there is none.
  static std::unique_ptr<SessionThread> open(const std::string& busAddress = {});
  // Stops the thread and waits for it.
  ~SessionThread();
  SessionThread(const SessionThread&) = delete;
  SessionThread& operator=(const SessionThread&) = delete;

  // Every signal the connection receives goes here, on the thread, between
  // jobs (never inside a call). Set before start().
  void onSignal(std::function<void(DBusMessage*)> handler) { signalHandler_ = std::move(handler); }
  void start();
  // Runs the job on the thread, after the jobs posted before it.
  void post(std::function<void()> job);
  // Runs the job on the thread and hands back its result; nothing when it
  // has not finished within the wait.
  template <typename T>
  std::optional<T> ask(std::function<T()> job, std::chrono::milliseconds wait) {
    auto slot = std::make_shared<x11::Handoff<T>>();
    post([slot, job = std::move(job)] { slot->give(job()); });
    return slot->take(wait);
  }
  // Runs the job on the thread with every call, send and pause in it ending
  // by the deadline, each also within its own bound, and hands back its
  // result; nothing when it has not finished by the deadline (and margin).
  template <typename T>
  std::optional<T> askBy(std::function<T()> job, dbus::Deadline deadline) {
    auto slot = std::make_shared<x11::Handoff<T>>();
    post([this, slot, deadline, job = std::move(job)] {
      jobDeadline_ = deadline;
      T result = job();
      jobDeadline_.reset();
      slot->give(std::move(result));
    });
    return slot->take(deadline - std::chrono::steady_clock::now() + kHandoffMargin);
  }

  // On the thread: a method call answered within timeoutMs (and by the
  // job's deadline).
  dbus::Reply call(DBusMessage* message, int timeoutMs);
  // On the thread, inside a job: handles the signals received so far now
  // rather than after the job.
  void handleSignals() { dispatchIncoming(); }
  // On the thread: sends a message that wants no answer, waiting at most
  // kFlushBound (and the job's deadline) for the socket to take it.
  void send(DBusMessage* message);
  // On the thread: receive the signals the match rule names.
  void addMatch(const std::string& rule);
  // On the thread: waits that long, or until the job's deadline.
  void pause(std::chrono::milliseconds span);
  bool connected() const;

 private:
  SessionThread(DBusConnection* connection, int wakeFd) : connection_(connection), wakeFd_(wakeFd) {}
  static DBusHandlerResult filter(DBusConnection*, DBusMessage* message, void* self);
  void run();
  bool runJobs();
  void dispatchIncoming();
  // The sooner of `span` from now and the running job's deadline.
  dbus::Deadline stepDeadline(std::chrono::milliseconds span) const;

  DBusConnection* connection_;
  int wakeFd_;
  std::function<void(DBusMessage*)> signalHandler_;
  std::deque<DBusMessage*> signals_;  // received, not yet handled; thread only
  std::optional<dbus::Deadline> jobDeadline_;  // of the job running; thread only
  std::thread thread_;
  std::mutex jobsMutex_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;  // guarded by jobsMutex_
};

}  // namespace tarnwick::mutter
