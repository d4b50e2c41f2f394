#pragma once
// Long work on the GUI thread that lets window messages run between its steps: the cache
// build, the conversation queries, the exports, the one-key transfer, the voice decode.
//
//     platform::LongJob job;
//     ... work, with platform::pumpEvents() between steps ...
//
// While a job runs, a request to close a window that was open when the outermost job
// began (the window manager's close, QWidget::close()) or to end the program (quit()) is
// held. Once the outermost job has ended and control is back in the event loop, every held
// request is carried out. So no job ever works on data that a closing window released
// under it, and the program still ends as the user asked. Windows opened during the job
// (its message boxes, the busy notice) close as usual.
namespace platform {

class LongJob {
public:
    LongJob();
    ~LongJob();
    LongJob(const LongJob&) = delete;
    LongJob& operator=(const LongJob&) = delete;

    // True while a job runs.
    static bool running();
    // True while a close or quit request waits for the running jobs to end.
    static bool requestHeld();

private:
    bool m_guarding;
};

}  // namespace platform
