#include "Support/ReadFailureText.h"

#include "Localization/Localization.h"

namespace tarvello {

std::string readFailureText(const fileio::ReadFailure& failure) {
    switch (failure.kind) {
    case fileio::ReadFailure::Kind::missing:
        // Translators: Why a file chosen for an import could not be read: it is gone.
        return l10n::tr("The file is not there any more: it may have been moved or deleted.");
    case fileio::ReadFailure::Kind::notAllowed:
        // Translators: Why a file chosen for an import could not be read: its permissions forbid it.
        return l10n::tr("You are not allowed to read the file.");
    case fileio::ReadFailure::Kind::folder:
        // Translators: Why a file chosen for an import could not be read: the name is a folder's.
        return l10n::tr("This is a folder, not a file.");
    case fileio::ReadFailure::Kind::notRegularFile:
        // Translators: Why a file chosen for an import could not be read: the name is a pipe, a socket
        // or a device, not a file that holds data.
        return l10n::tr("This is not an ordinary file but a pipe, a socket or a device.");
    case fileio::ReadFailure::Kind::failed:
        break;
    }
    return l10n::tr("The file could not be read.");
}

} // namespace tarvello
