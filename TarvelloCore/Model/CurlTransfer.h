#pragma once
// Transfers through libcurl: no cookies, no cache, no stored credentials, TLS
// peers verified, limits on inactivity rather than on the whole transfer (so a large
// download on a slow line is not cut), and redirects followed by hand so that every
// hop is checked.

#include "Model/Transfer.h"

namespace tarvello {

class CurlTransfer final : public Transfer {
  public:
    Outcome get(const Request& request) override;
};

} // namespace tarvello
