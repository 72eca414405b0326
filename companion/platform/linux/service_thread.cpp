#include "companion/platform/linux/service_thread.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

namespace tarnwick::linux {

std::optional<Deadline> earliest(std::optional<Deadline> a, std::optional<Deadline> b) {
  if (a && b) return std::min(*a, *b);
  return a ? a : b;
}

std::unique_ptr<ServiceThread> ServiceThread::create() {
  int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd < 0) return nullptr;
  return std::unique_ptr<ServiceThread>(new ServiceThread(wakeFd));
}

ServiceThread::~ServiceThread() {
  stop();
  ::close(wakeFd_);
}

void ServiceThread::start(ServiceLoop& loop) {
  loop_ = &loop;
  thread_ = std::thread([this] { run(); });
}

void ServiceThread::stop() {
  std::vector<std::weak_ptr<OpenAnswer>> open;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    open.swap(open_);
  }
  // No job still queued will run: nobody need wait out its deadline.
  giveLost(std::move(open));
  if (thread_.joinable()) {
    wake();
    thread_.join();
  }
  std::deque<std::function<void()>> dropped;
  std::lock_guard lock(mutex_);
  dropped.swap(jobs_);
}

void ServiceThread::post(std::function<void()> job) { enqueue(std::move(job), nullptr); }

void ServiceThread::enqueue(std::function<void()> job, std::shared_ptr<OpenAnswer> answer) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      if (answer) {
        std::erase_if(open_, [](const std::weak_ptr<OpenAnswer>& open) { return open.expired(); });
        open_.push_back(answer);
      }
      jobs_.push_back(std::move(job));
      answer.reset();
    }
  }
  if (answer) return answer->giveLost();  // the thread is stopping
  wake();
}

void ServiceThread::wake() {
  uint64_t one = 1;
  (void)!::write(wakeFd_, &one, sizeof one);
}

void ServiceThread::lose() {
  if (lost_) return;
  lost_ = true;
  for (TimedService* service : services_) service->lost();
  std::vector<std::weak_ptr<OpenAnswer>> open;
  {
    std::lock_guard lock(mutex_);
    open.swap(open_);
  }
  giveLost(std::move(open));
}

void ServiceThread::giveLost(std::vector<std::weak_ptr<OpenAnswer>> answers) {
  for (const auto& open : answers) {
    if (std::shared_ptr<OpenAnswer> answer = open.lock()) answer->giveLost();
  }
}

void ServiceThread::run() {
  // A reader that closes its pipe early must cost an error on the write,
  // never the process.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
  while (runJobs()) {
    loop_->takeIn();
    expireDeadlines();
    std::vector<pollfd> fds;
    loop_->beforeWait(fds);
    size_t own = fds.size();
    fds.push_back({wakeFd_, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), pollTimeoutMs()) < 0) {
      for (pollfd& fd : fds) fd.revents = 0;
    }
    uint64_t count = 0;
    (void)!::read(wakeFd_, &count, sizeof count);
    loop_->afterWait(std::span<const pollfd>(fds.data(), own));
  }
}

bool ServiceThread::runJobs() {
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return false;
      if (jobs_.empty()) return true;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
    loop_->afterJob();
  }
}

void ServiceThread::expireDeadlines() {
  Deadline now = ServiceClock::now();
  for (TimedService* service : services_) {
    std::optional<Deadline> due = service->deadline();
    if (due && *due <= now) service->expire(now);
  }
}

int ServiceThread::pollTimeoutMs() const {
  std::optional<Deadline> next;
  for (const TimedService* service : services_) next = earliest(next, service->deadline());
  if (!next) return -1;
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - ServiceClock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(wait, 0, 60000));
}

}  // namespace tarnwick::linux
