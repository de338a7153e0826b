#pragma once
// Volume identifiers on Linux: the UUID of the file system a path lies on, found
// as the name of the link in /dev/disk/by-uuid whose block device is the path's
// device (or, for file systems that report a device of their own such as btrfs,
// the device the mount table gives as the mount's source); else the device number
// as "major:minor".

#include "Platform/VolumeIdentifiers.h"

#include <string>

namespace tarvello {

class LinuxVolumeIdentifiers final : public VolumeIdentifiers {
  public:
    explicit LinuxVolumeIdentifiers(std::string byUuidFolder = "/dev/disk/by-uuid",
                                    std::string mountTable = "/proc/self/mountinfo");
    std::optional<std::string> identifier(const std::string& path) const override;

  private:
    std::string byUuidFolder_;
    std::string mountTable_;
};

} // namespace tarvello
