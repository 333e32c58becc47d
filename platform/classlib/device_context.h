// Device contexts. DeviceContext is the printer device context object a print
// run draws on: a handle is attached and detached, never deleted by it.
// OwnedDC owns one handle and deletes it when it goes.
#pragma once

#include <windows.h>

#include <utility>

namespace qx {

class DeviceContext {
  public:
    DeviceContext() = default;
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    // False for a null handle, or when one is attached already.
    bool Attach(HDC dc) {
        if (dc == nullptr || dc_ != nullptr) return false;
        dc_ = dc;
        return true;
    }
    HDC Detach() { return std::exchange(dc_, nullptr); }
    HDC Handle() const { return dc_; }

  private:
    HDC dc_ = nullptr;
};

class OwnedDC {
  public:
    OwnedDC() = default;
    explicit OwnedDC(HDC dc) : dc_(dc) {}
    ~OwnedDC() { Reset(); }
    OwnedDC(const OwnedDC&) = delete;
    OwnedDC& operator=(const OwnedDC&) = delete;

    HDC Get() const { return dc_; }
    void Reset(HDC dc = nullptr) {
        if (dc_ != nullptr) DeleteDC(dc_);
        dc_ = dc;
    }

  private:
    HDC dc_ = nullptr;
};

}  // namespace qx
