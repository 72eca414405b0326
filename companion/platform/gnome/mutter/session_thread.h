#pragma once
// The companion's own connection to the session bus for mutter's remote
// desktop, served by one thread. Mutter accepts a session's calls only from
// the connection that made it, so input and clipboard share this one; the
// thread keeps reading it while the request thread is busy or idle, so that
// the clipboard can answer a paste at any time. Other threads ask it for
// results, each by its deadline.

#include <dbus/dbus.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "companion/platform/dbus/bus.h"
#include "companion/platform/linux/service_thread.h"

namespace tarnwick::mutter {

// The most a send waits for the socket to take its message.
inline constexpr std::chrono::milliseconds kFlushBound{1000};

// The thread and its connection.
class SessionThread : linux::ServiceLoop {
 public:
  // Connects to the session bus at the address, or to the one named by
  // DBUS_SESSION_BUS_ADDRESS; nothing when there is none.
  static std::unique_ptr<SessionThread> open(const std::string& busAddress = {});
  // Stops the thread and waits for it.
  ~SessionThread() override;
  SessionThread(const SessionThread&) = delete;
  SessionThread& operator=(const SessionThread&) = delete;

  // Every signal the connection receives goes here, on the thread, between
  // jobs (never inside a call). Set before start().
  void onSignal(std::function<void(DBusMessage*)> handler) { signalHandler_ = std::move(handler); }
  void start() { jobs_->start(*this); }
  // Runs the job on the thread and hands back its result; `lost` when it
  // has not finished by the deadline (and margin).
  template <typename T>
  T ask(std::type_identity_t<std::function<T()>> job, dbus::Deadline deadline, T lost) {
    return jobs_->ask<T>(std::move(job), deadline, std::move(lost));
  }
  // As ask, with every call, send and pause in the job ending by the
  // deadline, each also within its own bound.
  template <typename T>
  T askBy(std::type_identity_t<std::function<T()>> job, dbus::Deadline deadline, T lost) {
    auto bounded = [this, deadline, job = std::move(job)] {
      jobDeadline_ = deadline;
      T result = job();
      jobDeadline_.reset();
      return result;
    };
    return jobs_->ask<T>(std::move(bounded), deadline, std::move(lost));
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
  SessionThread(DBusConnection* connection, std::unique_ptr<linux::ServiceThread> jobs)
      : connection_(connection), jobs_(std::move(jobs)) {}
  static DBusHandlerResult filter(DBusConnection*, DBusMessage* message, void* self);
  void afterJob() override { dispatchIncoming(); }
  void takeIn() override { dispatchIncoming(); }
  void beforeWait(std::vector<pollfd>& fds) override;
  void afterWait(std::span<const pollfd> fds) override;
  void dispatchIncoming();
  // The sooner of `span` from now and the running job's deadline.
  dbus::Deadline stepDeadline(std::chrono::milliseconds span) const;

  DBusConnection* connection_;
  std::unique_ptr<linux::ServiceThread> jobs_;
  std::function<void(DBusMessage*)> signalHandler_;
  std::deque<DBusMessage*> signals_;  // received, not yet handled; thread only
  std::optional<dbus::Deadline> jobDeadline_;  // of the job running; thread only
  bool watchingBus_ = false;  // the bus's socket is among the descriptors slept on; thread only
};

}  // namespace tarnwick::mutter
