#pragma once
// Display names of applications from their ".desktop" files, in the user's language.

#include "Platform/AppDisplayNames.h"

#include <string>

namespace tarvello {

class DesktopAppDisplayNames final : public AppDisplayNames {
  public:
    // `locale` in POSIX form ("de_DE.UTF-8"); empty for the untranslated names.
    explicit DesktopAppDisplayNames(std::string locale) : locale_(std::move(locale)) {}
    std::optional<std::string> displayName(const std::string& path) const override;
    std::optional<Label> label(const std::string& path) const override;

    // The locale of messages from the environment: LC_ALL, LC_MESSAGES, then LANG.
    static std::string environmentLocale();

  private:
    std::string locale_;
};

} // namespace tarvello
