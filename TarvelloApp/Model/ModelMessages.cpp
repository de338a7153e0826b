#include "Model/ModelMessages.h"

#include "Localization/Localization.h"
#include "Model/ModelError.h"

namespace tarvello::ModelMessages {

std::string signature() {
    return l10n::tr("The model's signature did not check out, so it was not offered.");
}

std::string offer() {
    // Shown in the settings window and the setup window alike, so it sends the user nowhere.
    return l10n::tr("The model is not available to download right now. Try again later.");
}

std::string checksum() {
    return l10n::tr("The download did not match its checksum, so it was thrown away. Try again.");
}

std::string diskSpace() {
    return l10n::tr("There is not enough free disk space for the download.");
}

std::string transfer() {
    return l10n::tr("The download did not finish. Check the connection and try again.");
}

std::string forFetch(const ModelError& error) {
    return error.kind() == ModelError::Kind::notSigned ? signature() : offer();
}

std::string forInstall(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ModelError& failure) {
        switch (failure.kind()) {
        case ModelError::Kind::sizeMismatch:
        case ModelError::Kind::hashMismatch:
            return checksum();
        case ModelError::Kind::notEnoughDiskSpace:
            return diskSpace();
        default:
            return transfer();
        }
    } catch (...) {
        // File-system and platform failures on the way read as an unfinished download.
    }
    return transfer();
}

} // namespace tarvello::ModelMessages
