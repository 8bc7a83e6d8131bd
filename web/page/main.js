// The page's own thread: it draws and asks; the worker (worker.js) does the
// work, so nothing here runs for long. Every texture is known by the name
// extraction gives its file, zorv_img_<chunk>_<entry>.dds.
'use strict';

const $ = (id) => document.getElementById(id);
const TEXTURE = 512;
const THUMB = 128;
const ALPHA_FULL = 128;  // fully opaque on the console's scale

const workerUrl = URL.createObjectURL(
  new Blob([$('rz-worker').textContent], { type: 'text/javascript' }));
let worker = null;

// Figures the tests read: times from performance.now().
const stats = { chosenAt: 0, firstThumbnailAt: 0, allThumbnailsAt: 0, textures: 0, heapBytes: 0 };
window.rzStats = stats;

// The container open, and what the walk gave of it.
let container = null;
// Edits dropped: texture base name -> { fileName, bytes }.
const edits = new Map();
let importResult = null;

// Requests to the worker, answered in order with the same id.
let nextId = 1;
const waiting = new Map();
function ask(message, transfer = []) {
  const id = nextId++;
  return new Promise((resolve, reject) => {
    waiting.set(id, { resolve, reject });
    worker.postMessage({ ...message, id }, transfer);
  });
}

// The walk whose results the page shows; those of an earlier one that is
// still coming in are dropped.
let currentWalk = 0;

function onWorkerMessage(event) {
  const m = event.data;
  if (m.walk !== undefined && m.walk !== currentWalk) return;
  switch (m.type) {
    case 'texture': return addTexture(m.name, new Uint8ClampedArray(m.thumbnail));
    case 'line': return addLine(m.stream, m.text);
    case 'progress': return showProgress(m.done, m.total, m.what);
    case 'opened': return opened(m);
    case 'reply': {
      const w = waiting.get(m.id);
      waiting.delete(m.id);
      return w && w.resolve(m);
    }
    case 'failure': {
      const w = waiting.get(m.id);
      waiting.delete(m.id);
      setStatus('the page failed: ' + m.text);
      return w && w.reject(new Error(m.text));
    }
  }
}

// A walk cannot be stopped halfway, so a container chosen during one gets a
// worker of its own and the old one is ended with its walk.
function startWorker() {
  if (worker) worker.terminate();
  for (const w of waiting.values()) w.reject(new Error('the container was closed'));
  waiting.clear();
  worker = new Worker(workerUrl);
  worker.onmessage = onWorkerMessage;
}
startWorker();

const baseName = (name) => name.replace(/\.(dds|png)$/i, '');
function setStatus(text) { $('status').textContent = text; }

function download(blob, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 60000);
}

// ---- Opening ----

function openContainer(file) {
  stats.chosenAt = performance.now();
  if (container && !container.done) startWorker();
  stats.firstThumbnailAt = 0;
  stats.allThumbnailsAt = 0;
  stats.textures = 0;
  container = { file, name: file.name, source: 0, textures: new Map(), chunks: new Map(), done: false };
  edits.clear();
  importResult = null;
  $('viewer').close();
  $('chunks').replaceChildren();
  $('lines').textContent = '';
  $('diagnostics').hidden = true;
  $('import').hidden = true;
  $('edits').replaceChildren();
  $('import-lines').textContent = '';
  $('save-all').disabled = true;
  $('save-container').disabled = true;
  $('file-name').textContent = file.name;
  $('progress').hidden = false;
  $('progress').value = 0;
  setStatus('reading…');
  worker.postMessage({ type: 'open', walk: ++currentWalk, file, name: file.name });
}

function chunkGrid(chunk) {
  let grid = container.chunks.get(chunk);
  if (grid) return grid;
  const section = document.createElement('section');
  section.className = 'chunk';
  const title = document.createElement('h2');
  title.textContent = `Chunk ${chunk}`;
  grid = document.createElement('div');
  grid.className = 'grid';
  section.append(title, grid);
  $('chunks').append(section);
  container.chunks.set(chunk, grid);
  return grid;
}

function addTexture(name, thumbnail) {
  const m = /^zorv_img_(\d+)_(\d+)\.dds$/.exec(name);
  const chunk = m ? Number(m[1]) : -1;
  const tile = document.createElement('figure');
  tile.className = 'tile';
  tile.dataset.name = name;
  const canvas = document.createElement('canvas');
  canvas.width = THUMB;
  canvas.height = THUMB;
  canvas.className = 'checker';
  canvas.getContext('2d').putImageData(new ImageData(thumbnail, THUMB, THUMB), 0, 0);
  const caption = document.createElement('figcaption');
  caption.textContent = baseName(name);
  tile.append(canvas, caption);
  tile.addEventListener('click', () => showTexture(name));
  chunkGrid(chunk).append(tile);
  container.textures.set(name, { name, tile });
  stats.textures = container.textures.size;
  if (!stats.firstThumbnailAt) stats.firstThumbnailAt = performance.now();
}

// A texture's thumbnail drawn anew: a palette edit in the viewer changes it.
function setThumbnail(name, thumbnail) {
  const shown = container && container.textures.get(name);
  if (!shown || !shown.tile) return;
  shown.tile.querySelector('canvas').getContext('2d')
    .putImageData(new ImageData(thumbnail, THUMB, THUMB), 0, 0);
}

// The tool's own lines, with its prefix.
function addLine(stream, text) {
  if (stream !== 'stderr') return;  // standard output is the names, shown as the tiles
  $('diagnostics').hidden = false;
  $('lines').textContent += 'rezirod: ' + text + '\n';
}

function showProgress(done, total, what) {
  $('progress').hidden = false;
  $('progress').value = total ? done / total : 0;
  if (what === 'zip') setStatus(`saving ${done} of ${total}…`);
}

function opened(m) {
  container.source = m.source;
  container.whole = m.whole;
  container.done = true;
  stats.allThumbnailsAt = performance.now();
  stats.heapBytes = m.heapBytes;
  $('progress').hidden = true;
  const n = container.textures.size;
  setStatus(`${n} texture${n === 1 ? '' : 's'}` +
            (m.whole ? '' : ' — the container is damaged: the textures before the damage are shown'));
  $('save-all').disabled = n === 0;
  $('import').hidden = n === 0;
}

$('open').addEventListener('change', (e) => {
  const file = e.target.files[0];
  if (file) openContainer(file);
  e.target.value = '';
});

// ---- The full view ----

// The full view is viewer.js's: a tile's click calls its showTexture(name).
// It draws with this, as the edits below do.

// Blue, green, red, alpha into the canvas's red, green, blue, alpha.
function toImageData(bgra, withAlpha) {
  const rgba = new Uint8ClampedArray(TEXTURE * TEXTURE * 4);
  for (let i = 0; i < rgba.length; i += 4) {
    rgba[i] = bgra[i + 2];
    rgba[i + 1] = bgra[i + 1];
    rgba[i + 2] = bgra[i];
    rgba[i + 3] = withAlpha ? bgra[i + 3] : 255;
  }
  return new ImageData(rgba, TEXTURE, TEXTURE);
}

// ---- Saving every texture ----

async function saveAll() {
  const form = $('form').value;
  const names = [...container.textures.keys()];
  $('save-all').disabled = true;
  try {
    if (window.showDirectoryPicker) {
      let folder;
      try {
        folder = await window.showDirectoryPicker({ mode: 'readwrite' });
      } catch {
        return;  // the user chose no folder
      }
      let done = 0;
      for (const name of names) {
        const reply = await ask({ type: 'texture', source: container.source,
                                  fileName: container.name, name, want: [form] });
        if (!reply.found) continue;
        const handle = await folder.getFileHandle(baseName(name) + '.' + form, { create: true });
        const writable = await handle.createWritable();
        await writable.write(form === 'png' ? reply.png : reply.dds);
        await writable.close();
        showProgress(++done, names.length, 'zip');
      }
    } else {
      const reply = await ask({ type: 'zip', source: container.source, fileName: container.name,
                                names, form });
      download(reply.zip, container.name.replace(/\.[^.]*$/, '') + '-textures.zip');
    }
    setStatus(`${names.length} textures saved`);
  } finally {
    $('progress').hidden = true;
    $('save-all').disabled = false;
  }
}
$('save-all').addEventListener('click', saveAll);

// ---- Putting edits back ----

function drawPixels(canvas, bgra) {
  canvas.width = canvas.height = TEXTURE;
  canvas.getContext('2d').putImageData(toImageData(new Uint8Array(bgra), true), 0, 0);
}

async function runImport() {
  const list = [...edits.values()].map((e) => ({ fileName: e.fileName, bytes: e.bytes.slice(0) }));
  const options = await importOptions();
  setStatus('putting back…');
  const reply = await ask({ type: 'import', source: container.source, fileName: container.name,
                            edits: list, options });
  importResult = reply;
  const said = reply.lines.map((l) => 'rezirod-import: ' + l);
  if (!reply.ok && list.length) said.push('(nothing is saved while an edit is refused)');
  $('import-lines').textContent = said.join('\n');
  $('save-container').disabled = !(reply.ok && list.length);
  const reencoded = textLines(reply.printed.join(''));
  const shown = $('edits');
  shown.replaceChildren();
  for (const edit of reply.edits) {
    // The line the importer printed for it, as it printed it (with a new
    // palette the pixels whose alpha was rounded; reduced, what the
    // reduction changed and its PSNR), or that it is no change at all.
    const printed = reencoded.find((l) => l === edit.fileName || l.startsWith(edit.fileName + ' '));
    const note = printed === undefined ? 'the same as the container: nothing to put back' : printed;
    shown.append(editRow(edit, reply.ok ? note : ''));
  }
  for (const t of container.textures.values()) {
    t.tile.classList.toggle('edited', edits.has(baseName(t.name)));
  }
  setStatus(!reply.ok ? 'an edit was refused'
    : reencoded.length ? `re-encoded: ${reencoded.join(', ')}` : 'no texture differs from the container');
}

const textLines = (text) => text.split('\n').filter((l) => l.length);

function editRow(edit, said) {
  const row = document.createElement('div');
  row.className = 'edit';
  row.dataset.name = edit.fileName;
  const title = document.createElement('strong');
  title.textContent = edit.fileName;
  const pair = document.createElement('div');
  pair.className = 'pair';
  const figure = (label, pixels) => {
    const f = document.createElement('figure');
    const c = document.createElement('canvas');
    c.className = 'checker';
    if (pixels) drawPixels(c, pixels);
    const cap = document.createElement('figcaption');
    cap.textContent = label;
    f.append(c, cap);
    return f;
  };
  if (edit.edited) pair.append(figure('edited', edit.edited));
  if (edit.held) pair.append(figure('the container will hold', edit.held));
  const note = document.createElement('div');
  if (edit.line) {
    note.className = 'refused';
    note.textContent = 'rezirod-import: ' + edit.line;
  } else {
    note.textContent = said;
  }
  const remove = document.createElement('button');
  remove.textContent = 'Remove';
  remove.addEventListener('click', () => {
    edits.delete(baseName(edit.fileName));
    runImport();
  });
  // The edit in the viewer, beside the extraction and what the container
  // will hold.
  const compare = document.createElement('button');
  compare.textContent = 'Compare';
  compare.addEventListener('click', () => showTexture(baseName(edit.fileName) + '.dds', 'difference'));
  const side = document.createElement('div');
  side.append(title, note, remove, compare);
  row.append(side, pair);
  return row;
}

async function addEdit(fileName, file) {
  const base = baseName(fileName);
  edits.set(base, { fileName, bytes: await file.arrayBuffer() });
  await runImport();
}

$('save-container').addEventListener('click', () => {
  if (importResult && importResult.ok) download(importResult.output, container.name);
});
// The options as rezirod-import takes them, and only the combinations it
// takes: the options and their rules are the importer's own table
// (import/import_options.h), which the worker has from the core. Each option
// is the radio buttons of its name, or else the checkbox of its id (its
// values off and on). A value a rule refuses is not offered, and an option
// left on it falls back to its default, the first value (a checkbox keeps
// its tick for when it is offered again). Asked again of the next worker
// should this one be ended before it answers.
const askOptions = () => ask({ type: 'options' }).then((reply) => reply.options, askOptions);
const optionTable = askOptions();

function optionControl(option) {
  const radios = [...document.querySelectorAll(`input[name=${option.name}]`)];
  if (radios.length) {
    const radio = (value) => radios.find((r) => r.value === value);
    return {
      inputs: radios,
      value: () => radios.find((r) => r.checked).value,
      input: radio,
      fallBack: () => { radio(option.values[0]).checked = true; },
    };
  }
  const box = $(option.name);
  return {
    inputs: [box],
    value: () => option.values[box.checked ? 1 : 0],
    input: (value) => (value === option.values[1] ? box : null),
    fallBack: () => {},
  };
}

async function importOptions() {
  const table = await optionTable;
  const controls = new Map(table.options.map((o) => [o.name, optionControl(o)]));
  const chosen = {};
  for (const [name, control] of controls) {
    chosen[name] = control.value();
    for (const input of control.inputs) {
      input.disabled = false;
      input.closest('label').classList.remove('muted');
    }
  }
  for (const rule of table.rules) {
    if (chosen[rule.when.option] !== rule.when.value) continue;
    const control = controls.get(rule.refuses.option);
    const input = control.input(rule.refuses.value);
    if (input) {
      input.disabled = true;
      input.closest('label').classList.add('muted');
    }
    if (chosen[rule.refuses.option] === rule.refuses.value) {
      control.fallBack();
      chosen[rule.refuses.option] = table.options.find((o) => o.name === rule.refuses.option).values[0];
    }
  }
  return chosen;
}
optionTable.then((table) => {
  for (const option of table.options) {
    for (const input of optionControl(option).inputs) {
      input.addEventListener('change', async () => {
        await importOptions();
        if (edits.size) runImport();
      });
    }
  }
  importOptions();
});

// ---- Dropping ----

// A file dropped on a texture is its edit, under the texture's name with
// the dropped file's kind (.png, else .dds); one dropped elsewhere is an edit
// when it bears a texture's name, else a container to open.
function dropped(files, tile) {
  for (const file of files) {
    const isPng = /\.png$/i.test(file.name);
    if (tile) {
      addEdit(baseName(tile.dataset.name) + (isPng ? '.png' : '.dds'), file);
      continue;
    }
    const m = /^(zorv_img_\d+_\d+)\.(dds|png)$/.exec(file.name);
    if (container && container.done && m) {
      if (container.textures.has(m[1] + '.dds')) addEdit(file.name, file);
      else setStatus(`${file.name}: the container has no texture ${m[1]}`);
      continue;
    }
    openContainer(file);
    return;
  }
}

document.addEventListener('dragover', (e) => {
  e.preventDefault();
  document.body.classList.add('dragging');
  const tile = e.target.closest && e.target.closest('figure.tile');
  for (const t of document.querySelectorAll('.drop-target')) if (t !== tile) t.classList.remove('drop-target');
  if (tile) tile.classList.add('drop-target');
});
document.addEventListener('dragleave', (e) => {
  if (!e.relatedTarget) document.body.classList.remove('dragging');
});
document.addEventListener('drop', (e) => {
  e.preventDefault();
  document.body.classList.remove('dragging');
  for (const t of document.querySelectorAll('.drop-target')) t.classList.remove('drop-target');
  const tile = e.target.closest && e.target.closest('figure.tile');
  dropped([...e.dataTransfer.files], tile && container && container.done ? tile : null);
});

// For the tests: the conversion's time per texture in the worker.
window.rzBench = (iterations) => ask({ type: 'bench', iterations }).then((r) => r.msPerTexture);
