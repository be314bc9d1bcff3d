// What one watcher tick costs in key-state reads: the five GetKeyState calls of a tick with
// no key down, through the real X connection. Prints the median and the 99th percentile.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "winapi/winapi.h"

int main() {
  constexpr int kTicks = 2000;
  std::vector<double> micros;
  micros.reserve(kTicks);
  int down = 0;
  GetKeyState(VK_CONTROL);  // opens the connection
  for (int i = 0; i < kTicks; ++i) {
    // Ticks are 90 ms apart; a few milliseconds are enough for nothing to carry over.
    std::this_thread::sleep_for(std::chrono::milliseconds(8));
    auto start = std::chrono::steady_clock::now();
    down += static_cast<int>(GetKeyState(VK_CONTROL) < 0) + static_cast<int>(GetKeyState('C') < 0) +
            static_cast<int>(GetKeyState(VK_SHIFT) < 0) +
            static_cast<int>(GetKeyState(VK_MENU) < 0) +
            static_cast<int>(GetKeyState(VK_RETURN) < 0);
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(micros.begin(), micros.end());
  std::printf("tick key-state cost over %d ticks: median %.1f us, p99 %.1f us (keys seen %d)\n",
              kTicks, micros[kTicks / 2], micros[kTicks * 99 / 100], down);
  return 0;
}
