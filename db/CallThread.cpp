/*
 * Runs posted jobs one at a time, in posting order, on one worker thread registered with the
 * client library. m_ guards the queue and the job flags, while queued_ and finished are atomics so
 * both sides can spin without the lock before sleeping on workCv_ or doneCv_. stop() drops a
 * queued job or marks a running one abandoned. After each job the worker sets finished, wakes
 * waiters, runs ifAbandoned when marked, clears the callables and calls onOver_ for watched jobs.
 */
#include "db/CallThread.h"
#include <mysql.h>

namespace db::detail {

namespace {

// How long either side keeps looking before it sleeps: long enough to catch the next hand-over in
// a series of quick calls, short enough that an idle thread costs nothing to speak of.
constexpr auto spinFor = std::chrono::microseconds(200);

inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

template <class Ready> bool spin(Ready ready)
{
    const auto until = CallThread::Clock::now() + spinFor;
    for (int i = 0;; ++i) {
        if (ready())
            return true;
        // The clock is read only every 64 rounds (i = 63, 127, ...), because a clock read costs
        // more than a pause.
        if ((i & 63) == 63 && CallThread::Clock::now() >= until)
            return false;
        relax();
    }
}

} // namespace

// thread_ is declared last, so every other member exists before run() starts on the new thread.
CallThread::CallThread(std::function<void()> onOver) : onOver_(std::move(onOver)), thread_([this] { run(); }) {}

CallThread::~CallThread()
{
    {
        std::lock_guard<std::mutex> l(m_);
        // Set under the lock so the worker cannot test its wait predicate and then miss the notify
        // below.
        quit_ = true;
    }
    workCv_.notify_all();
    thread_.join();
}

CallThread::JobPtr CallThread::post(std::function<void()> work, std::function<void()> ifAbandoned)
{
    auto j = std::make_shared<Job>();
    j->work = std::move(work);
    j->ifAbandoned = std::move(ifAbandoned);
    bool wake = false;
    {
        std::lock_guard<std::mutex> l(m_);
        queue_.push_back(j);
        queued_.fetch_add(1, std::memory_order_release);
        // A spinning worker is not waiting on workCv_ and finds the job through queued_, so only a
        // sleeping one is notified.
        wake = idle_;
    }
    if (wake)
        workCv_.notify_one();
    return j;
}

bool CallThread::isOver(const JobPtr &j)
{
    if (j->finished.load(std::memory_order_acquire))
        return true;
    std::lock_guard<std::mutex> l(m_);
    return overLocked(j);
}

bool CallThread::waitUntil(const JobPtr &j, Clock::time_point until)
{
    if (spin([&] { return j->finished.load(std::memory_order_acquire); }))
        return true;
    std::unique_lock<std::mutex> l(m_);
    return doneCv_.wait_until(l, until, [&] { return overLocked(j); });
}

bool CallThread::watch(const JobPtr &j)
{
    std::lock_guard<std::mutex> l(m_);
    if (overLocked(j))
        return false;
    // The worker reads this in the same locked section that sets finished, so either this returns
    // false or onOver_ is called.
    j->watched = true;
    return true;
}

CallThread::Stop CallThread::stop(const JobPtr &j)
{
    std::lock_guard<std::mutex> l(m_);
    if (j->finished)
        return Stop::Over;
    if (!j->started) {
        for (auto it = queue_.begin(); it != queue_.end(); ++it)
            if (*it == j) {
                queue_.erase(it);
                queued_.fetch_sub(1, std::memory_order_relaxed);
                break;
            }
        j->dropped = true;
        return Stop::Dropped;
    }
    if (j->ifAbandoned) {
        j->abandoned = true;
        return Stop::Abandoned;
    }
    return Stop::Running;
}

void CallThread::run()
{
    mysql_thread_init();
    for (;;) {
        spin([&] { return queued_.load(std::memory_order_acquire) > 0; });
        JobPtr j;
        {
            std::unique_lock<std::mutex> l(m_);
            idle_ = true;
            workCv_.wait(l, [&] { return quit_ || !queue_.empty(); });
            idle_ = false;
            // When quit_ is set but jobs are still queued, they all run first; the loop ends only
            // on an empty queue.
            if (queue_.empty())
                break; // quitting, and nothing is left to run
            j = std::move(queue_.front());
            queue_.pop_front();
            queued_.fetch_sub(1, std::memory_order_relaxed);
            j->started = true;
        }
        try {
            j->work();
        } catch (...) {
            // The exception is kept on the job for the poster, and the worker goes on with the
            // next job.
            j->error = std::current_exception();
        }
        bool abandoned = false, watched = false;
        {
            std::lock_guard<std::mutex> l(m_);
            j->finished.store(true, std::memory_order_release);
            abandoned = j->abandoned;
            watched = j->watched;
        }
        doneCv_.notify_all();
        if (abandoned)
            j->ifAbandoned();
        // The work's captures may point into the caller's frame, which is gone once it has seen
        // the job end: drop them here rather than whenever the last reference goes.
        j->work = nullptr;
        j->ifAbandoned = nullptr;
        if (watched && onOver_)
            onOver_();
    }
    mysql_thread_end();
}

} // namespace db::detail
