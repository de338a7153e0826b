#pragma once
// The five fixed messages through which the model's download road speaks to the user, and
// which failure gives which. The road's own errors carry no user-facing text: whatever went
// wrong, the user reads one of these, in the current language.

#include <exception>
#include <string>

namespace tarvello {
class ModelError;
}

namespace tarvello::ModelMessages {

// The manifest's signature did not verify.
std::string signature();
// Any other failure of the manifest fetch.
std::string offer();
// The download's size or digest differs from the signed ones.
std::string checksum();
// Too little free disk space for the download.
std::string diskSpace();
// Any other failure of the download or the installation.
std::string transfer();

// The message of a failed manifest fetch.
std::string forFetch(const ModelError& error);
// The message of a failed installation, whatever it threw.
std::string forInstall(const std::exception_ptr& error);

} // namespace tarvello::ModelMessages
