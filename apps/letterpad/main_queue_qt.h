#pragma once

// The main run loop on Qt's event loop. `async` may be called from any
// thread and runs the task on the thread that made the queue (the GUI
// thread); timers and cancel belong to that thread. Tasks still queued when
// the queue is destroyed are dropped unrun. `now()` is the wall clock.

#include <map>
#include <memory>

#include <letterpad/platform/runloop.h>

class QObject;
class QTimer;

namespace letterpad::desktop {

class MainQueueQt final : public platform::RunLoop {
  public:
    // Needs a QCoreApplication.
    MainQueueQt();
    ~MainQueueQt() override;
    MainQueueQt(const MainQueueQt&) = delete;
    MainQueueQt& operator=(const MainQueueQt&) = delete;

    void async(std::function<void()> task) override;
    platform::TimerId schedule(double delaySeconds, std::function<void()> task) override;
    void cancel(platform::TimerId id) override;
    platform::Clock::time_point now() const override;

    // Timers scheduled and neither fired nor cancelled.
    std::size_t pendingTimers() const { return timers_.size(); }

  private:
    std::unique_ptr<QObject> context_;
    std::map<platform::TimerId, QTimer*> timers_;
    platform::TimerId nextId_ = 1;
};

}  // namespace letterpad::desktop
