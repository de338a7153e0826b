// Recording one copy into the clipboard history, and the secret-text test on its own, for
// texts from 10 bytes to the 100,000-byte default limit. The test runs on the main thread
// for every copy, so it must stay well under a millisecond even at the limit. And the main
// thread's whole share of one copy into a large history: recording it, and bringing the copy
// the pending save writes up to date; and the copy of the largest history a search takes.

#include "Clipboard/ClipStore.h"
#include "Clipboard/SensitiveText.h"
#include "Support/RandomSource.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

using namespace tarvello;

constexpr std::string_view tokenAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz0123456789";

std::string repeatTo(std::string_view piece, std::size_t size) {
    std::string out;
    out.reserve(size + piece.size());
    while (out.size() < size)
        out += piece;
    while (size > 0 && (static_cast<unsigned char>(out[size]) & 0xC0) == 0x80)
        --size; // end on a whole character
    out.resize(size);
    return out;
}

std::string randomRun(std::size_t size, std::string_view alphabet) {
    SeededRandomSource random(size);
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < size; ++i)
        out.push_back(alphabet[random.uniform(alphabet.size())]);
    return out;
}

enum Shape { prose, proseAccented, blob, digits, tokenPrefixed, webToken };

// Texts of the given byte size; the last four have no space, so every rule has to look at them.
std::string textOf(Shape shape, std::size_t size) {
    switch (shape) {
    case prose:
        return repeatTo("The quarterly report, version 3, goes out on Friday at 10:30. ", size);
    case proseAccented:
        return repeatTo("Grüße aus Köln: die Überweisung über 1.250 € ist erledigt. ", size);
    case blob:
        return randomRun(size, tokenAlphabet);
    case digits:
        return repeatTo("4000123456789010", size);
    case tokenPrefixed:
        return "sk-" + randomRun(size > 3 ? size - 3 : 0, tokenAlphabet);
    case webToken:
        return "eyJ" + randomRun(size > 3 ? size - 3 : 0, tokenAlphabet);
    }
    return {};
}

void looksSensitive(benchmark::State& state) {
    const std::string text =
        textOf(static_cast<Shape>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(SensitiveText::looksSensitive(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(1));
}

// A full history of 200 ordinary items, then one new copy per iteration (a counter at the
// start keeps every copy new, so each one is added and the history pruned).
void record(benchmark::State& state) {
    const auto shape = static_cast<Shape>(state.range(0));
    const auto size = static_cast<std::size_t>(state.range(1));
    SeededRandomSource random(1);
    ClipPolicy policy;
    ClipStore store;
    Date now(1'700'000'000);
    for (int i = 0; i < 200; ++i)
        store.record("Item " + std::to_string(i) + ": " + textOf(prose, 40 + (i * 37) % 400), std::nullopt,
                     {}, now, policy, random);
    std::string text = textOf(shape, size);
    std::size_t counter = 0;
    for (auto _ : state) {
        char stamp[9];
        std::snprintf(stamp, sizeof stamp, "%08zu", counter++ % 100000000);
        text.replace(0, std::min<std::size_t>(8, text.size()), stamp, std::min<std::size_t>(8, text.size()));
        now = now.adding(1);
        benchmark::DoNotOptimize(
            store.record(text, std::string("org.gnome.TextEditor"), {"text/plain"}, now, policy, random));
    }
}

// 660 items of 200 KB, kept at that count; each iteration records one new copy of 200 KB
// and brings the pending save's copy of the history up to date, as the engine does.
void recordInLargeHistory(benchmark::State& state) {
    SeededRandomSource random(1);
    ClipPolicy policy;
    policy.maxItems = 660;
    policy.maxBytesPerItem = ClipPolicy::maxBytesPerItemLimit;
    ClipStore store;
    Date now(1'700'000'000);
    std::string text = textOf(proseAccented, 200'000);
    std::size_t counter = 0;
    const auto copyOnce = [&] {
        char stamp[9];
        std::snprintf(stamp, sizeof stamp, "%08zu", counter++ % 100000000);
        text.replace(0, 8, stamp, 8);
        now = now.adding(1);
        return store.record(text, std::string("org.gnome.TextEditor"), {"text/plain"}, now, policy, random);
    };
    for (int i = 0; i < 660; ++i) {
        // Made directly: recording them one by one would measure nothing more.
        char stamp[9];
        std::snprintf(stamp, sizeof stamp, "%08zu", counter++ % 100000000);
        text.replace(0, 8, stamp, 8);
        now = now.adding(1);
        store.items.insert(store.items.begin(), ClipItem{Uuid::random(random), text, now,
                                                         std::string("org.gnome.TextEditor"), false});
    }
    ClipStore pending = store;
    for (auto _ : state) {
        benchmark::DoNotOptimize(copyOnce());
        pending.catchUpWith(store);
    }
    state.counters["items"] = static_cast<double>(store.items.size());
}

// The copy of the history each search of the panel takes on the main thread, with the history
// at its largest: 16 items of 16 MiB.
void copyForSearch(benchmark::State& state) {
    SeededRandomSource random(1);
    ClipStore store;
    Date now(1'700'000'000);
    for (int i = 0; i < 16; ++i) {
        std::string text = textOf(prose, 16 * 1024 * 1024);
        text.replace(0, 2, std::to_string(10 + i));
        now = now.adding(1);
        store.items.push_back(ClipItem{Uuid::random(random), std::move(text), now, std::nullopt, false});
    }
    for (auto _ : state) {
        ClipStore copy = store;
        benchmark::DoNotOptimize(copy.items.data());
    }
    state.counters["history_mb"] = 16 * 16 * 1024 * 1024 / 1e6;
}

void sizes(benchmark::internal::Benchmark* b, std::initializer_list<Shape> shapes) {
    for (Shape shape : shapes)
        for (std::int64_t size : {10, 100, 1000, 10000, 100000})
            b->Args({shape, size});
}

} // namespace

BENCHMARK(looksSensitive)
    ->Apply([](benchmark::internal::Benchmark* b) {
        sizes(b, {prose, proseAccented, blob, digits, tokenPrefixed, webToken});
    })
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(record)
    ->Apply([](benchmark::internal::Benchmark* b) {
        sizes(b, {prose, proseAccented, blob});
    })
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(recordInLargeHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(copyForSearch)->Unit(benchmark::kMicrosecond);
