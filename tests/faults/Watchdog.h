#pragma once
// Ends the test program with a clear line if a call never comes back: a hang then fails the
// test instead of stalling the whole run.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

class Watchdog {
public:
    explicit Watchdog(int seconds)
        : m_thread([this, seconds] {
              for (int i = 0; i < seconds * 10 && !m_done; ++i)
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
              if (!m_done) {
                  std::fprintf(stderr, "HANG: no end within %d s\n", seconds);
                  std::_Exit(3);
              }
          })
    {}
    ~Watchdog()
    {
        m_done = true;
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};
