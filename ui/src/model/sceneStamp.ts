// The stamp of a scene text as the back end computes it (FNV-1a, 64 bits, over the UTF-8 bytes, in
// 16 hexadecimal digits): sent as the base of a write, so a file saved elsewhere meanwhile is not overwritten.
const encoder = new TextEncoder();

/** The stamp of a scene text. */
export function sceneStamp(text: string): string {
  // The 64-bit value in two 32-bit halves; every product stays below 2^53, so doubles hold it exactly.
  let high = 0xcbf29ce4;
  let low = 0x84222325;
  for (const byte of encoder.encode(text)) {
    low = (low ^ byte) >>> 0;
    // × 0x100000001b3 = × 0x1b3 plus the low half shifted 40 places (8 places into the high half).
    const lowProduct = low * 0x1b3;
    const carry = Math.floor(lowProduct / 0x100000000);
    high = (high * 0x1b3 + carry + ((low << 8) >>> 0)) % 0x100000000;
    low = lowProduct >>> 0;
  }
  return high.toString(16).padStart(8, '0') + low.toString(16).padStart(8, '0');
}
