/*
 * Maps the run loop onto Qt: async posts a queued call to a private context object, and schedule
 * makes a single-shot precise QTimer owned by that object, recorded by id in timers_ so cancel can
 * stop it.
 */
#include "main_queue_qt.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace letterpad::desktop {

MainQueueQt::MainQueueQt() : context_(std::make_unique<QObject>()) {}

MainQueueQt::~MainQueueQt() {
    // Deleting the context deletes its timers and drops queued tasks.
    context_.reset();
}

void MainQueueQt::async(std::function<void()> task) {
    if (!task) {
        return;
    }
    QMetaObject::invokeMethod(context_.get(), std::move(task), Qt::QueuedConnection);
}

platform::TimerId MainQueueQt::schedule(double delaySeconds, std::function<void()> task) {
    const platform::TimerId id = nextId_++;
    // Non-finite delays become 0; finite ones are clamped to 0 through 2e9 ms so start()'s int
    // stays in range; 1.5 s becomes 1500 ms.
    double ms = std::isfinite(delaySeconds) ? std::clamp(delaySeconds * 1000.0, 0.0, 2.0e9) : 0.0;
    auto* timer = new QTimer(context_.get());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timers_[id] = timer;
    QObject::connect(timer, &QTimer::timeout, context_.get(), [this, id, task = std::move(task)] {
        // A timer already removed from the map by cancel runs nothing.
        auto it = timers_.find(id);
        if (it == timers_.end()) {
            return;
        }
        it->second->deleteLater();
        timers_.erase(it);
        if (task) {
            task();
        }
    });
    timer->start(static_cast<int>(std::lround(ms)));
    return id;
}

void MainQueueQt::cancel(platform::TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) {
        return;
    }
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
}

platform::Clock::time_point MainQueueQt::now() const {
    return platform::Clock::now();
}

}  // namespace letterpad::desktop
