#pragma once
// A settings store over a defaults file in a fresh folder, for the window tests, and a way to
// read back what the file holds now (as a second start of the program would).

#include "Shell/SettingsStore.h"
#include "Support/DefaultsStore.h"
#include "TarvelloApp/Support/QtTestApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace tarvello::testing {

class WindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { qtTestApp(); }

    WindowTest() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvello-windows-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        defaults = std::make_unique<DefaultsStore>(folder + "/defaults.json");
        store = std::make_unique<SettingsStore>(*defaults);
    }
    ~WindowTest() override {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    // The record in the defaults file, read afresh.
    TarvelloSettings saved() const {
        DefaultsStore reader(folder + "/defaults.json");
        return SettingsStore(reader).settings();
    }

    std::string folder;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<SettingsStore> store;
};

} // namespace tarvello::testing
