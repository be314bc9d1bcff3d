/*
 * Bounds each wait by a deadline: one blocks in poll, the other runs the default main context,
 * where a timeout source sets a flag and wakes the blocking iteration.
 */
#include "backends/gtk/Waits.h"

#include <glib.h>
#include <poll.h>

#include <algorithm>

namespace gtkbackend {

bool PollUntil(int fd, std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  pollfd polled{fd, POLLIN, 0};
  // At least 1 ms even when the deadline has passed: a negative timeout would block for good.
  // Hang-up counts as readable too.
  return poll(&polled, 1, static_cast<int>(std::max<long>(1, left.count()))) > 0;
}

bool IterateUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  if (done()) return true;
  bool expired = false;
  auto expire = [](gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  };
  guint deadline =
      g_timeout_add(static_cast<guint>(std::max<long>(0, limit.count())), expire, &expired);
  bool finished = false;
  while (!(finished = done()) && !expired) g_main_context_iteration(nullptr, TRUE);
  // An expired source has removed itself; a live one must go, since it points at this frame's
  // flag.
  if (!expired) g_source_remove(deadline);
  return finished;
}

}  // namespace gtkbackend
