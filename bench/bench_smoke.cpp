/*
 * Times repeated one-step advances of a Date, each result feeding the next.
 */
#include "Support/Date.h"

#include <benchmark/benchmark.h>

static void dateArithmetic(benchmark::State& state) {
    tarvello::Date d(0);
    for (auto _ : state) {
        d = d.adding(1);
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(dateArithmetic);
