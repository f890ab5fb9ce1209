// The host's keyboard codes (scan-code numbering).
#pragma once

#include "types.h"

// Codes follow key position, not character value, so they cannot be compared with letters or
// digits of a text.
const DWORD OAPI_KEY_ESCAPE = 0x01;
// For 1 to 9 the code is the digit plus one: 5 is 0x06.
const DWORD OAPI_KEY_1 = 0x02;
const DWORD OAPI_KEY_2 = 0x03;
const DWORD OAPI_KEY_3 = 0x04;
const DWORD OAPI_KEY_4 = 0x05;
const DWORD OAPI_KEY_5 = 0x06;
const DWORD OAPI_KEY_6 = 0x07;
const DWORD OAPI_KEY_7 = 0x08;
const DWORD OAPI_KEY_8 = 0x09;
const DWORD OAPI_KEY_9 = 0x0A;
// Zero follows 9, outside that rule.
const DWORD OAPI_KEY_0 = 0x0B;
const DWORD OAPI_KEY_Q = 0x10;
const DWORD OAPI_KEY_W = 0x11;
const DWORD OAPI_KEY_E = 0x12;
const DWORD OAPI_KEY_R = 0x13;
const DWORD OAPI_KEY_T = 0x14;
const DWORD OAPI_KEY_Y = 0x15;
const DWORD OAPI_KEY_U = 0x16;
const DWORD OAPI_KEY_I = 0x17;
const DWORD OAPI_KEY_O = 0x18;
const DWORD OAPI_KEY_P = 0x19;
// Letters run along keyboard rows with gaps between them: P is 0x19, A is 0x1E.
const DWORD OAPI_KEY_A = 0x1E;
const DWORD OAPI_KEY_S = 0x1F;
const DWORD OAPI_KEY_D = 0x20;
const DWORD OAPI_KEY_F = 0x21;
const DWORD OAPI_KEY_G = 0x22;
const DWORD OAPI_KEY_H = 0x23;
const DWORD OAPI_KEY_J = 0x24;
const DWORD OAPI_KEY_K = 0x25;
const DWORD OAPI_KEY_L = 0x26;
const DWORD OAPI_KEY_Z = 0x2C;
const DWORD OAPI_KEY_X = 0x2D;
const DWORD OAPI_KEY_C = 0x2E;
const DWORD OAPI_KEY_V = 0x2F;
const DWORD OAPI_KEY_B = 0x30;
const DWORD OAPI_KEY_N = 0x31;
const DWORD OAPI_KEY_M = 0x32;
