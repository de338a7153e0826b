#pragma once
// Why a file the user chose could not be read, said in the user's language: the one wording of
// every import's open and read failures.

#include "Support/FileIO.h"

#include <string>

namespace tarvello {

std::string readFailureText(const fileio::ReadFailure& failure);

} // namespace tarvello
