// The photos that passed the screening, in the host's order: copies of their
// paths, kept until the next command empties the list. The list holds every
// accepted photo, however many the host selected.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx::swiftpage {

class PhotoList {
  public:
    void Clear() { paths_.clear(); }
    void Append(const char* path) { paths_.emplace_back(path); }
    int32_t Count() const { return static_cast<int32_t>(paths_.size()); }
    const char* Path(int32_t index) const { return paths_.at(static_cast<size_t>(index)).c_str(); }

  private:
    std::vector<std::string> paths_;
};

// The module's one list.
PhotoList& ModulePhotoList();

}  // namespace qx::swiftpage
