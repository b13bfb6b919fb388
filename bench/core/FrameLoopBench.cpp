// The frame loop's own cost: per behaviour per frame with many behaviours that have an Update, per
// behaviour in the frame in which many start, and per resumed routine.
#include <benchmark/benchmark.h>

#include "engine/core/Behaviour.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Statics.h"

namespace {

// Its Update is a single increment, so nearly all of the measured frame time is the loop's own
// work.
class Ticker final : public engine::Behaviour {
public:
    void Update() override { ++ticks; }
    int64_t ticks = 0;
};

// Counts once per resume and then waits for the next frame, without end. It keeps a reference to
// resumes, so the variable must exist whenever the routine runs.
engine::Routine Loop(int64_t& resumes) {
    for (;;) {
        ++resumes;
        co_await engine::NextFrame{};
    }
}

void BM_FramePerBehaviour(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    // Static engine state is reset before the player and objects are built, so nothing carries
    // over from a benchmark run earlier in the process.
    engine::ResetStatics();
    auto clock = std::make_shared<engine::ManualClock>();
    engine::Player player(clock);
    std::vector<std::shared_ptr<engine::SceneObject>> objects;
    for (int i = 0; i < count; ++i) {
        auto o = engine::SceneObject::Create("o");
        o->AddComponent<Ticker>();
        objects.push_back(o);
    }
    clock->Advance(0.02);
    player.Step();  // every behaviour starts
    for (auto _ : state) {
        clock->Advance(0.02);
        player.Step();
    }
    // The rate flag multiplies count by the iterations and divides by the time; the inversion
    // turns that into time per behaviour. A 1 ms frame with 10,000 behaviours gives 100 ns.
    state.counters["per_behaviour"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FramePerBehaviour)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The frame in which many new behaviours start: its cost per started behaviour.
void BM_FrameStartingBehaviours(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    engine::ResetStatics();
    auto clock = std::make_shared<engine::ManualClock>();
    engine::Player player(clock);
    std::vector<std::shared_ptr<engine::SceneObject>> objects;
    for (auto _ : state) {
        // Destroying the previous objects and building new ones is untimed, so the clock covers
        // only the Step in which they start.
        state.PauseTiming();
        for (auto& o : objects) {
            // Clearing the vector only drops this function's references; destroying the objects
            // first keeps the last round's behaviours out of the next timed frame.
            engine::DestroyImmediate(o.get());
        }
        objects.clear();
        for (int i = 0; i < count; ++i) {
            auto o = engine::SceneObject::Create("o");
            o->AddComponent<Ticker>();
            objects.push_back(o);
        }
        clock->Advance(0.02);
        state.ResumeTiming();
        player.Step();
    }
    state.counters["per_behaviour"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Each iteration builds its 10,000 behaviours outside the timing: a fixed count keeps the run short.
BENCHMARK(BM_FrameStartingBehaviours)->Arg(10000)->Unit(benchmark::kMicrosecond)->Iterations(50);

void BM_RoutineResume(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    engine::ResetStatics();
    auto clock = std::make_shared<engine::ManualClock>();
    engine::Player player(clock);
    // One host carries all the routines. Its own Update also runs each frame, one call beside
    // 10,000 resumes.
    auto host = engine::SceneObject::Create("host")->AddComponent<Ticker>();
    int64_t resumes = 0;
    for (int i = 0; i < count; ++i) {
        host->StartCoroutine(Loop(resumes));
    }
    clock->Advance(0.02);
    // One untimed frame takes the start-up work, so the timed frames resume routines already
    // waiting on NextFrame.
    player.Step();
    for (auto _ : state) {
        clock->Advance(0.02);
        player.Step();
    }
    state.counters["per_resume"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // Marks the count as used, so the compiler cannot drop the increments that make up the
    // routine's body.
    benchmark::DoNotOptimize(resumes);
}
BENCHMARK(BM_RoutineResume)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
