#pragma once
// The I/O port space: 65,536 byte ports, each claimed by at most one device.
// A port nobody claims reads 0xFF and ignores writes, as on an open ISA bus.
#include <array>
#include <cstdint>

namespace pc {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t Read(uint16_t port) = 0;
  virtual void Write(uint16_t port, uint8_t value) = 0;
  // A 16-bit access: by default the low byte at port, then the high byte at port + 1.
  virtual uint16_t Read16(uint16_t port);
  virtual void Write16(uint16_t port, uint16_t value);
};

class PortBus {
 public:
  // Gives ports first .. first + count - 1 to device (a later claim replaces an earlier one).
  void Claim(uint16_t first, uint32_t count, PortDevice* device);
  void Release(uint16_t first, uint32_t count);

  uint8_t In8(uint16_t port);
  void Out8(uint16_t port, uint8_t value);
  uint16_t In16(uint16_t port);
  void Out16(uint16_t port, uint16_t value);

 private:
  std::array<PortDevice*, 65536> owners_{};
};

}  // namespace pc
