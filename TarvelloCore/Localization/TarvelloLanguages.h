#pragma once
// The translations the program ships, which of them are still in beta, and the notice the
// settings window shows while a beta translation is in use.

#include <optional>
#include <string>
#include <vector>

namespace tarvello::TarvelloLanguages {

// "de", "ja", "zh-Hans".
const std::vector<std::string>& shipping();
// The translations marked beta: the same three.
const std::vector<std::string>& beta();
// "Translations are in beta and may contain incorrect wording." in the current language.
std::string betaNotice();

// The beta translation the first preferred language gives ("de-CH" → "de", "zh-Hans-CN" →
// "zh-Hans", "zh-Hant" → none). Only the first entry counts; POSIX locale names ("de_CH") are
// read the same way.
std::optional<std::string> betaLanguage(const std::vector<std::string>& preferred);

} // namespace tarvello::TarvelloLanguages
