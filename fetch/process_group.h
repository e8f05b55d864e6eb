#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A process group the program starts (the browser of a render and every process
// that browser starts), and what it asks of it, read from /proc.

namespace vela {

// The memory the group's processes hold: the sum of their resident sizes. Pages
// shared between them count once for each, so this is an upper bound.
std::size_t GroupResidentBytes(pid_t group);

// How many processes of the group are still running (zombies, which hold no
// memory and run nothing, are not counted).
int GroupLiveProcesses(pid_t group);

// How many running processes have `marker` in their command line: a test's way of
// finding what is left of a render it could not see the group of.
int LiveProcessesWith(std::string_view marker);

// Starts `args` (the program's path first) in a process group of its own, with
// `commandRead` as its descriptor 3 and `replyWrite` as its 4 (a browser's
// DevTools pipe), its standard streams on /dev/null, no other descriptor, no
// blocked signal, and SIGKILL sent to it when the thread that started it ends.
// The group exists when this returns. The child's id, or -1 when it could not be
// made (errno says why); a program that cannot be executed exits with 127.
pid_t StartWithPipe(std::vector<std::string> args, int commandRead, int replyWrite);

// The path of the executable `name` as the shell would find it in PATH (`name`
// itself when it holds a "/"); empty when there is none that may be executed.
std::string FindProgram(const std::string& name);

}  // namespace vela
