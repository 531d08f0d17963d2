// Encode and decode of a 1000-entry map of QString to QByteArray: SuitableStruct against QDataStream on
// the same data, measured side by side in one run. Prints time per operation, heap allocations per
// operation (malloc calls, reallocations included) and the ratio QDataStream / SuitableStruct (above 1 means SuitableStruct is faster).

#include <SuitableStruct/SuitableStruct.h>

#include <QDataStream>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <vector>

// Every heap allocation of the process (Qt's containers call malloc directly, operator new ends there too).
namespace {
// Bumped by the malloc, calloc and realloc replacements below with relaxed increments;
// measureRound only uses the difference of two loads taken around a round.
std::atomic<long long> g_allocations{0};
}

extern "C" {
// These glibc entry points reach the real allocator, so the replacements can count and forward
// without calling themselves.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);

// Each call counts once before forwarding; free is not wrapped, so the figures count allocation
// calls, not live blocks.
void* malloc(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
// A realloc counts once whether or not it moves the block.
void* realloc(void* p, std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
}

namespace {

using Map = std::map<QString, QByteArray>;

Map makeData()
{
    // Fixed seed, so every run builds the same keys and value bytes.
    std::mt19937 random(42);
    Map data;
    for (int i = 0; i < 1000; ++i) {
        // Each key carries its own index before the dash, so all 1000 keys differ and the map ends
        // with exactly 1000 entries.
        const QString key = QStringLiteral("https://collector.example:4443/tickets#%1-%2").arg(i).arg(random());
        // Value length is 40 to 239 bytes: random() % 200 gives 0..199, plus 40.
        QByteArray value(40 + static_cast<int>(random() % 200), '\0');
        for (char& c : value)
            c = static_cast<char>(random());
        data.emplace(key, value);
    }
    return data;
}

QByteArray qdsEncode(const Map& data)
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    // The count goes first as a quint64 so qdsDecode knows how many pairs follow.
    stream << static_cast<quint64>(data.size());
    for (const auto& [key, value] : data)
        stream << key << value;
    return out;
}

Map qdsDecode(const QByteArray& bytes)
{
    QDataStream stream(bytes);
    quint64 count = 0;
    stream >> count;
    Map out;
    for (quint64 i = 0; i < count; ++i) {
        QString key;
        QByteArray value;
        stream >> key >> value;
        // Entries arrive in key order from qdsEncode, so hinting at the end gives amortised
        // constant-time insertion.
        out.emplace_hint(out.end(), std::move(key), std::move(value));
    }
    return out;
}

struct Measure
{
    double nsPerOp;
    double allocationsPerOp;
};

// Adding every result into a volatile keeps the timed encode and decode calls from being optimised
// away.
volatile std::size_t g_sink = 0;

// Averages time and allocations over the iterations; the allocation count includes everything op
// allocates, temporaries such as the returned buffer included.
Measure measureRound(const std::function<std::size_t()>& op, int iterations)
{
    const long long allocationsBefore = g_allocations.load();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < iterations; ++i)
        g_sink = g_sink + op();
    const auto end = std::chrono::steady_clock::now();
    const long long allocations = g_allocations.load() - allocationsBefore;
    return {std::chrono::duration<double, std::nano>(end - start).count() / iterations,
            double(allocations) / iterations};
}

// Rounds of the two contenders alternate so that both see the same machine load; the median round counts.
std::pair<Measure, Measure> compare(const std::function<std::size_t()>& ours, const std::function<std::size_t()>& theirs)
{
    constexpr int rounds = 15;
    constexpr int iterations = 40;
    std::vector<Measure> a, b;
    // One untimed call of each warms caches and lazily initialised state before the timed rounds.
    ours();
    theirs();
    for (int r = 0; r < rounds; ++r) {
        a.push_back(measureRound(ours, iterations));
        b.push_back(measureRound(theirs, iterations));
    }
    auto median = [](std::vector<Measure>& v) {
        std::sort(v.begin(), v.end(), [](const Measure& x, const Measure& y) { return x.nsPerOp < y.nsPerOp; });
        // The median is chosen by time alone: with 15 rounds it is index 7, and that round's
        // allocation figure comes along with it.
        return v[v.size() / 2];
    };
    return {median(a), median(b)};
}

void report(const char* what, const std::pair<Measure, Measure>& m)
{
    std::printf("%-8s SuitableStruct %9.1f us %7.0f allocs | QDataStream %9.1f us %7.0f allocs | ratio %.2f\n", what,
                m.first.nsPerOp / 1000, m.first.allocationsPerOp, m.second.nsPerOp / 1000, m.second.allocationsPerOp,
                m.second.nsPerOp / m.first.nsPerOp);
}

} // namespace

int main()
{
    const Map data = makeData();
    // Both encodings are made once here; the decode comparison reuses them.
    const SuitableStruct::Buffer ours = SuitableStruct::ssSave(data);
    const QByteArray theirs = qdsEncode(data);

    Map check;
    SuitableStruct::ssLoad(ours, check);
    // A mismatch stops the run before any timing, so no numbers are printed for a codec that does
    // not reproduce the data.
    if (check != data || qdsDecode(theirs) != data) {
        std::fprintf(stderr, "round trip mismatch\n");
        return 1;
    }

    std::printf("1000-entry std::map<QString, QByteArray>: %zu bytes SuitableStruct, %lld bytes QDataStream\n",
                ours.size(), static_cast<long long>(theirs.size()));
    report("encode", compare([&] { return SuitableStruct::ssSave(data).size(); },
                             [&] { return static_cast<std::size_t>(qdsEncode(data).size()); }));
    report("decode", compare(
                         [&] {
                             // A fresh map each call, so both decoders pay for building the whole
                             // map.
                             Map out;
                             SuitableStruct::ssLoad(ours, out);
                             return out.size();
                         },
                         [&] { return qdsDecode(theirs).size(); }));
    return 0;
}
