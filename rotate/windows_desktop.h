// The rotate command's desktop on the Windows API: file attributes, the
// temporary folder, and the module's warning boxes.
#pragma once

#include "desktop.h"

namespace qx::rotate {

class WindowsDesktop : public Desktop {
  public:
    uint32_t FileAttributes(const std::string& path) override;
    std::string TemporaryFolder() override;
    void Show(Message message, const std::string& path) override;
};

}  // namespace qx::rotate
