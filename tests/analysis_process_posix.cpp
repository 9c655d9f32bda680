/*
 * POSIX side of the child-process helpers. Shell commands go through popen and pclose. RunProcess
 * spawns the program directly with posix_spawn, gives it a temporary file as standard input, and
 * gathers its standard output and standard error through two pipes. The input file is unlinked
 * right after the spawn. Every earlier failure removes the file and returns a result whose status
 * stays -1.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "analysis_process.h"

extern char** environ;

namespace lumivo::test_servers {

std::string ShellCommand(const std::string& program, const std::string& arguments) {
  return "\"" + program + "\" " + arguments;
}

std::FILE* OpenPipe(const std::string& command, bool toChild) {
  return popen(command.c_str(), toChild ? "w" : "r");
}

int ClosePipe(std::FILE* pipe) {
  const int raw = pclose(pipe);
  // A failed pclose, or a child ended by a signal, yields -1, as RunProcess does.
  return raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

int CurrentProcessId() { return static_cast<int>(getpid()); }

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& standardInput) {
  ProcessResult result;
  char inputPath[] = "/tmp/lumivo-input-XXXXXX";
  const int inputFile = mkstemp(inputPath);
  if (inputFile < 0) return result;
  const bool written = write(inputFile, standardInput.data(), standardInput.size()) ==
                       static_cast<ssize_t>(standardInput.size());
  close(inputFile);
  if (!written) {
    unlink(inputPath);
    return result;
  }
  int out[2];
  int err[2];
  // O_CLOEXEC keeps the parent's pipe ends out of the child. Only the dup2 copies on descriptors 1
  // and 2 survive the exec.
  if (pipe2(out, O_CLOEXEC) != 0) {
    unlink(inputPath);
    return result;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    unlink(inputPath);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inputPath, O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  unlink(inputPath);  // the child holds it open
  close(out[1]);
  close(err[1]);
  // Both streams are drained together so that neither pipe fills while the other waits.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  // When posix_spawn failed, no child reads or writes, so the loop is skipped and only the
  // descriptors are closed.
  int open = spawned == 0 ? 2 : 0;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        // A read of 0 (end of stream) or an error retires that descriptor. poll ignores a negative
        // fd, so the other stream goes on being read until it also ends.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  close(out[0]);
  close(err[0]);
  if (spawned != 0) return result;
  int raw = 0;
  if (waitpid(child, &raw, 0) == child && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
  return result;
}

}  // namespace lumivo::test_servers
