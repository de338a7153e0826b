#include "SettingsFile/SettingsFile.h"

#include "Localization/Localization.h"

namespace tarvello::SettingsFile {

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::string readErrorText(const ReadError::Kind& kind) {
    return std::visit(
        Overloaded{
            [](const ReadError::WrongFormat&) {
                // Translators: Error when opening a file that is not a settings file of this program.
                return l10n::tr("This is not a Tarvello settings file.");
            },
            [](const ReadError::NewerVersion& v) {
                // Translators: Error when opening a settings file written by a newer version of the
                // program. The number is the version of the file's format.
                return l10n::trf(
                    "This settings file is from a newer Tarvello (format %lld). Update Tarvello, "
                    "then open it again.",
                    {v.version});
            },
            [](const ReadError::Malformed& m) {
                // A value of the wrong type is no fault of the JSON: the key alone says it.
                if (!m.key.empty())
                    // Translators: Error when opening a settings file. The argument is the file's key
                    // (such as preferences.hotKey), which stays as written in the file.
                    return l10n::trf("This settings file cannot be read: the value of \"%@\" is wrong.",
                                     {m.key});
                // Translators: Error when opening a settings file that is not JSON text.
                return l10n::tr("This is not a Tarvello settings file: it could not be read as JSON.");
            },
            [](const ReadError::TooManyValues&) {
                // Translators: Error when opening a settings file that holds more than a million JSON
                // values (numbers, texts, lists…), far more than any real settings file.
                return l10n::tr(
                    "This settings file holds too many values: Tarvello reads at most 1,000,000.");
            },
            [](const ReadError::DuplicateKey& d) {
                // Translators: Error when opening a settings file that gives one key twice. The argument
                // is the key (such as preferences.hotKey), which stays as written in the file.
                return l10n::trf("This settings file cannot be read: the key \"%@\" appears twice.", {d.key});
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
