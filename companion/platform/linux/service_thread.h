#pragma once
// A thread that serves one connection of the companion's own (an X
// display, a Wayland compositor, the session bus). Other threads post jobs
// to it, or ask it for an answer by a deadline; between jobs it sleeps on
// the connection's descriptors and on the deadlines of the services it
// runs. What the connection does between jobs is its ServiceLoop's; the
// queue, the waking, the stopping, the deadlines and the answers are here.
//
//   std::unique_ptr<ServiceThread> thread = ServiceThread::create();
//   thread->add(service);  // deadlines, and told when the connection is lost
//   thread->start(loop);
//   bool owned = thread->askLater<bool>([&](Reply<bool> reply) { owner.own(item, reply); },
//                                       deadlineAfter(kStepBound), false);

#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <type_traits>
#include <vector>

namespace tarnwick::linux {

using ServiceClock = std::chrono::steady_clock;
using Deadline = ServiceClock::time_point;

inline Deadline deadlineAfter(std::chrono::milliseconds span) { return ServiceClock::now() + span; }

// How much longer than an ask's deadline its waiter waits. The thread keeps
// its own bounds; this only guards against a thread that does not answer
// at all.
inline constexpr std::chrono::milliseconds kAnswerMargin{500};

// The earlier of two deadlines, either of which may be absent.
std::optional<Deadline> earliest(std::optional<Deadline> a, std::optional<Deadline> b);

// Gives a job's answer, now or later, on the thread; only the first counts.
template <typename T>
using Reply = std::function<void(T)>;

// A part of what a thread serves that may run out of time and must hear
// when the connection goes; every call on the thread.
class TimedService {
 public:
  virtual ~TimedService() = default;
  // The earliest time something of it runs out, if any.
  virtual std::optional<Deadline> deadline() const { return std::nullopt; }
  // Called once a deadline has passed.
  virtual void expire(Deadline) {}
  // The connection is gone: finish whatever waits, as failed.
  virtual void lost() {}
};

// What a thread does with its connection between jobs; every call on the
// thread. A turn: the jobs, takeIn, the services' deadlines, beforeWait,
// the sleep, afterWait.
class ServiceLoop {
 public:
  virtual ~ServiceLoop() = default;
  // After each job.
  virtual void afterJob() {}
  // Takes in what the connection has brought, before deadlines are checked.
  virtual void takeIn() {}
  // Adds the descriptors to sleep on (a negative descriptor is skipped).
  virtual void beforeWait(std::vector<pollfd>& fds) = 0;
  // After the sleep: the descriptors as added, with what poll found.
  virtual void afterWait(std::span<const pollfd>) {}
};

// One answer waited for: the thread gives the lost value to each that is
// still open when the connection goes or the thread stops.
class OpenAnswer {
 public:
  virtual ~OpenAnswer() = default;
  virtual void giveLost() = 0;
};

// One value handed from the thread to the one that waits for it. Shared, so
// that a waiter that gave up leaves nothing dangling.
template <typename T>
class Answer : public OpenAnswer {
 public:
  explicit Answer(T lost) : lost_(std::move(lost)) {}
  void give(T value) {
    std::lock_guard lock(mutex_);
    if (!value_) value_ = std::move(value);
    ready_.notify_all();
  }
  void giveLost() override { give(lost_); }
  // The value, or the lost one when none came by the time.
  T take(Deadline until) {
    std::unique_lock lock(mutex_);
    ready_.wait_until(lock, until, [&] { return value_.has_value(); });
    return value_ ? std::move(*value_) : lost_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<T> value_;
  const T lost_;
};

// The thread, its job queue and the timed services it runs.
class ServiceThread {
 public:
  // Nothing when no wake-up descriptor can be had.
  static std::unique_ptr<ServiceThread> create();
  // Stops the thread and waits for it.
  ~ServiceThread();
  ServiceThread(const ServiceThread&) = delete;
  ServiceThread& operator=(const ServiceThread&) = delete;

  // Services are added before start(); they must outlive the thread's run.
  void add(TimedService& service) { services_.push_back(&service); }
  // The loop must outlive the thread's run.
  void start(ServiceLoop& loop);
  // Stops the thread and waits for it; jobs not yet run are dropped and
  // every open answer gets its lost value at once. Owners call it before
  // what the loop and the services use goes.
  void stop();

  // Runs the job on the thread, after the jobs posted before it.
  void post(std::function<void()> job);
  // Runs the job on the thread and hands back its result, or `lost` when
  // it has none by the deadline (and margin), the connection is lost or
  // the thread stops.
  template <typename T>
  T ask(std::type_identity_t<std::function<T()>> job, Deadline deadline, T lost) {
    return askLater<T>([job = std::move(job)](Reply<T> reply) { reply(job()); }, deadline, std::move(lost));
  }
  // As ask, for a job that answers through its reply, then or later (from
  // a service on the thread).
  template <typename T>
  T askLater(std::type_identity_t<std::function<void(Reply<T>)>> job, Deadline deadline, T lost) {
    auto answer = std::make_shared<Answer<T>>(std::move(lost));
    enqueue([answer, job = std::move(job)] { job([answer](T value) { answer->give(std::move(value)); }); }, answer);
    return answer->take(deadline + kAnswerMargin);
  }

  // On the thread: the connection is gone. The services hear it first,
  // then every open answer gets its lost value. Once only.
  void lose();
  // On the thread (or before start()).
  bool alive() const { return !lost_; }

 private:
  explicit ServiceThread(int wakeFd) : wakeFd_(wakeFd) {}
  void enqueue(std::function<void()> job, std::shared_ptr<OpenAnswer> answer);
  void wake();
  void run();
  bool runJobs();
  void expireDeadlines();
  int pollTimeoutMs() const;
  void giveLost(std::vector<std::weak_ptr<OpenAnswer>> answers);

  int wakeFd_;
  ServiceLoop* loop_ = nullptr;
  std::vector<TimedService*> services_;
  std::thread thread_;
  std::mutex mutex_;
  std::deque<std::function<void()>> jobs_;        // guarded by mutex_
  std::vector<std::weak_ptr<OpenAnswer>> open_;   // guarded by mutex_
  bool stopping_ = false;                         // guarded by mutex_
  bool lost_ = false;                             // thread only
};

}  // namespace tarnwick::linux
