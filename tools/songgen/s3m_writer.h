#pragma once
// Packs a Song into the bytes of a standard S3M module: header, order list,
// parapointers, default pan table, sample headers, packed patterns and
// unsigned 8-bit sample bodies, each block aligned to a 16-byte paragraph.
#include <cstdint>
#include <vector>

#include "song_model.h"

namespace q2::songgen {

std::vector<uint8_t> WriteS3m(const Song& song);

}  // namespace q2::songgen
