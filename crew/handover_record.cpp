// The hand-over record's byte layout: name and mesh as 40-byte texts, then six 32-bit
// little-endian integers (age, pulse, level, weight, zero, ejected).
#include "crew/handover_record.h"

#include <cstring>

// Static and zero-filled at load, so both texts start out empty. It is one buffer for the whole
// module: what one transfer leaves here stays until the next overwrites it.
HandOverRecord handOverBuffer = {};

namespace {

const int NAME_OFFSET = 0;
const int MESH_OFFSET = 40;
const int AGE_OFFSET = 80;
// Each offset is the previous one plus that field's size, so the last integer ends at byte 104; a
// changed field moves all that follow.
const int PULSE_OFFSET = 84;
const int LEVEL_OFFSET = 88;
const int WEIGHT_OFFSET = 92;
const int ZERO_OFFSET = 96;
const int EJECTED_OFFSET = 100;

void PutInt(unsigned char* at, int32_t value) {
    // The unsigned copy makes the shifts well defined for negative values: -2 becomes 0xFFFFFFFE
    // and is stored as FE FF FF FF.
    uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>((bits >> (8 * i)) & 0xFFu);
}

int32_t GetInt(const unsigned char* at) {
    uint32_t bits = 0;
    // Widened before the shift, since a byte of 0x80 or more moved up by 24 would overflow a plain
    // int.
    for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(at[i]) << (8 * i);
    return static_cast<int32_t>(bits);
}

}  // namespace

void EncodeRecord(const HandOverRecord& record, unsigned char bytes[UMMU_RECORD_SIZE]) {
    std::memcpy(bytes + NAME_OFFSET, record.name, RECORD_TEXT_FIELD);
    std::memcpy(bytes + MESH_OFFSET, record.mesh, RECORD_TEXT_FIELD);
    PutInt(bytes + AGE_OFFSET, record.age);
    PutInt(bytes + PULSE_OFFSET, record.pulse);
    PutInt(bytes + LEVEL_OFFSET, record.level);
    PutInt(bytes + WEIGHT_OFFSET, record.weight);
    PutInt(bytes + ZERO_OFFSET, record.zero);
    PutInt(bytes + EJECTED_OFFSET, record.ejected);
}

void DecodeRecord(const unsigned char bytes[UMMU_RECORD_SIZE], HandOverRecord& record) {
    // The whole field is copied and no terminator is added.
    std::memcpy(record.name, bytes + NAME_OFFSET, RECORD_TEXT_FIELD);
    std::memcpy(record.mesh, bytes + MESH_OFFSET, RECORD_TEXT_FIELD);
    record.age = GetInt(bytes + AGE_OFFSET);
    record.pulse = GetInt(bytes + PULSE_OFFSET);
    record.level = GetInt(bytes + LEVEL_OFFSET);
    record.weight = GetInt(bytes + WEIGHT_OFFSET);
    record.zero = GetInt(bytes + ZERO_OFFSET);
    record.ejected = GetInt(bytes + EJECTED_OFFSET);
}
