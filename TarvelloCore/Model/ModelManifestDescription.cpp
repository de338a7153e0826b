// The descriptive side of the manifest, kept apart from its reading and signature
// check so that those build without the localisation table.
#include "Model/ModelManifest.h"

#include "Support/ByteCountText.h"

namespace tarvello {

std::string ModelManifest::sizeDescription() const {
    return bytecount::fileStyle(sizeBytes);
}

} // namespace tarvello
