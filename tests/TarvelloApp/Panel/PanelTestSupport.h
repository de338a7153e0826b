#pragma once
// A panel controller wired to a fake search for the panel's Qt tests: rows are made from the
// query, and every carried-out row, web search and hidden row is recorded.

#include "Panel/PanelController.h"
#include "Panel/PanelModel.h"
#include "Platform/QtMainExecutor.h"

#include <memory>
#include <string>
#include <vector>

namespace tarvello::testing {

inline FileRecord fileRecord(const std::string& path) {
    FileRecord record;
    record.path = path;
    record.name = path.substr(path.rfind('/') + 1);
    record.kind = FileKind::document;
    return record;
}

// Rows for a query: one file row per letter of the query ("ab" → rows "a-file", "b-file"),
// then a calculation row; no rows for a blank query.
inline std::vector<Suggestion> rowsFor(const std::string& query) {
    std::vector<Suggestion> rows;
    if (query.find_first_not_of(" \t") == std::string::npos) return rows;
    for (const char c : query) {
        if (c == ' ') continue;
        const std::string name(1, c);
        rows.push_back(Suggestion{name + "-file", name + " file", "~/Documents/" + name + ".txt",
                                  Suggestion::File{fileRecord("/home/u/Documents/" + name + ".txt")}});
    }
    rows.push_back(Suggestion{"calc", "= 42", "", Suggestion::Calculation{"42"}});
    return rows;
}

struct Activation {
    std::string id;
    PanelModel::ModifierFlags modifiers;
};

class PanelFixture {
  public:
    explicit PanelFixture(bool background = true) : controller(std::make_shared<QtMainExecutor>(), nullptr) {
        PanelModel& model = controller.model();
        if (background) {
            // As the engine does: prepare returns at once, the job searches later.
            model.prepare = [this](const std::string& query) -> PanelModel::Job {
                ++prepared;
                return [query] { return rowsFor(query); };
            };
        } else {
            model.search = [](const std::string& query) { return rowsFor(query); };
        }
        model.activate = [this](const Suggestion& row, PanelModel::ModifierFlags modifiers) {
            activations.push_back({row.id, modifiers});
        };
        model.googleSearch = [this](const std::string& query) { webSearches.push_back(query); };
        model.hideResult = [this](const Suggestion& row) { hidden.push_back(row.id); };
        model.leaveOutFolder = [this](const Suggestion& row) { leftOut.push_back(row.id); };
        model.explainResult = [](const Suggestion& row, const std::string& query) {
            return "why " + row.id + " for " + query;
        };
    }

    PanelController controller;
    int prepared = 0;
    std::vector<Activation> activations;
    std::vector<std::string> webSearches;
    std::vector<std::string> hidden;
    std::vector<std::string> leftOut;
};

} // namespace tarvello::testing
