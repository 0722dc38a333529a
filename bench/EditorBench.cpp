// The editor's share of the message thread: one second of the open window, i.e. 30 ticks of its
// 33 ms timer, each followed by painting. The processor plays a moving signal between ticks so
// that meters, analyser and readings change; that audio is not timed. One benchmark per module
// panel shown (page 0-7), and page 8 with the track assistant's page open.
//
// - BM_EditorSecond paints the whole window at its design size with JUCE's software renderer
//   after every tick: an upper bound, more than a real window paints.
// - BM_EditorWindowSecond shows the editor in a real window and runs the message loop for the
//   second, as a host would: the editor's own timer ticks and its window paints what the ticks
//   marked dirty, while a thread of its own plays the audio. Measured is the message thread's CPU
//   time (needs an X display: run the bench under scripts/with-display.sh; skipped without one). The
//   loop waits for its next event as a program's message loop does; JUCE's runDispatchLoopUntil
//   would wake every millisecond to look, which alone costs more than an idle editor.
//   With audio:0 nothing is played at all: the idle window of a stopped host or of the standalone
//   program without an audio device, where nothing on screen changes.
//
// Counter: "core_percent" is the share of one core the editor takes while it is open.
#include <benchmark/benchmark.h>

#include "editor/MorvEditor.h"
#include "processor/MorvProcessor.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int ticksPerSecond = 30;
constexpr int tickSamples = 1600; // 33 ms of audio at 48 kHz
constexpr int overlayPage = 8;

// Three tracks in the project (so that the mix views have rows and bubbles), the editor on the
// last one with its modules on and four bands in use, and the signal it plays.
struct EditorScene
{
    explicit EditorScene (int page)
    {
        for (const char* name : { "Kick", "Bass", "Gesang" })
        {
            tracks.push_back (std::make_unique<MorvProcessor>());
            tracks.back()->updateTrackProperties ({ name, {} });
            tracks.back()->prepareToPlay (sampleRate, tickSamples);
        }

        for (const char* module : { "gate_on", "eq_on", "comp_on", "trans_on", "sat_on" })
            processor().setParameterValue (module, 1.0f);
        for (int band = 0; band < 4; ++band)
            processor().setParameterValue (eqBandParamId (band, "used"), 1.0f);

        editor = std::make_unique<MorvEditor> (processor());
        if (page == overlayPage)
            editor->getTrackButton().triggerClick();
        else
            editor->selectModule (page);
    }

    MorvProcessor& processor() { return *tracks.back(); }

    // 33 ms of decaying hits over a low tone.
    void play()
    {
        for (int i = 0; i < tickSamples; ++i, phase += 1.0)
        {
            const double hit = std::exp (-std::fmod (phase, 12000.0) / 2000.0);
            const float x = (float) (0.5 * hit * std::sin (0.09 * phase) + 0.2 * std::sin (0.0072 * phase));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x * 0.8f);
        }
        processor().processBlock (buffer, midi);
    }

    std::vector<std::unique_ptr<MorvProcessor>> tracks;
    std::unique_ptr<MorvEditor> editor;
    juce::AudioBuffer<float> buffer { 2, tickSamples };
    juce::MidiBuffer midi;
    double phase = 0.0;
};

// Runs the benchmark loop: each iteration is one second of ticks; paint is timed with the tick.
template <typename Paint>
void runEditorSeconds (benchmark::State& state, EditorScene& scene, Paint&& paint)
{
    double measured = 0.0;

    for (auto _ : state)
    {
        double seconds = 0.0;

        for (int tick = 0; tick < ticksPerSecond; ++tick)
        {
            scene.play();

            const auto start = std::chrono::steady_clock::now();
            scene.editor->timerCallback();
            paint();
            seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        }

        state.SetIterationTime (seconds);
        measured += seconds;
    }

    state.counters["core_percent"] = 100.0 * measured / (double) state.iterations();
}

void BM_EditorSecond (benchmark::State& state)
{
    EditorScene scene ((int) state.range (0));
    juce::Image image (juce::Image::ARGB, MorvEditor::designWidth, MorvEditor::designHeight, true);

    runEditorSeconds (state, scene, [&]
    {
        juce::Graphics g (image);
        scene.editor->paintEntireComponent (g, true);
    });
}

} // namespace

namespace juce
{
// The message loop's own step (JUCE's message manager runs it): dispatches the next event,
// waiting for one when none is pending.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Runs the message loop for the time given, waiting for events between them.
void runMessageLoopFor (int milliseconds)
{
    bool done = false;
    juce::Timer::callAfterDelay (milliseconds, [&done] { done = true; });

    while (! done)
        juce::dispatchNextMessageOnSystemQueue (false);
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// Plays the scene's audio every 33 ms on a thread of its own, as a host's audio thread would, so
// that none of it lands on the message thread that is measured.
struct AudioThread
{
    explicit AudioThread (EditorScene& s) : scene (s), thread ([this] { run(); }) {}

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    void run()
    {
        auto next = std::chrono::steady_clock::now();

        while (running)
        {
            scene.play();
            next += std::chrono::microseconds (1000000 / ticksPerSecond);
            std::this_thread::sleep_until (next);
        }
    }

    EditorScene& scene;
    std::atomic<bool> running { true };
    std::thread thread;
};

void BM_EditorWindowSecond (benchmark::State& state)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        state.SkipWithError ("no X display (run the bench under scripts/with-display.sh)");
        return;
    }

    EditorScene scene ((int) state.range (0));
    auto& editor = *scene.editor;
    editor.setTopLeftPosition (20, 20);
    editor.addToDesktop (0);
    editor.setVisible (true);
    runMessageLoopFor (500); // mapped and painted once

    std::unique_ptr<AudioThread> audio;
    if (state.range (1) != 0)
        audio = std::make_unique<AudioThread> (scene);

    double measured = 0.0;

    for (auto _ : state)
    {
        const double start = threadCpuSeconds();
        runMessageLoopFor (1000);
        const double seconds = threadCpuSeconds() - start;

        state.SetIterationTime (seconds);
        measured += seconds;
    }

    state.counters["core_percent"] = 100.0 * measured / (double) state.iterations();
    editor.removeFromDesktop();
}

BENCHMARK (BM_EditorSecond)
    ->ArgName ("page")->DenseRange (0, overlayPage)
    ->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_EditorWindowSecond)
    ->ArgNames ({ "page", "audio" })->ArgsProduct ({ benchmark::CreateDenseRange (0, overlayPage, 1), { 1, 0 } })
    ->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace
