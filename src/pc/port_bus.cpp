/*
 * Routes port accesses through a table of one device pointer per port. A 16-bit access goes whole
 * to the owner of its first port, even if the second belongs to another device.
 */
#include "pc/port_bus.h"

namespace pc {

uint16_t PortDevice::Read16(uint16_t port) {
  // Separate statements fix the order, since a read can change the device's state.
  const uint8_t low = Read(port);
  const uint8_t high = Read(static_cast<uint16_t>(port + 1));
  return static_cast<uint16_t>(low | (high << 8));
}

void PortDevice::Write16(uint16_t port, uint16_t value) {
  Write(port, static_cast<uint8_t>(value));
  Write(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

void PortBus::Claim(uint16_t first, uint32_t count, PortDevice* device) {
  // A range past port 0xFFFF is cut short: first 0xFFFE with count 4 claims two ports.
  for (uint32_t i = 0; i < count && first + i < owners_.size(); ++i) owners_[first + i] = device;
}

void PortBus::Release(uint16_t first, uint32_t count) {
  Claim(first, count, nullptr);
}

uint8_t PortBus::In8(uint16_t port) {
  PortDevice* d = owners_[port];
  return d ? d->Read(port) : 0xFF;
}

void PortBus::Out8(uint16_t port, uint8_t value) {
  if (PortDevice* d = owners_[port]) d->Write(port, value);
}

uint16_t PortBus::In16(uint16_t port) {
  PortDevice* d = owners_[port];
  return d ? d->Read16(port) : 0xFFFF;
}

void PortBus::Out16(uint16_t port, uint16_t value) {
  if (PortDevice* d = owners_[port]) d->Write16(port, value);
}

}  // namespace pc
