// A zip file of stored (uncompressed) entries, for "save all" where the
// browser cannot write into a folder. DDS files of textures hardly compress
// with deflate, so storing them costs little and keeps this short.
//
// A zip file is, for each entry, a local header (30 bytes and the name) and
// the entry's bytes; then the central directory, one record (46 bytes and
// the name) per entry; then the end record (22 bytes) that says where the
// directory lies. All numbers are little-endian. Every entry carries the
// CRC-32 of its bytes (the reflected polynomial 0xEDB88320). Without the
// zip64 extension every size and offset must stay below 4 GiB, and the
// entries number at most 65,535.
'use strict';

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = (c & 1) ? (0xEDB88320 ^ (c >>> 1)) : (c >>> 1);
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let crc = 0xFFFFFFFF;
  for (let i = 0; i < bytes.length; i++) crc = CRC_TABLE[(crc ^ bytes[i]) & 0xFF] ^ (crc >>> 8);
  return (crc ^ 0xFFFFFFFF) >>> 0;
}

const ZIP_LOCAL_HEADER = 0x04034B50;
const ZIP_CENTRAL_RECORD = 0x02014B50;
const ZIP_END_RECORD = 0x06054B50;
const ZIP_VERSION = 20;        // 2.0: what a stored entry needs
const ZIP_UTF8_NAMES = 0x0800; // general purpose flag bit 11
const ZIP_DOS_DATE = 0x0021;   // 1980-01-01, so that the same textures give the same file
const ZIP_LIMIT = 0xFFFFFFFF;
const ZIP_MOST_ENTRIES = 0xFFFF;

class ZipWriter {
  constructor() {
    this.blob = new Blob([]);  // what is written so far, handed to the browser piece by piece
    this.offset = 0;
    this.records = [];
  }

  // Appends one entry; `bytes` may be let go of afterwards.
  add(name, bytes) {
    const nameBytes = new TextEncoder().encode(name);
    const crc = crc32(bytes);
    if (this.offset + 30 + nameBytes.length + bytes.length > ZIP_LIMIT ||
        this.records.length === ZIP_MOST_ENTRIES) {
      throw new Error('the zip file would pass 4 GiB or 65,535 files; save into a folder instead');
    }
    const header = new Uint8Array(30 + nameBytes.length);
    const v = new DataView(header.buffer);
    v.setUint32(0, ZIP_LOCAL_HEADER, true);
    v.setUint16(4, ZIP_VERSION, true);
    v.setUint16(6, ZIP_UTF8_NAMES, true);
    v.setUint16(8, 0, true);  // stored
    v.setUint16(10, 0, true); // time
    v.setUint16(12, ZIP_DOS_DATE, true);
    v.setUint32(14, crc, true);
    v.setUint32(18, bytes.length, true);
    v.setUint32(22, bytes.length, true);
    v.setUint16(26, nameBytes.length, true);
    v.setUint16(28, 0, true); // no extra field
    header.set(nameBytes, 30);
    this.records.push({ nameBytes, crc, size: bytes.length, offset: this.offset });
    this.blob = new Blob([this.blob, header, bytes]);
    this.offset += header.length + bytes.length;
  }

  // The whole zip file.
  finish() {
    const directorySize = this.records.reduce((sum, r) => sum + 46 + r.nameBytes.length, 0);
    const tail = new Uint8Array(directorySize + 22);
    const v = new DataView(tail.buffer);
    let at = 0;
    for (const r of this.records) {
      v.setUint32(at, ZIP_CENTRAL_RECORD, true);
      v.setUint16(at + 4, ZIP_VERSION, true);  // made by: 2.0, MS-DOS attributes
      v.setUint16(at + 6, ZIP_VERSION, true);
      v.setUint16(at + 8, ZIP_UTF8_NAMES, true);
      v.setUint16(at + 10, 0, true);
      v.setUint16(at + 12, 0, true);
      v.setUint16(at + 14, ZIP_DOS_DATE, true);
      v.setUint32(at + 16, r.crc, true);
      v.setUint32(at + 20, r.size, true);
      v.setUint32(at + 24, r.size, true);
      v.setUint16(at + 28, r.nameBytes.length, true);
      // Extra field, comment, disk number, attributes: none.
      v.setUint32(at + 42, r.offset, true);
      tail.set(r.nameBytes, at + 46);
      at += 46 + r.nameBytes.length;
    }
    v.setUint32(at, ZIP_END_RECORD, true);
    v.setUint16(at + 8, this.records.length, true);
    v.setUint16(at + 10, this.records.length, true);
    v.setUint32(at + 12, directorySize, true);
    v.setUint32(at + 16, this.offset, true);
    return new Blob([this.blob, tail], { type: 'application/zip' });
  }
}
