// The fixed 104-byte hand-over record of the astronaut and transfer files: texts of 40 bytes,
// integers 32-bit little-endian.
#pragma once

#include <cstdint>

#include "host/ummu.h"

const int RECORD_TEXT_FIELD = 40;
const int RECORD_TEXT_MAX = 38;

struct HandOverRecord {
    char name[RECORD_TEXT_FIELD];
    char mesh[RECORD_TEXT_FIELD];
    int32_t age;
    int32_t pulse;
    int32_t level;
    int32_t weight;
    int32_t zero;
    int32_t ejected;
};

// To and from the file's bytes, independent of the machine's byte order.
void EncodeRecord(const HandOverRecord& record, unsigned char bytes[UMMU_RECORD_SIZE]);
void DecodeRecord(const unsigned char bytes[UMMU_RECORD_SIZE], HandOverRecord& record);

// Module-wide buffer in which records are assembled and into which transfers are read.
extern HandOverRecord handOverBuffer;
