#include "SettingsFile/SettingsFile.h"

namespace tarvello::SettingsFile {

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::string readErrorText(const ReadError::Kind& kind) {
    return std::visit(Overloaded{
                          [](const ReadError::WrongFormat&) {
                              return std::string("This is not a Tarvello settings file.");
                          },
                          [](const ReadError::NewerVersion& v) {
                              return "This settings file is from a newer Tarvello (format " + std::to_string(v.version) +
                                     "). Update Tarvello, then open it again.";
                          },
                          [](const ReadError::Malformed& m) {
                              // A value of the wrong type is no fault of the JSON: the key alone says it.
                              if (!m.key.empty())
                                  return "This settings file cannot be read: the value of \"" + m.key +
                                         "\" is wrong.";
                              return std::string(
                                  "This is not a Tarvello settings file: it could not be read as JSON.");
                          },
                          [](const ReadError::TooManyValues&) {
                              return std::string(
                                  "This settings file holds too many values: Tarvello reads at "
                                  "most 1,000,000.");
                          },
                          [](const ReadError::DuplicateKey& d) {
                              return "This settings file cannot be read: the key \"" + d.key +
                                     "\" appears twice.";
                          },
                      },
                      kind);
}

} // namespace

ReadError::ReadError(Kind k) : std::runtime_error(readErrorText(k)), kind(std::move(k)) {}

std::string Skipped::message() const {
    return item +
           std::visit(Overloaded{
                          [](const KeywordTaken& t) {
                              return ": the keyword is already used by " + t.by + ", which was kept";
                          },
                          [](const Invalid& i) { return ": " + i.rule; },
                          [](const HotKeyProblem& h) { return ": " + HotKeyRules::message(h.problem); },
                          [](const MissingOnThisComputer&) { return std::string(": not on this computer"); },
                          [](const Unreadable& u) {
                              return ": could not be read" +
                                     (u.why.empty() ? std::string() : " (" + u.why + ")");
                          },
                      },
                      reason);
}

} // namespace tarvello::SettingsFile
