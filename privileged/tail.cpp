/*
 * Keeps a stream's last bytes under one lock and decodes them only when a snapshot is taken.
 */
#include "privileged/tail.h"

#include "common/unicode.h"

namespace tarnwick {

void Tail::add(std::string_view chunk) {
  std::lock_guard guard(lock);
  bytes += static_cast<int64_t>(chunk.size());
  // Such a chunk replaces everything kept: with limit 4, "abcdef" leaves "cdef".
  if (chunk.size() >= limit) {
    data.assign(chunk.substr(chunk.size() - limit));
    return;
  }
  data.append(chunk);
  if (data.size() > limit) data.erase(0, data.size() - limit);
}

Tail::Snapshot Tail::result() {
  std::lock_guard guard(lock);
  return {decodeUtf8Lossy(data), bytes};
}

}  // namespace tarnwick
