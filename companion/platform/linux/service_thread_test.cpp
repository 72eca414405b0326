#include "companion/platform/linux/service_thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <latch>
#include <string>

namespace tarnwick::linux {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A connection made of a pipe: it is lost once the write end is closed.
class PipeLoop : public ServiceLoop {
 public:
  PipeLoop() {
    int ends[2];
    if (::pipe(ends) == 0) {
      read_ = ends[0];
      write_ = ends[1];
    }
  }
  ~PipeLoop() override {
    ::close(read_);
    closeWriteEnd();
  }
  void closeWriteEnd() {
    if (write_ >= 0) ::close(write_);
    write_ = -1;
  }
  void lostTo(ServiceThread& thread) { thread_ = &thread; }

  void beforeWait(std::vector<pollfd>& fds) override { fds.push_back({thread_->alive() ? read_ : -1, POLLIN, 0}); }
  void afterWait(std::span<const pollfd> fds) override {
    char byte;
    if (fds[0].revents && ::read(read_, &byte, 1) == 0) thread_->lose();
  }

 private:
  int read_ = -1, write_ = -1;
  ServiceThread* thread_ = nullptr;
};

// A service that holds one waiter's reply: it answers at its deadline, or
// with its own failure when the connection goes.
class HeldReply : public TimedService {
 public:
  void hold(Reply<int> reply, std::optional<Deadline> due) {
    reply_ = std::move(reply);
    due_ = due;
  }
  std::optional<Deadline> deadline() const override { return reply_ ? due_ : std::nullopt; }
  void expire(Deadline) override { answer(1); }
  void lost() override { answer(-1); }

 private:
  void answer(int value) {
    Reply<int> reply = std::move(reply_);
    reply_ = nullptr;
    if (reply) reply(value);
  }
  Reply<int> reply_;
  std::optional<Deadline> due_;
};

// A started thread on a pipe, with one HeldReply.
struct Served {
  Served() : thread(ServiceThread::create()) {
    loop.lostTo(*thread);
    thread->add(held);
    thread->start(loop);
  }
  ~Served() { thread->stop(); }

  PipeLoop loop;
  HeldReply held;
  std::unique_ptr<ServiceThread> thread;
};

TEST(ServiceThread, JobsRunInOrderAndTheirAnswersReachTheAsker) {
  Served served;
  std::string ran;
  for (char c : std::string("abc")) served.thread->post([&ran, c] { ran += c; });
  EXPECT_EQ(served.thread->ask<std::string>([&] { return ran + "!"; }, deadlineAfter(seconds(10)), "lost"), "abc!");

  // An answer given later, by a service at its deadline: the thread wakes
  // for it with no job to run.
  int later = served.thread->askLater<int>(
      [&](Reply<int> reply) { served.held.hold(std::move(reply), deadlineAfter(milliseconds(20))); },
      deadlineAfter(seconds(10)), 0);
  EXPECT_EQ(later, 1);
}

TEST(ServiceThread, AnAnswerThatMissesItsDeadlineIsTheLostValueAndALateOneIsDropped) {
  Served served;
  Reply<int> kept;
  int answer = served.thread->askLater<int>([&](Reply<int> reply) { kept = std::move(reply); },
                                            ServiceClock::now(), 7);
  EXPECT_EQ(answer, 7);
  // The waiter has gone: the late answer finds nobody, and harms nothing.
  EXPECT_TRUE(served.thread->ask<bool>(
      [&] {
        kept(3);
        return true;
      },
      deadlineAfter(seconds(10)), false));
}

TEST(ServiceThread, ALostConnectionWakesEveryWaiterAfterTheServicesHeardOfIt) {
  Served served;
  std::latch bothRan(2);
  Reply<int> kept;
  auto held = std::async(std::launch::async, [&] {
    return served.thread->askLater<int>(
        [&](Reply<int> reply) {
          served.held.hold(std::move(reply), std::nullopt);
          bothRan.count_down();
        },
        deadlineAfter(hours(1)), 0);
  });
  auto waiting = std::async(std::launch::async, [&] {
    return served.thread->askLater<int>(
        [&](Reply<int> reply) {
          kept = std::move(reply);
          bothRan.count_down();
        },
        deadlineAfter(hours(1)), 0);
  });
  bothRan.wait();

  served.loop.closeWriteEnd();
  ASSERT_EQ(held.wait_for(seconds(10)), std::future_status::ready);
  ASSERT_EQ(waiting.wait_for(seconds(10)), std::future_status::ready);
  EXPECT_EQ(held.get(), -1) << "the service's own failure comes first";
  EXPECT_EQ(waiting.get(), 0);
  EXPECT_FALSE(served.thread->ask<bool>([&] { return served.thread->alive(); }, deadlineAfter(seconds(10)), true));
}

TEST(ServiceThread, StoppingAnswersTheWaitersOfJobsNotYetRunAtOnce) {
  Served served;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  served.thread->post([released] { released.wait(); });
  bool queuedRan = false;
  auto ask = [&] {
    return served.thread->ask<int>(
        [&] {
          queuedRan = true;
          return 1;
        },
        deadlineAfter(hours(1)), 0);
  };
  auto first = std::async(std::launch::async, ask);
  auto second = std::async(std::launch::async, ask);

  auto stopping = std::async(std::launch::async, [&] { served.thread->stop(); });
  ASSERT_EQ(first.wait_for(seconds(10)), std::future_status::ready);
  ASSERT_EQ(second.wait_for(seconds(10)), std::future_status::ready);
  EXPECT_EQ(first.get(), 0);
  EXPECT_EQ(second.get(), 0);
  release.set_value();
  stopping.wait();
  EXPECT_FALSE(queuedRan);
  EXPECT_EQ(ask(), 0) << "a stopped thread answers at once";
}

}  // namespace
}  // namespace tarnwick::linux
