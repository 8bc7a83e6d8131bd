// The page's worker: everything the core does runs here, so the page's own
// thread only draws. It follows createRezirodCore (the core's module, built
// from web/CMakeLists.txt) and zip.js in one text, from which the page
// starts it.
//
// The core asks for bytes through Module.rzHost (web/platform/host.h): the
// containers are the File objects the page hands over, read a piece at a
// time with FileReaderSync, so that a container is never copied whole.
'use strict';

const sources = new Map();  // source number -> Blob
let nextSource = 1;
let lastError = '';
const fileReader = new FileReaderSync();
// The images dropped for the import: file name -> bytes.
const images = new Map();
// Who receives what the core announces during the current call.
let receiver = null;

// The walk and the import read the whole container in order, a few hundred
// KiB at a time: each chunk's head and its entries' marks a chunk or so
// ahead of the entries converted. The browser's reads cost about as much
// for a few bytes as for a MiB, and far less for each MiB the larger they
// are, so during those two the file is read in windows of WINDOW bytes
// and each of the core's reads is served from the
// windows it falls in; WINDOWS of them are kept, the longest unused given up
// first, so that the reads ahead and those behind each keep theirs. One
// texture made again reads its chunk's heads and the chunk alone, so its
// reads go to the file as they are.
// The first window is small, so that the first thumbnail comes soon.
const FIRST_WINDOW = 2 << 20;
const WINDOW = 16 << 20;
const WINDOWS = 2;
const windowStart = (at) => (at < FIRST_WINDOW ? 0 : at - ((at - FIRST_WINDOW) % WINDOW));
const windowSize = (start) => (start === 0 ? FIRST_WINDOW : WINDOW);
let windows = [];  // { source, offset, bytes }, the last used first
let windowed = false;
function inWindows(fn) {
  windowed = true;
  try {
    return fn();
  } finally {
    windowed = false;
    windows = [];
  }
}

// The window of `source` at `start` (a windowStart).
function windowAt(source, blob, start) {
  let w = windows.find((x) => x.source === source && x.offset === start);
  if (!w) {
    const end = Math.min(blob.size, start + windowSize(start));
    w = { source, offset: start, bytes: new Uint8Array(fileReader.readAsArrayBuffer(blob.slice(start, end))) };
  }
  windows = [w, ...windows.filter((x) => x !== w)].slice(0, WINDOWS);
  return w;
}

// Copies `size` bytes at `offset` of `source` to the module's heap at
// `dst`, window by window; false when the source ends first.
function readInto(source, blob, offset, size, dst) {
  if (offset + size > blob.size) return false;
  for (let done = 0; done < size;) {
    const at = offset + done;
    const w = windowAt(source, blob, windowStart(at));
    const from = at - w.offset;
    const n = Math.min(size - done, w.bytes.length - from);
    if (n <= 0) return false;  // the file is shorter than it was
    core.HEAPU8.set(w.bytes.subarray(from, from + n), dst + done);
    done += n;
  }
  return true;
}

const host = {
  sourceSize: (source) => sources.get(source).size,
  sourceRead(source, offset, dst, size) {
    try {
      const blob = sources.get(source);
      if (windowed) {
        if (!readInto(source, blob, offset, size, dst)) return 1;
      } else {
        const bytes = fileReader.readAsArrayBuffer(blob.slice(offset, offset + size));
        if (bytes.byteLength < size) return 1;
        core.HEAPU8.set(new Uint8Array(bytes), dst);
      }
      if (receiver && receiver.read) receiver.read(offset + size, blob.size);
      return 0;
    } catch (e) {
      windows = [];
      lastError = String((e && e.message) || e);
      return 2;
    }
  },
  lastError: () => lastError,
  texture: (name, thumbnail) => receiver.texture(name, thumbnail),
  print: (text) => receiver.print(text),
  diagnose: (line) => receiver.diagnose(line),
  imageSize(name) {
    const bytes = images.get(name);
    return bytes ? bytes.length : -1;
  },
  imageBytes: (name) => images.get(name),
  output: (bytes) => receiver.output(bytes),
};

let core = null;
// The importer's options and their rules, as the core has them
// (rz_import_options in web/page_api.cpp).
let importOptions = null;
const coreReady = createRezirodCore({ rzHost: host }).then((module) => {
  core = module;
  importOptions = JSON.parse(core.UTF8ToString(core._rz_import_options()));
});

// Runs `fn` with `text` as a C string on the module's heap.
function withString(text, fn) {
  const size = core.lengthBytesUTF8(text) + 1;
  const at = core._malloc(size);
  core.stringToUTF8(text, at, size);
  try {
    return fn(at);
  } finally {
    core._free(at);
  }
}
function withStrings(texts, fn) {
  const go = (i, pointers) => (i === texts.length
    ? fn(...pointers)
    : withString(texts[i], (p) => go(i + 1, [...pointers, p])));
  return go(0, []);
}

const copyOut = (at, size) => core.HEAPU8.slice(at, at + size);

// "zorv_img_<chunk>_<entry>.dds" -> [chunk, entry], or null.
function textureNumbers(name) {
  const m = /^zorv_img_(\d+)_(\d+)\.(dds|png)$/.exec(name);
  return m ? [Number(m[1]), Number(m[2])] : null;
}

const post = (message, transfer = []) => self.postMessage(message, transfer);

// Extraction: the thumbnails and lines go to the page as they come.
function open(message) {
  const source = nextSource++;
  sources.set(source, message.file);
  let lastProgress = 0;
  // Every message names its walk, so that the page can drop those of a
  // container it no longer shows.
  const walk = message.walk;
  receiver = {
    texture(name, thumbnail) {
      post({ type: 'texture', walk, name, thumbnail: thumbnail.buffer }, [thumbnail.buffer]);
    },
    print: (text) => post({ type: 'line', walk, stream: 'stdout', text }),
    diagnose: (text) => post({ type: 'line', walk, stream: 'stderr', text }),
    read(done, total) {
      const now = performance.now();
      if (now - lastProgress < 30 && done < total) return;
      lastProgress = now;
      post({ type: 'progress', walk, done, total });
    },
  };
  const whole = inWindows(() => withString(message.name, (name) => core._rz_extract(source, name)));
  receiver = null;
  post({ type: 'opened', walk, source, whole: whole === 1, heapBytes: core.HEAPU8.length });
}

// One texture made again: its DDS file, palette and indices (or its PNG).
function findTexture(source, fileName, name) {
  const numbers = textureNumbers(name);
  if (!numbers || !sources.has(source)) return false;
  return withString(fileName, (file) => core._rz_texture(source, file, numbers[0], numbers[1])) === 1;
}

function texture(message) {
  if (!findTexture(message.source, message.fileName, message.name)) {
    post({ type: 'reply', id: message.id, found: false });
    return;
  }
  const reply = { type: 'reply', id: message.id, found: true };
  const transfer = [];
  if (message.want.includes('dds')) {
    reply.dds = copyOut(core._rz_texture_dds(), core._rz_dds_size()).buffer;
    transfer.push(reply.dds);
  }
  if (message.want.includes('palette')) {
    reply.palette = copyOut(core._rz_texture_palette(), 1024).buffer;
    reply.indices = copyOut(core._rz_texture_indices(), 512 * 512).buffer;
    transfer.push(reply.palette, reply.indices);
  }
  if (message.want.includes('png')) {
    const size = core._rz_texture_png();
    reply.png = copyOut(core._rz_png_data(), size).buffer;
    transfer.push(reply.png);
  }
  if (message.want.includes('indexed')) {
    const size = core._rz_texture_indexed_png();
    reply.indexed = copyOut(core._rz_png_data(), size).buffer;
    transfer.push(reply.indexed);
  }
  post(reply, transfer);
}

// A palette edit of a texture (rz_palette_edit): the palette the container
// will hold, the texture and its thumbnail with it, and its palette PNG.
function paletteEdit(message) {
  const parts = [message.palette, message.indices, message.wanted].map((b) => new Uint8Array(b));
  if (parts.some((p, i) => p.length !== [1024, 512 * 512, 1024][i])) {
    post({ type: 'reply', id: message.id, ok: false });
    return;
  }
  const at = parts.map((p) => core._malloc(p.length));
  let changed;
  try {
    parts.forEach((p, i) => core.HEAPU8.set(p, at[i]));
    changed = core._rz_palette_edit(at[0], at[1], at[2]);
  } finally {
    at.forEach((p) => core._free(p));
  }
  if (changed < 0) {
    post({ type: 'reply', id: message.id, ok: false });
    return;
  }
  const reply = {
    type: 'reply', id: message.id, ok: true, changed, rounded: core._rz_edit_rounded(),
    palette: copyOut(core._rz_edit_palette(), 1024).buffer,
    expanded: copyOut(core._rz_edit_expanded(), 1024).buffer,
    dds: copyOut(core._rz_edit_dds(), core._rz_dds_size()).buffer,
    thumbnail: copyOut(core._rz_edit_thumbnail(), 128 * 128 * 4).buffer,
    png: copyOut(core._rz_png_data(), core._rz_png_size()).buffer,
  };
  const transfer = [reply.palette, reply.expanded, reply.dds, reply.thumbnail, reply.png];
  if (message.rgba) {
    reply.rgba = copyOut(core._rz_png_data(), core._rz_edit_png()).buffer;
    transfer.push(reply.rgba);
  }
  post(reply, transfer);
}

// Every texture of the list into one zip file, one texture at a time.
function zipAll(message) {
  const zip = new ZipWriter();
  let done = 0;
  for (const name of message.names) {
    if (!findTexture(message.source, message.fileName, name)) continue;
    const base = name.replace(/\.dds$/, '');
    if (message.form === 'png') {
      const size = core._rz_texture_png();
      zip.add(base + '.png', copyOut(core._rz_png_data(), size));
    } else {
      zip.add(name, copyOut(core._rz_texture_dds(), core._rz_dds_size()));
    }
    post({ type: 'progress', done: ++done, total: message.names.length, what: 'zip' });
  }
  post({ type: 'reply', id: message.id, zip: zip.finish() });
}

// The import, as rezirod-import runs it, over the page's container with
// every image dropped so far; then each edited texture as dropped and as the
// new container holds it.
function runImport(message) {
  images.clear();
  for (const edit of message.edits) images.set(edit.fileName, new Uint8Array(edit.bytes));
  // The output goes to the browser's blob store every few MiB, so that the
  // worker never holds a copy of the whole container.
  const FOLD_BYTES = 8 << 20;
  let parts = [];
  let held = 0;
  const lines = [];
  const printed = [];
  receiver = {
    print: (text) => printed.push(text),
    diagnose: (text) => lines.push(text),
    output(bytes) {
      parts.push(bytes);
      held += bytes.length;
      if (held >= FOLD_BYTES) {
        parts = [new Blob(parts)];
        held = 0;
      }
    },
  };
  // Each option's value by its number, in the table's order.
  const values = importOptions.options.map((o) => o.values.indexOf(message.options[o.name]));
  const at = core._malloc(4 * values.length);
  core.HEAP32.set(values, at >> 2);
  let done;
  try {
    done = inWindows(() => withStrings([message.fileName, message.fileName],
      (input, output) => core._rz_import(message.source, input, output, at, values.length)));
  } finally {
    core._free(at);
  }
  receiver = null;
  const reply = { type: 'reply', id: message.id, ok: done === 1, lines, printed, edits: [] };
  const transfer = [];
  let outputSource = 0;
  if (reply.ok) {
    outputSource = nextSource++;
    const blob = new Blob(parts, { type: 'application/octet-stream' });
    sources.set(outputSource, blob);
    reply.output = blob;
    reply.outputSource = outputSource;
  }
  for (const edit of message.edits) {
    const shown = { fileName: edit.fileName, line: '' };
    if (withString(edit.fileName, (name) => core._rz_decode_image(name)) === 1) {
      shown.edited = copyOut(core._rz_decoded_pixels(), 512 * 512 * 4).buffer;
      transfer.push(shown.edited);
    } else {
      shown.line = core.UTF8ToString(core._rz_decoded_line());
    }
    if (outputSource && findTexture(outputSource, message.fileName, edit.fileName)) {
      shown.held = copyOut(core._rz_texture_dds() + 128, 512 * 512 * 4).buffer;
      transfer.push(shown.held);
    }
    reply.edits.push(shown);
  }
  images.clear();
  post(reply, transfer);
}

function options(message) {
  post({ type: 'reply', id: message.id, options: importOptions });
}

function bench(message) {
  post({ type: 'reply', id: message.id, msPerTexture: core._rz_bench_convert(message.iterations) });
}

// A container another worker walked, under the number it gave it.
function adopt(message) {
  sources.set(message.source, message.file);
  nextSource = Math.max(nextSource, message.source + 1);
}

const handlers = { open, adopt, texture, zip: zipAll, import: runImport, options, bench, paletteEdit };

// One message at a time, in order, once the module is ready.
let queue = Promise.resolve();
self.onmessage = (event) => {
  queue = queue.then(() => coreReady).then(() => {
    try {
      handlers[event.data.type](event.data);
    } catch (e) {
      post({ type: 'failure', id: event.data.id, text: String((e && e.stack) || e) });
    }
  });
};
