/*
 * Runs a model over a publisher of feature providers in three ways. mapPredictionResults passes
 * every outcome, failures included, as a PredictionResult. compactMapPredictions drops the
 * failures. tryMapPredictions ends the stream at the first failure. A model that doubles x into y
 * and fails on negative input drives all three through the same sequence 1, -2, 3 followed by a
 * finished completion. A last test checks that a cancelled sink receives nothing more.
 */
#include <letterpad/multiarray/prediction_streams.h>

#include <gtest/gtest.h>

namespace platform = letterpad;

namespace letterpad::multiarray {
namespace {

using platform::Completion;
using platform::Error;
using platform::MLFeatureProviderRef;
using platform::MLFeatureValue;

// Doubles its input "x" into output "y"; fails for negative inputs.
class DoublingModel final : public platform::MLModel {
  public:
    const platform::MLModelDescription& modelDescription() const override { return description_; }
    std::expected<MLFeatureProviderRef, Error> prediction(
        const platform::MLFeatureProvider& input) const override {
        // The failure carries the input as its code, so the failure for -2 has code -2, which the
        // tryMap test checks.
        const auto x = input.featureValueForName("x")->int64Value().value();
        if (x < 0) {
            return std::unexpected(Error{"model", x, "negative input", {}});
        }
        return std::make_shared<platform::MLDictionaryFeatureProvider>(
            std::map<std::string, MLFeatureValue, std::less<>>{
                {"y", MLFeatureValue::featureValueWithInt64(2 * x)}});
    }

  private:
    platform::MLModelDescription description_;
};

MLFeatureProviderRef input(std::int64_t x) {
    return std::make_shared<platform::MLDictionaryFeatureProvider>(
        std::map<std::string, MLFeatureValue, std::less<>>{
            {"x", MLFeatureValue::featureValueWithInt64(x)}});
}

std::int64_t y(const MLFeatureProviderRef& output) {
    return output->featureValueForName("y")->int64Value().value();
}

// Sends 1, -2, 3 and finishes.
template <class Publisher, class OnValue>
std::optional<Completion<Error>> drive(platform::PassthroughSubject<MLFeatureProviderRef>& subject,
                                       const Publisher& publisher, OnValue onValue) {
    // Stays empty until the publisher completes. The handler first stores a default-constructed
    // Completion<Error>, then replaces it only when the completion it receives has that exact
    // type.
    std::optional<Completion<Error>> completion;
    auto cancellable = publisher.sink(
        [&](auto c) {
            completion = Completion<Error>{};
            if constexpr (std::is_same_v<decltype(c), Completion<Error>>) {
                completion = c;
            }
        },
        onValue);
    for (const std::int64_t x : {1, -2, 3}) {
        subject.send(input(x));
    }
    // The subject itself cannot fail, so it finishes with a Completion<Never>; any failure
    // downstream comes from the model.
    subject.send(Completion<platform::Never>::finished());
    return completion;
}

TEST(MapPredictionResults, EveryValueBecomesAResult) {
    platform::PassthroughSubject<MLFeatureProviderRef> subject;
    auto model = std::make_shared<DoublingModel>();
    std::vector<std::string> seen;
    auto completion =
        drive(subject, mapPredictionResults(subject.eraseToAnyPublisher(), model),
              [&](const PredictionResult& r) {
                  seen.push_back(r ? std::to_string(y(*r)) : r.error().localizedDescription);
              });
    // The failure for -2 keeps its place between the results for 1 and 3, shown by its localized
    // description.
    EXPECT_EQ(seen, (std::vector<std::string>{"2", "negative input", "6"}));
    ASSERT_TRUE(completion.has_value());
    EXPECT_TRUE(completion->isFinished());
}

TEST(CompactMapPredictions, DropsFailuresAndFinishes) {
    platform::PassthroughSubject<MLFeatureProviderRef> subject;
    std::vector<std::int64_t> seen;
    auto completion = drive(
        subject,
        compactMapPredictions(subject.eraseToAnyPublisher(), std::make_shared<DoublingModel>()),
        [&](const MLFeatureProviderRef& out) { seen.push_back(y(out)); });
    EXPECT_EQ(seen, (std::vector<std::int64_t>{2, 6}));
    ASSERT_TRUE(completion.has_value());
    EXPECT_TRUE(completion->isFinished());
}

TEST(TryMapPredictions, EndsWithTheFirstError) {
    platform::PassthroughSubject<MLFeatureProviderRef> subject;
    std::vector<std::int64_t> seen;
    auto completion =
        drive(subject,
              tryMapPredictions(subject.eraseToAnyPublisher(), std::make_shared<DoublingModel>()),
              [&](const std::optional<MLFeatureProviderRef>& out) { seen.push_back(y(*out)); });
    // Only the output for 1 arrives. The failure for -2 ends the stream, so 3 is never delivered
    // and the completion is a failure, not finished.
    EXPECT_EQ(seen, (std::vector<std::int64_t>{2}));
    ASSERT_TRUE(completion.has_value());
    ASSERT_FALSE(completion->isFinished());
    EXPECT_EQ(completion->failure->code, -2);
}

TEST(Publisher, CancelledSinkReceivesNothing) {
    platform::PassthroughSubject<int> subject;
    int received = 0;
    // The completion handler is empty; only values are counted.
    auto cancellable = subject.eraseToAnyPublisher().sink({}, [&](int) { ++received; });
    subject.send(1);
    cancellable.cancel();
    subject.send(2);
    EXPECT_EQ(received, 1);
}

}  // namespace
}  // namespace letterpad::multiarray
