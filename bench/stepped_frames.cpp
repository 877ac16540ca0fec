// The game's main thread per undrawn game frame: the built program plays a recorded stretch
// stepped (--step-per-frame --draw-captured-only, nothing captured) and reports at its end what
// its main thread spent on the CPU and the run's wall time (-v). Each iteration is one run in a
// process of its own, as the game runs; its time is the main thread's CPU, less that of the same
// run stopped after its first frame (the start-up), divided by the frames after the first.
// The stretches: the sample battle won (the victory script) and the world map over the
// campaign's save (its zoom, save and drag). The program, content and save come from the build
// (KIVO_BENCH_PROGRAM, KIVO_BENCH_DATA, KIVO_BENCH_CAMPAIGN_SAVE override them).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string Setting(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0' ? v : fallback;
}

struct RunTimes {
    bool ok = false;
    double wall = 0.0;
    double mainCpu = 0.0;
};

// Runs the program with `args` and reads the end-of-run line of its log.
RunTimes RunProgram(const std::vector<std::string>& args) {
    RunTimes t;
    std::string command = "'" + Setting("KIVO_BENCH_PROGRAM", KIVO_BENCH_PROGRAM) + "'";
    for (const std::string& a : args)
        command += " '" + a + "'";
    command += " 2>&1 >/dev/null";
    FILE* log = popen(command.c_str(), "r");
    if (log == nullptr) return t;
    char line[1024];
    while (std::fgets(line, sizeof line, log) != nullptr) {
        double wall = 0.0, cpu = 0.0;
        if (std::sscanf(line, "host: %lf s of wall time, %lf s of the main thread's CPU", &wall, &cpu) == 2) {
            t.wall = wall;
            t.mainCpu = cpu;
            t.ok = true;
        }
    }
    const int status = pclose(log);
    t.ok = t.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return t;
}

// One run of `frames` frames over a fresh copy of `save` (or an empty folder).
RunTimes RunStretch(const std::vector<std::string>& args, long frames, const char* save,
                    const std::filesystem::path& work) {
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    if (save != nullptr)
        std::filesystem::copy(save, work, std::filesystem::copy_options::recursive, ec);
    else
        std::filesystem::create_directories(work, ec);
    if (ec) return RunTimes{};
    std::vector<std::string> full = args;
    full.insert(full.end(), {"--step-per-frame", "--draw-captured-only", "--frames", std::to_string(frames), "-v",
                             "--save", work.string(), "--data", Setting("KIVO_BENCH_DATA", KIVO_BENCH_DATA)});
    return RunProgram(full);
}

void Stretch(benchmark::State& state, std::vector<std::string> args, long frames, const char* save) {
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("kivo-bench-stepped-" + std::to_string(getpid()));
    const RunTimes startUp = RunStretch(args, 1, save, work);
    if (!startUp.ok) {
        for (auto _ : state)
            state.SkipWithError("the start-up run failed or printed no run times");
        return;
    }
    double cpu = 0.0, wall = 0.0;
    for (auto _ : state) {
        const RunTimes t = RunStretch(args, frames, save, work);
        if (!t.ok) {
            state.SkipWithError("the run failed or printed no run times");
            break;
        }
        const double stretch = t.mainCpu > startUp.mainCpu ? t.mainCpu - startUp.mainCpu : 0.0;
        state.SetIterationTime(stretch / double(frames - 1));
        cpu += t.mainCpu;
        wall += t.wall;
    }
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    state.counters["start_up_cpu_s"] = startUp.mainCpu;
    state.counters["frames"] = double(frames);
    if (cpu > 0.0) state.counters["wall_per_cpu"] = wall / cpu;
}

void BM_BattleUndrawnFrame(benchmark::State& state) {
    Stretch(state,
            {"--skip-advertise", "--skip-creation", "--input",
             std::string(KIVO_BENCH_SOURCE_DIR) + "/tests/e2e/sample-battle-victory.txt"},
            5305, nullptr);
}

void BM_WorldMapUndrawnFrame(benchmark::State& state) {
    const std::string save = Setting("KIVO_BENCH_CAMPAIGN_SAVE", KIVO_BENCH_CAMPAIGN_SAVE);
    if (!std::filesystem::exists(save)) {
        for (auto _ : state)
            state.SkipWithError("no campaign save: run the campaign's program run first");
        return;
    }
    Stretch(
        state,
        {"--skip-advertise", "--input", std::string(KIVO_BENCH_SOURCE_DIR) + "/tests/e2e/world-map-from-campaign.txt"},
        1500, save.c_str());
}

BENCHMARK(BM_BattleUndrawnFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WorldMapUndrawnFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
