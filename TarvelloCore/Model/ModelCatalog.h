#pragma once
// The program's fixed facts about its embedding model: the identifier it uses, the
// address of the signed manifest and the public key the manifests are signed with.

#include "Model/Ed25519PublicKey.h"

#include <set>
#include <string>
#include <string_view>

namespace tarvello::ModelCatalog {

// The identifier of the one model the program uses.
inline constexpr std::string_view modelID = "tarvello-embed-1";

// "https://<host>/.netlify/functions/tarvello-model?manifest=1" on the maker's site.
const std::string& manifestURL();
// The two hosts downloads may come from: the manifest's host, and the same with "www.".
std::set<std::string> allowedHosts();

// The signing public key: 32 raw bytes as 44 characters of base64.
inline constexpr std::string_view publicKeyBase64 = "4b0uc7EN18nxSv123LmMVB74pxhz+ZejL9eAcBsOwaE=";
// The key decoded; a built-in value that is not a key stops the program.
Ed25519PublicKey publicKey();

} // namespace tarvello::ModelCatalog
