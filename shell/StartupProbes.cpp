#include "shell/StartupProbes.h"

#include <pthread.h>
#include <unistd.h>

#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace jb {

namespace {

std::atomic<bool> painted{false};

bool VariableIsOne(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

// Runs in the forking thread before the fork: only async-signal-safe calls.
void BeforeFork() {
  if (painted.load())
    return;
  const ssize_t written = write(STDERR_FILENO, kEarlyForkMessage, sizeof kEarlyForkMessage - 1);
  (void)written;
  _exit(kEarlyForkExitCode);
}

}  // namespace

void FailOnEarlyFork() {
  if (VariableIsOne(kFailOnEarlyForkVariable))
    pthread_atfork(BeforeFork, nullptr, nullptr);
}

void NoteFirstPaint(int exitCode) {
  if (painted.exchange(true))
    return;
  if (!VariableIsOne(kExitAfterFirstPaintVariable))
    return;
  // The frame is flushed to the window system right after the paint handlers return; ending from
  // a zero timer lets that happen first, and _Exit keeps teardown out of the measurement.
  QTimer::singleShot(0, [exitCode] {
    std::fflush(stdout);
    std::_Exit(exitCode);
  });
}

}  // namespace jb
