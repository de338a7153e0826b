#pragma once
// Names the volume a path lies on, so that a stored event position can be tied to
// the drive it came from: a drive that was replaced or a root that moved to
// another volume gets another name.

#include <memory>
#include <optional>
#include <string>

namespace tarvello {

class VolumeIdentifiers {
  public:
    virtual ~VolumeIdentifiers() = default;
    // The identifier of the volume holding the path (links followed), or nothing
    // when the path cannot be examined.
    virtual std::optional<std::string> identifier(const std::string& path) const = 0;

    // The running system's: on Linux the file system's UUID from /dev/disk/by-uuid,
    // else the device number as "major:minor".
    static std::unique_ptr<VolumeIdentifiers> system();
};

} // namespace tarvello
