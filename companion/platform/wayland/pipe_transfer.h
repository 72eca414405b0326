#pragma once
// Moving clipboard data through a pipe without ever blocking: each call
// moves what the pipe takes or holds now, and the caller waits for the
// descriptor to be ready again (with a deadline of its own).

#include <string>
#include <string_view>

namespace tarnwick::wayland {

// Where a transfer stands after a call.
enum class PipeProgress { More, Done, Failed };

// Appends what can be read now; Done at end of file.
PipeProgress readAvailable(int fd, std::string& into);
// Writes from data[offset] on what the pipe takes now and moves offset;
// Done once everything is written, Failed when the reader has gone.
PipeProgress writeAvailable(int fd, std::string_view data, size_t& offset);
// Makes a descriptor handed over by the compositor non-blocking; false on
// failure.
bool makeNonBlocking(int fd);

}  // namespace tarnwick::wayland
