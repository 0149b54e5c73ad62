#pragma once
// The common CRC-32 (reflected, polynomial 0xEDB88320), which tells a spill
// record that was cut or changed on disk. Small enough not to pull in a
// compression library for it.

#include <array>
#include <cstdint>
#include <string_view>

namespace ql::journal {

inline constexpr std::array<std::uint32_t, 256> kCrc32Table = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < table.size(); ++i) {
    std::uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}();

constexpr std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    c = kCrc32Table[(c ^ static_cast<unsigned char>(byte)) & 0xFFu] ^ (c >> 8);
  }
  return c ^ 0xFFFFFFFFu;
}

// The check value every implementation of this CRC agrees on.
static_assert(Crc32("123456789") == 0xCBF43926u);

}  // namespace ql::journal
