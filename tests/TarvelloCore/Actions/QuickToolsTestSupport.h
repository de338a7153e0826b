#pragma once
// Random sources and a fixture shared by the quick-tool tests.

#include "Actions/QuickTools.h"
#include "Localization/Localization.h"
#include "Support/Calendar.h"
#include "Support/RandomSource.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello {

// Readable failure messages.
inline void PrintTo(const QuickTool& tool, std::ostream* os) {
    *os << "{title: \"" << tool.title << "\", subtitle: \"" << tool.subtitle << "\", copy: \"" << tool.copy
        << "\", secret: " << (tool.secret ? "true" : "false") << "}";
}

} // namespace tarvello

namespace tarvello::testing {

// Returns the given numbers in turn, then starts again.
class SequenceRandom final : public RandomSource {
  public:
    explicit SequenceRandom(std::vector<std::uint64_t> values) : values_(std::move(values)) {}
    std::uint64_t next() override {
        ++draws;
        std::uint64_t value = values_[position_];
        position_ = (position_ + 1) % values_.size();
        return value;
    }
    std::size_t draws = 0;

  private:
    std::vector<std::uint64_t> values_;
    std::size_t position_ = 0;
};

// Answers in English with the clock at 2024-01-01 00:00:00 UTC and a zone of the test's choice.
class QuickToolsTest : public ::testing::Test {
  protected:
    void SetUp() override { l10n::setLanguage("en"); }

    std::optional<QuickTool> ask(std::string_view text, const Calendar& calendar = Calendar::utc()) {
        return QuickTools::answer(text, now, calendar, random);
    }

    Date now{1704067200.75};
    SequenceRandom random{{0x0123456789abcdefULL, 0xfedcba9876543210ULL}};
};

} // namespace tarvello::testing
