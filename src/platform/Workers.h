#pragma once
// Background worker threads that free themselves when they end. The program remembers
// every running one so that it can stop them before it exits: a thread still running
// while the process tears down its static objects would crash it.
#include <QThread>

namespace platform {

// Starts `worker` (created on the GUI thread), deletes it once it has ended.
void startWorker(QThread* worker);

// Asks every running worker to stop and waits for them, handling the GUI thread's events
// meanwhile (a worker may be waiting on one). True when none is left within `timeoutMs`.
bool stopWorkers(int timeoutMs = 5000);

// Waits, handling the GUI thread's events meanwhile, until every running worker has ended
// on its own (nothing is asked to stop), then delivers what they posted. True when none is
// left within `timeoutMs`.
bool waitForWorkers(int timeoutMs = 5000);

// True when the calling thread is a worker that has been asked to stop.
bool stopRequested();

}  // namespace platform
