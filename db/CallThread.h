#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace db::detail {

// A thread of one connection that runs its calls to the client library, one at a time and in the
// order they were handed over, while the thread that handed a call over stays free to keep its
// window alive. The client library allows a handle to move between threads as long as only one
// uses it at a time, which the hand-over guarantees.
//
// Most calls come back within microseconds (the tree build makes thousands of them), so both
// sides spin for a moment before they sleep: a hand-over then costs about a microsecond instead of
// two thread wake-ups.
class CallThread {
public:
    using Clock = std::chrono::steady_clock;

    struct Job {
        std::function<void()> work;
        // Runs on this thread after the work when the caller stopped waiting for it (a connect
        // the user cancelled): the work must then own everything it touches.
        std::function<void()> ifAbandoned;
        std::exception_ptr error;
        std::atomic<bool> finished{false};
        bool started = false;
        bool dropped = false;   // taken out of the queue before it started
        bool abandoned = false; // left running; nobody waits for it any more
        bool watched = false;   // somebody wants onOver when it ends
    };
    using JobPtr = std::shared_ptr<Job>;

    // onOver runs on this thread whenever a watched job ends.
    explicit CallThread(std::function<void()> onOver);
    ~CallThread(); // lets the running job end (an abandoned connect included), then stops
    CallThread(const CallThread &) = delete;
    CallThread &operator=(const CallThread &) = delete;

    JobPtr post(std::function<void()> work, std::function<void()> ifAbandoned = {});
    // Whether the job has ended, was dropped or was abandoned.
    bool isOver(const JobPtr &j);
    // Waits until the job is over or the time has come; true when it is over.
    bool waitUntil(const JobPtr &j, Clock::time_point until);
    // Asks to be told (onOver) when the job ends; false when it is already over.
    bool watch(const JobPtr &j);

    enum class Stop { Over, Dropped, Abandoned, Running };
    // Stops waiting for a job: one that has not started is dropped, a running one that can be
    // abandoned is; any other keeps running (Running) until the server ends it.
    Stop stop(const JobPtr &j);

private:
    void run();
    bool overLocked(const JobPtr &j) const { return j->finished || j->dropped || j->abandoned; }

    std::function<void()> onOver_;
    std::mutex m_;
    std::condition_variable workCv_, doneCv_;
    std::deque<JobPtr> queue_;
    std::atomic<int> queued_{0};
    bool idle_ = false; // the thread sleeps on workCv_
    bool quit_ = false;
    std::thread thread_;
};

} // namespace db::detail
