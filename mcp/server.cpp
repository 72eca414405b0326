#include "mcp/server.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "mcp/diagnostics.h"
#include "mcp/tool_runs.h"

namespace tarnwick::mcp {

int Server::run() {
  std::thread worker([this] { work(); });
  std::string pending;
  char chunk[65536];
  while (true) {
    ssize_t n = read(in_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(chunk, static_cast<size_t>(n));
    size_t start = 0, newline;
    while ((newline = pending.find('\n', start)) != std::string::npos) {
      // The view points into pending, so pending must not change until the lines of this chunk are
      // handled.
      handle(std::string_view(pending).substr(start, newline - start));
      start = newline + 1;
    }
    // Keeps an unfinished line for the next read to complete.
    pending.erase(0, start);
    std::lock_guard lock(mutex_);
    if (outputGone_) break;
  }
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  worker.join();
  return 0;
}

void Server::handle(std::string_view line) {
  Incoming incoming = readMessage(line, safety_);
  if (incoming.reply) write(*incoming.reply);
  if (incoming.audit) audit_.write(std::move(*incoming.audit));
  if (incoming.job) enqueue(std::move(*incoming.job));
  if (incoming.cancel) cancel(*incoming.cancel);
}

void Server::enqueue(ToolJob job) {
  {
    std::lock_guard lock(mutex_);
    if (waiting_.size() < kMaxWaitingCalls) {
      waiting_.push_back(std::move(job));
      wake_.notify_all();
      return;
    }
  }
  CallResult refused = errorResult("too many tool calls are waiting; try again when some have finished");
  audit_.write(auditLine(job.tool->definition["name"], job.arguments, refused));
  write(responseLine(job.id, refused, job.modern));
}

void Server::cancel(const std::string& key) {
  std::lock_guard lock(mutex_);
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
    if (it->key == key) {
      waiting_.erase(it);
      return;
    }
  }
  // The companion cannot be interrupted: the call runs to its end (or to its
  // bound) and its result is dropped.
  if (!current_.empty() && current_ == key) currentCancelled_ = true;
}

void Server::work() {
  while (true) {
    std::unique_lock lock(mutex_);
    // Waking now and then reaps a companion that ended while idle.
    wake_.wait_for(lock, std::chrono::seconds(1), [this] { return !waiting_.empty() || closing_; });
    if (waiting_.empty() || outputGone_) {
      if (closing_) break;
      lock.unlock();
      session_.companion().reapIfEnded();
      continue;
    }
    ToolJob job = std::move(waiting_.front());
    waiting_.pop_front();
    current_ = job.key;
    currentCancelled_ = false;
    lock.unlock();

    CallResult result = runJob(session_, job);
    audit_.write(auditLine(job.tool->definition["name"], job.arguments, result));

    lock.lock();
    bool dropped = currentCancelled_;
    current_.clear();
    lock.unlock();
    if (!dropped) write(responseLine(job.id, result, job.modern));
  }
  session_.companion().stop();
}

void Server::write(const std::string& line) {
  // Held for the whole line, so a response written in several parts is not mixed with one from the
  // other thread.
  std::lock_guard output(outputMutex_);
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(out_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::lock_guard lock(mutex_);
      if (!outputGone_) diagnose("standard output is gone — exiting");
      outputGone_ = true;
      return;
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace tarnwick::mcp
