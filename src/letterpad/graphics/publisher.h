/*
 * Each operator returns a new Publisher whose attach function wraps the downstream subscriber in a
 * fresh one and attaches that upstream, so every sink call builds its own chain of subscribers
 * reaching back to the source, with the transforms copied into each chain. PassthroughSubject is
 * the source: its shared State holds the attached subscribers and whether it has completed. sink
 * ends the chain and shares its active flag with the returned AnyCancellable, so cancelling
 * silences the chain without detaching it from the source.
 */
#pragma once

// A minimal push-based publisher after Combine: values and one completion
// flow synchronously, on the caller's thread, from a source to subscribers
// through map, compactMap and tryMap, and end in a sink. After a completion
// a subscriber receives nothing more; a cancelled sink receives nothing.
// Not thread-safe: one thread drives a chain at a time.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <letterpad/base/error.h>

namespace letterpad::inline v1 {

// The failure type of a stream that cannot fail.
struct Never {};

template <class Failure>
struct Completion {
    // Absent: the stream finished normally.
    std::optional<Failure> failure;
    // An empty failure means finished; with Never as Failure, every completion is finished.
    static Completion finished() { return {}; }
    bool isFinished() const { return !failure.has_value(); }
};

template <class Output, class Failure>
struct Subscriber {
    std::function<void(Output)> receiveValue;
    std::function<void(Completion<Failure>)> receiveCompletion;
};

// Ends a subscription when cancelled or destroyed.
class AnyCancellable {
  public:
    AnyCancellable() = default;
    // Shares the flag with the sink's subscriber; cancel sets it false there.
    explicit AnyCancellable(std::shared_ptr<bool> active) : active_(std::move(active)) {}
    AnyCancellable(AnyCancellable&&) = default;
    // Cancels the subscription this object held before taking over the other's; the moved-from
    // object is left with no flag, so its destructor does nothing.
    AnyCancellable& operator=(AnyCancellable&& other) {
        cancel();
        active_ = std::move(other.active_);
        return *this;
    }
    // Dropping the cancellable cancels the subscription, so a sink whose result is discarded drops
    // everything sent after the sink call returns.
    ~AnyCancellable() { cancel(); }
    void cancel() {
        if (active_) {
            *active_ = false;
        }
    }

  private:
    std::shared_ptr<bool> active_;
};

template <class Output, class Failure = Never>
class Publisher {
  public:
    using SubscriberRef = std::shared_ptr<Subscriber<Output, Failure>>;
    using Attach = std::function<void(SubscriberRef)>;

    // attach_ runs once for each subscriber and decides what that subscriber is connected to.
    explicit Publisher(Attach attach) : attach_(std::move(attach)) {}

    void receive(SubscriberRef subscriber) const { attach_(std::move(subscriber)); }

    template <class F>
    auto map(F transform) const {
        using T = std::invoke_result_t<F&, Output>;
        // upstream is a copy of this publisher, attach function included, so the new publisher
        // stays usable after this one is gone.
        return Publisher<T, Failure>([upstream = *this, transform](auto down) {
            upstream.receive(
                std::make_shared<Subscriber<Output, Failure>>(Subscriber<Output, Failure>{
                    [down, transform](Output value) mutable {
                        // mutable lets a stateful transform keep its state within this one chain.
                        down->receiveValue(transform(std::move(value)));
                    },
                    [down](Completion<Failure> c) { down->receiveCompletion(std::move(c)); }}));
        });
    }

    // `transform` gives an optional; absent values are dropped.
    template <class F>
    auto compactMap(F transform) const {
        using T = typename std::invoke_result_t<F&, Output>::value_type;
        return Publisher<T, Failure>([upstream = *this, transform](auto down) {
            upstream.receive(
                std::make_shared<Subscriber<Output, Failure>>(Subscriber<Output, Failure>{
                    [down, transform](Output value) mutable {
                        // The transform returns an optional-like type; only results with a value
                        // are passed on.
                        if (auto out = transform(std::move(value))) {
                            down->receiveValue(std::move(*out));
                        }
                    },
                    [down](Completion<Failure> c) { down->receiveCompletion(std::move(c)); }}));
        });
    }

    // `transform` gives std::expected<T, Error>; the first error ends the
    // stream with that error. Upstream failures (of type Error) pass on.
    template <class F>
    auto tryMap(F transform) const {
        // With a Never upstream, every completion is finished; with an Error upstream, a
        // completion can carry that failure on.
        static_assert(std::is_same_v<Failure, Never> || std::is_same_v<Failure, Error>);
        using T = typename std::invoke_result_t<F&, Output>::value_type;
        return Publisher<T, Error>([upstream = *this, transform](auto down) {
            // One flag per subscription, shared by both handlers: once a transform fails or a
            // completion arrives, later values and any second completion from upstream are
            // dropped, so downstream sees a single completion.
            auto ended = std::make_shared<bool>(false);
            upstream.receive(
                std::make_shared<Subscriber<Output, Failure>>(Subscriber<Output, Failure>{
                    [down, transform, ended](Output value) mutable {
                        if (*ended) {
                            return;
                        }
                        auto out = transform(std::move(value));
                        if (out) {
                            down->receiveValue(std::move(*out));
                        } else {
                            *ended = true;
                            down->receiveCompletion(Completion<Error>{std::move(out.error())});
                        }
                    },
                    [down, ended](Completion<Failure> c) {
                        if (*ended) {
                            return;
                        }
                        *ended = true;
                        if constexpr (std::is_same_v<Failure, Error>) {
                            down->receiveCompletion(std::move(c));
                        } else {
                            // Completion<Never> cannot carry a failure, so it becomes a finished
                            // Completion<Error>.
                            down->receiveCompletion(Completion<Error>::finished());
                        }
                    }}));
        });
    }

    AnyCancellable sink(std::function<void(Completion<Failure>)> receiveCompletion,
                        std::function<void(Output)> receiveValue) const {
        // active is shared with the returned AnyCancellable; done marks that a completion has
        // already been delivered.
        auto active = std::make_shared<bool>(true);
        auto done = std::make_shared<bool>(false);
        receive(std::make_shared<Subscriber<Output, Failure>>(
            Subscriber<Output, Failure>{[active, done, receiveValue](Output value) {
                                            // A missing receiveValue handler simply drops values.
                                            if (*active && !*done && receiveValue) {
                                                receiveValue(std::move(value));
                                            }
                                        },
                                        [active, done, receiveCompletion](Completion<Failure> c) {
                                            // Only the first completion reaches the handler, and
                                            // no value reaches it after that.
                                            if (*active && !*done) {
                                                *done = true;
                                                if (receiveCompletion) {
                                                    receiveCompletion(std::move(c));
                                                }
                                            }
                                        }}));
        return AnyCancellable(active);
    }

  private:
    Attach attach_;
};

// A source that the owner drives: every value and the completion go to all
// current subscribers; nothing is replayed to later ones.
template <class Output, class Failure = Never>
class PassthroughSubject {
  public:
    void send(Output value) {
        if (state_->completed) {
            return;
        }
        // Copies the list first so that a handler which subscribes during delivery cannot disturb
        // the loop; such a new subscriber misses this value.
        const auto subscribers = state_->subscribers;
        for (const auto& s : subscribers) {
            s->receiveValue(value);
        }
    }
    void send(Completion<Failure> completion) {
        if (state_->completed) {
            return;
        }
        // Set before delivery, so a send from inside a completion handler is ignored.
        state_->completed = true;
        // The subject drops its subscribers here; only this local copy keeps them alive for the
        // loop.
        const auto subscribers = std::move(state_->subscribers);
        state_->subscribers.clear();
        for (const auto& s : subscribers) {
            s->receiveCompletion(completion);
        }
    }
    Publisher<Output, Failure> eraseToAnyPublisher() const {
        return Publisher<Output, Failure>([state = state_](auto subscriber) {
            // Subscribers that arrive after completion get an immediate finished completion and
            // are not stored, whatever completion the subject sent.
            if (state->completed) {
                subscriber->receiveCompletion(Completion<Failure>::finished());
                return;
            }
            // Cancelled sinks stay in this list until completion; their own flags keep them
            // silent.
            state->subscribers.push_back(std::move(subscriber));
        });
    }

  private:
    struct State {
        bool completed = false;
        std::vector<std::shared_ptr<Subscriber<Output, Failure>>> subscribers;
    };
    // Shared by the subject and every publisher erased from it, so sends reach subscribers
    // attached through any of them, and the state lives on while any such publisher holds it.
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace letterpad::inline v1
