// Stands in for a format whose codec is not written yet: it recognises no
// file and saves no format code.
#pragma once

#include "codec.h"

namespace qx::img {

class UnbuiltCodec final : public Codec {
  public:
    explicit UnbuiltCodec(std::string_view name) : name_(name) {}
    std::string_view Name() const override { return name_; }
    bool Recognises(Bytes) const override { return false; }
    bool ReadFacts(Bytes, FileFacts&) const override { return false; }
    bool Decode(Bytes, Picture&, bool) const override { return false; }
    bool Saves(int) const override { return false; }
    bool Encode(const Picture&, const SaveRequest&, std::vector<uint8_t>&) const override {
        return false;
    }

  private:
    std::string_view name_;
};

}  // namespace qx::img
