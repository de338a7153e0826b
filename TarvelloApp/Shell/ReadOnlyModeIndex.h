#pragma once
// The index as the "--status" and "--find" modes see it: opened read-only beside whatever
// else uses it (the running program may be indexing this very moment). Nothing is created,
// migrated or set aside here, and no engine or Qt application is made: only the program
// that owns the index changes it (DatabaseFile.h).

#include "Shell/CommandLineModes.h"

#include <memory>

namespace tarvello {

class AppDisplayNames;
class FileIndex;
class NameIndex;

class ReadOnlyModeIndex final : public commandline::ModeIndex {
  public:
    ReadOnlyModeIndex(std::string dataFolder, std::unique_ptr<FileIndex> index);
    // The index of `dataFolder`; null when it is missing, unreadable or damaged.
    static std::unique_ptr<ReadOnlyModeIndex> open(const std::string& dataFolder);
    // The same for this user's data folder; null without one.
    static std::unique_ptr<ReadOnlyModeIndex> openForThisUser();
    ~ReadOnlyModeIndex() override;

    std::optional<std::int64_t> count() override;
    std::string supportDir() const override;
    // Ranked as the panel ranks: over the names of every indexed file, loaded for this search.
    std::vector<FileRecord> search(const std::string& query, int limit) override;

  private:
    // The names as the running program last saved them, brought up to date with the rows
    // added since; without a usable copy, every name read from the index.
    std::shared_ptr<NameIndex> loadNames(const AppDisplayNames& displayNames);
    // Every name read from the index.
    std::shared_ptr<NameIndex> namesOfTheIndex(const AppDisplayNames& displayNames);

    std::string dataFolder_;
    std::unique_ptr<FileIndex> index_;
};

} // namespace tarvello
