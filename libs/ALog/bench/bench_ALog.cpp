// One short record through the program's logging configuration, against spdlog formatting a line of
// the same shape, plus the heap allocations a record of up to 80 bytes costs.
//
// Run: cmake --build <build> --target run_bench_ALog   (ratios are printed after the table)

#include <ALog/ALog.h>
#include <ALog/Converters/Attention.h>
#include <ALog/DefaultLoggerHolder.h>
#include <ALog/Filters/Severity.h>
#include <ALog/Formatters/Default.h>
#include <ALog/Sinks/File.h>
#include <ALog/StartupLogging.h>

#include <benchmark/benchmark.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <string>

// The spdlog loggers below are also named "Bench", so both libraries print the same module field.
ALOG_MODULE("Bench");

// ---- Heap allocation counting -------------------------------------------------------------------

namespace {
// Counts every global allocation in the process, the benchmark library's included; callers take
// differences around their loops.
std::atomic<long long> g_allocations{0};
}

// Replacing the global operator new lets the benchmarks count heap allocations. A zero size is
// raised to 1 because malloc(0) may return a null pointer, which would otherwise be reported as
// bad_alloc.
void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

// Routed through the scalar form, so an array allocation counts once.
void* operator new[](std::size_t size)
{
    return ::operator new(size);
}

// Memory comes from malloc, so every delete form, the sized ones ignoring the size, releases it
// with free.
void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

namespace {

// ---- The logging configurations -----------------------------------------------------------------

const std::filesystem::path g_folder = std::filesystem::temp_directory_path() / "alog-bench";

// One holder and one logger serve every benchmark in the process; configure() swaps the pipeline
// contents between runs.
struct Setup
{
    Setup()
    {
        // Removes files left by an earlier run, so File sinks start at size zero and rotate at the
        // same points each run.
        std::filesystem::remove_all(g_folder);
        ALog::DefaultLoggerHolder::publish(&holder);
        holder.setLogger(logger);
        holder.setReady(true);
        logger->setMode(0);
        // One attention converter, created once and re-added to the pipeline by each configure().
        attention->filters().add(std::make_shared<ALog::Filters::Severity>(ALog::Warn));
    }

    // As the program configures it: filters, default formatter, attention converter, auto-flush, and
    // the application sink chain with the given members.
    void configure(std::shared_ptr<ALog::ISink> member, bool autoFlush,
                   ALog::Formatters::Default::PrintFunction print = nullptr)
    {
        // Each configuration gets a fresh formatter; passing systemPrint selects its printf route.
        logger->pipeline().setFormatter(std::make_shared<ALog::Formatters::Default>(print));
        // A fresh chain per call, so the previous benchmark's sink is dropped from the pipeline.
        auto sinks = std::make_shared<ALog::Sinks::Chain>();
        sinks->add(std::move(member));
        ALog::Sinks::Pipeline& pipeline = logger->pipeline();
        pipeline.filters().clear();
        // The program's real filter chain, so each record pays for all four of its filters.
        pipeline.filters().add(ALog::StartupLogging::makeFilters());
        pipeline.converters().clear();
        pipeline.converters().add(attention);
        pipeline.sinks().clear();
        pipeline.sinks().add(sinks);
        logger->setAutoFlush(autoFlush);
    }

    ALog::DefaultLoggerHolder holder;
    std::shared_ptr<ALog::Logger> logger = std::make_shared<ALog::Logger>();
    std::shared_ptr<ALog::Converters::Attention> attention = std::make_shared<ALog::Converters::Attention>();
};

Setup& setup()
{
    // Created on first call, which main makes before the benchmark library starts.
    static Setup instance;
    return instance;
}

void logShortRecord(int value)
{
    // An Info record whose number changes each call, matching the spdlog loop's message.
    LOG_INFO << "Location selected: " << value;
}

void runALog(benchmark::State& state)
{
    // Allocations are averaged over the loop: 3000 counted over 1000 iterations report 3.0 per
    // record, framework allocations inside the loop included.
    const long long before = g_allocations.load();
    int value = 0;
    for (auto _ : state)
        logShortRecord(++value);
    state.counters["allocs/record"] =
        benchmark::Counter(double(g_allocations.load() - before) / double(state.iterations()));
}

void BM_ALog_EmptySinkChain(benchmark::State& state)
{
    setup().configure(nullptr, true);
    runALog(state);
}

// Plain vsnprintf with the formatter's PrintFunction signature, so the printf route adds no work
// of its own.
int systemPrint(char* buffer, std::size_t size, const char* format, std::va_list arguments)
{
    return std::vsnprintf(buffer, size, format, arguments);
}

// The formatter's printf route, for comparison with its direct writer.
void BM_ALog_EmptySinkChain_Printf(benchmark::State& state)
{
    setup().configure(nullptr, true, &systemPrint);
    runALog(state);
}

// Auto-flush on: compared with spdlog flushing after every message.
void BM_ALog_FileSink_AutoFlush(benchmark::State& state)
{
    setup().configure(std::make_shared<ALog::Sinks::File>(g_folder / "alog-flush.log"), true);
    runALog(state);
}

void BM_ALog_FileSink_Buffered(benchmark::State& state)
{
    // Auto-flush off: lines wait in the stream's buffer, compared with spdlog never flushing on
    // level.
    setup().configure(std::make_shared<ALog::Sinks::File>(g_folder / "alog-buffered.log"), false);
    runALog(state);
}

// ---- spdlog -------------------------------------------------------------------------------------

// spdlog's null_sink skips formatting; this one formats every line and discards it.
class FormattingNullSink : public spdlog::sinks::base_sink<std::mutex>
{
protected:
    void sink_it_(const spdlog::details::log_msg& message) override
    {
        // Formats into a local buffer; DoNotOptimize keeps the otherwise unused result, and so the
        // formatting, from being optimised away.
        spdlog::memory_buf_t line;
        formatter_->format(message, line);
        benchmark::DoNotOptimize(line.data());
    }
    void flush_() override {}
};

// The same fields as the program's line: elapsed time, thread, severity, module, function:line, text.
constexpr const char* SpdlogPattern = "[%E.%e] T#%-2t [%-8l] [%-21n] [::%!:%#]  %v";

void runSpdlog(benchmark::State& state, const std::shared_ptr<spdlog::logger>& logger)
{
    // Pattern and trace level are set per run, so info messages always pass the level check.
    logger->set_pattern(SpdlogPattern);
    logger->set_level(spdlog::level::trace);
    const long long before = g_allocations.load();
    int value = 0;
    for (auto _ : state)
        SPDLOG_LOGGER_INFO(logger, "Location selected: {}", ++value);
    state.counters["allocs/record"] =
        benchmark::Counter(double(g_allocations.load() - before) / double(state.iterations()));
}

void BM_Spdlog_FormattingNullSink(benchmark::State& state)
{
    auto logger = std::make_shared<spdlog::logger>("Bench", std::make_shared<FormattingNullSink>());
    runSpdlog(state, logger);
}

void BM_Spdlog_RotatingFile_FlushEach(benchmark::State& state)
{
    // 5 MiB and 3 files match the File sink's defaults, so both use the same limits.
    auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>((g_folder / "spdlog-flush.log").string(),
                                                                       5 * 1024 * 1024, 3);
    auto logger = std::make_shared<spdlog::logger>("Bench", sink);
    // Level trace makes every message trigger a flush, the counterpart of ALog's auto-flush.
    logger->flush_on(spdlog::level::trace);
    runSpdlog(state, logger);
}

void BM_Spdlog_RotatingFile_Buffered(benchmark::State& state)
{
    auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
        (g_folder / "spdlog-buffered.log").string(), 5 * 1024 * 1024, 3);
    auto logger = std::make_shared<spdlog::logger>("Bench", sink);
    // Level off never triggers a flush, leaving it to the file buffer.
    logger->flush_on(spdlog::level::off);
    runSpdlog(state, logger);
}

// Registration sets the run order; each ALog benchmark reconfigures the shared logger itself, so
// no ALog run depends on an earlier run's configuration.
BENCHMARK(BM_ALog_EmptySinkChain);
BENCHMARK(BM_Spdlog_FormattingNullSink);
BENCHMARK(BM_ALog_EmptySinkChain_Printf);
BENCHMARK(BM_ALog_FileSink_AutoFlush);
BENCHMARK(BM_Spdlog_RotatingFile_FlushEach);
BENCHMARK(BM_ALog_FileSink_Buffered);
BENCHMARK(BM_Spdlog_RotatingFile_Buffered);

// ---- Allocation count per record, outside the timing loop ---------------------------------------

long long allocationsPerRecords(std::size_t messageBytes, int records)
{
    // A message of messageBytes copies of 'm'; 0 bytes gives an empty text.
    const std::string text(messageBytes, 'm');
    for (int i = 0; i < 100; ++i)   // warm-up: scratch buffers and the file buffer reach their size
        LOG_WARN << text.c_str();
    // Only the second loop is counted, after the warm-up.
    const long long before = g_allocations.load();
    for (int i = 0; i < records; ++i)
        LOG_WARN << text.c_str();
    return g_allocations.load() - before;
}

void reportAllocations()
{
    // Reconfigures the shared logger after all benchmarks, with a file sink and auto-flush.
    setup().configure(std::make_shared<ALog::Sinks::File>(g_folder / "alog-allocations.log"), true);
    constexpr int records = 10000;
    std::printf("\nHeap allocations per record (start-up configuration, file sink, Warn with attention mark):\n");
    // 80 and 81 sit on either side of the 80-byte record size the allocation figure is quoted for.
    for (std::size_t bytes : {0u, 20u, 80u, 81u, 200u}) {
        const long long count = allocationsPerRecords(bytes, records);
        // Example: 5000 allocations over 10000 records print 0.500.
        std::printf("  message of %3zu bytes: %.3f allocations per record\n", bytes, double(count) / records);
    }
}

// Collects the CPU time per benchmark (the machine may be shared; CPU time includes the system calls) so that the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Prints the normal table, then keeps the CPU time of each plain iteration run; aggregates
    // such as mean or median and failed runs are not stored.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                nanoseconds[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    std::map<std::string, double> nanoseconds;
};

void printRatio(const RatioReporter& reporter, const char* ours, const char* theirs)
{
    // A missing name, for instance a benchmark excluded by a filter flag, makes the ratio line
    // disappear.
    const auto a = reporter.nanoseconds.find(ours);
    const auto b = reporter.nanoseconds.find(theirs);
    if (a == reporter.nanoseconds.end() || b == reporter.nanoseconds.end())
        return;
    // Example: 120 ns against 150 ns prints 0.80.
    std::printf("  %-32s / %-34s = %.2f  (%.0f ns vs %.0f ns)\n", ours, theirs, a->second / b->second, a->second,
                b->second);
}

} // namespace

int main(int argc, char** argv)
{
    // Creates the shared holder and logger, and clears old files, before any benchmark runs.
    setup();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nCPU time ratios (below 1.00: ALog is faster):\n");
    // Both empty-chain ALog variants are compared with the same formatting-only spdlog baseline.
    printRatio(reporter, "BM_ALog_EmptySinkChain", "BM_Spdlog_FormattingNullSink");
    printRatio(reporter, "BM_ALog_EmptySinkChain_Printf", "BM_Spdlog_FormattingNullSink");
    // File benchmarks are also set against the formatting-only baseline, showing what file output
    // costs over formatting alone.
    printRatio(reporter, "BM_ALog_FileSink_AutoFlush", "BM_Spdlog_FormattingNullSink");
    printRatio(reporter, "BM_ALog_FileSink_AutoFlush", "BM_Spdlog_RotatingFile_FlushEach");
    printRatio(reporter, "BM_ALog_FileSink_Buffered", "BM_Spdlog_FormattingNullSink");
    printRatio(reporter, "BM_ALog_FileSink_Buffered", "BM_Spdlog_RotatingFile_Buffered");

    reportAllocations();
    benchmark::Shutdown();
    // Deletes the log files of all runs.
    std::filesystem::remove_all(g_folder);
    return 0;
}
