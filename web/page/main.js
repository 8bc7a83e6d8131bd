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
    const sent = { ...message, id };
    waiting.set(id, { resolve, reject, sent, moved: transfer.length > 0 });
    worker.postMessage(sent, transfer);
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
      if (document.body.dataset.state === 'loading') setState('error');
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

// A walk reads the whole container, and its worker keeps much of what it
// read until its garbage collector comes to it. So once the walk is over
// the worker is ended, and a fresh one takes the container over: it is
// given the file under the same source number, and every request not yet
// answered (made again, as they change nothing; one whose bytes went over
// is refused).
function handOver(source, file) {
  const walker = worker;
  worker = new Worker(workerUrl);
  worker.onmessage = onWorkerMessage;
  walker.terminate();
  worker.postMessage({ type: 'adopt', source, file });
  for (const [id, w] of waiting) {
    if (w.moved) {
      waiting.delete(id);
      w.reject(new Error('the request was lost with its worker'));
    } else {
      worker.postMessage(w.sent);
    }
  }
}

const baseName = (name) => name.replace(/\.(dds|png)$/i, '');
function setStatus(text) {
  $('status').textContent = text;
  $('status').title = text;
}

function download(blob, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 60000);
}

// ---- The state the tests read ----

// document.body.dataset: state is "empty" (no container yet), "loading"
// (its walk under way), "ready" (the walk over and its thumbnails drawn) or
// "error" (the walk stopped at damage, the textures before it drawn, or the
// page failed); textures the number of textures, edits the number of edits
// the importer took and that are waiting to be saved.
function setState(state) { document.body.dataset.state = state; }
function setCounts() {
  document.body.dataset.textures = String(container ? container.textures.size : 0);
  document.body.dataset.edits = String(importResult && importResult.ok ? importResult.edits.length : 0);
}

// ---- Opening ----

const gallery = createGallery({
  scroller: $('gallery'),
  space: $('gallery-space'),
  open: (name) => showTexture(name),
  isEdited: (name) => edits.has(baseName(name)),
  drew() { if (!stats.firstThumbnailAt) stats.firstThumbnailAt = performance.now(); },
  thumbSize: THUMB,
});

function openContainer(file) {
  stats.chosenAt = performance.now();
  if (container && !container.done) startWorker();
  stats.firstThumbnailAt = 0;
  stats.allThumbnailsAt = 0;
  stats.textures = 0;
  container = { file, name: file.name, source: 0, textures: new Map(), chunks: new Set(), done: false };
  edits.clear();
  importResult = null;
  $('viewer').close();
  gallery.clear();
  $('filter').value = '';
  gallery.setFilter('');
  $('gallery-tools').hidden = true;
  $('lines').textContent = '';
  $('diagnostics').hidden = true;
  $('import').hidden = true;
  $('edits').replaceChildren();
  $('import-lines').textContent = '';
  $('drop-lines').textContent = '';
  $('save-all').disabled = true;
  $('save-container').disabled = true;
  $('file-name').textContent = file.name;
  $('file-name').title = file.name;
  $('progress').hidden = false;
  $('progress').value = 0;
  setStatus('reading…');
  setState('loading');
  setCounts();
  worker.postMessage({ type: 'open', walk: ++currentWalk, file, name: file.name });
}

function addTexture(name, thumbnail) {
  const m = /^zorv_img_(\d+)_(\d+)\.dds$/.exec(name);
  const chunk = m ? Number(m[1]) : -1;
  container.textures.set(name, { name, chunk });
  container.chunks.add(chunk);
  gallery.add(name, chunk, thumbnail);
  stats.textures = container.textures.size;
  setCounts();
}

// A texture's thumbnail drawn anew: a palette edit in the viewer changes it.
function setThumbnail(name, thumbnail) {
  if (container && container.textures.has(name)) gallery.setPixels(name, thumbnail);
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

// The chunks the filter lets through, to jump to.
function fillChunkJump() {
  const select = $('chunk-jump');
  select.replaceChildren(...gallery.chunks().map((c) => new Option(`chunk ${c}`, String(c))));
  const n = gallery.shownCount();
  $('shown-count').textContent = n === container.textures.size ? '' : `${n} of ${container.textures.size} shown`;
}

function opened(m) {
  container.source = m.source;
  container.whole = m.whole;
  container.done = true;
  handOver(m.source, container.file);
  gallery.flush();
  stats.allThumbnailsAt = performance.now();
  stats.heapBytes = m.heapBytes;
  $('progress').hidden = true;
  const n = container.textures.size;
  setStatus(`${n} texture${n === 1 ? '' : 's'}` +
            (m.whole ? '' : ' — the container is damaged: the textures before the damage are shown'));
  $('save-all').disabled = n === 0;
  $('import').hidden = n === 0;
  $('gallery-tools').hidden = n === 0;
  fillChunkJump();
  setCounts();
  setState(m.whole ? 'ready' : 'error');
}

$('open').addEventListener('change', (e) => {
  const file = e.target.files[0];
  if (file) openContainer(file);
  e.target.value = '';
});
$('open-button').addEventListener('click', () => $('open').click());
$('filter').addEventListener('input', (e) => {
  gallery.setFilter(e.target.value);
  if (container && container.done) fillChunkJump();
});
$('chunk-jump').addEventListener('change', (e) => gallery.jumpToChunk(Number(e.target.value)));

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

// Each import is asked with the edits and options of its moment; only the
// answer to the latest is shown, whatever order the answers come in.
let importAsked = 0;
async function runImport() {
  const asked = ++importAsked;
  const list = [...edits.values()].map((e) => ({ fileName: e.fileName, bytes: e.bytes.slice(0) }));
  const options = await importOptions();
  setStatus('putting back…');
  const reply = await ask({ type: 'import', source: container.source, fileName: container.name,
                            edits: list, options });
  if (asked !== importAsked) return;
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
  gallery.markEdits();
  setCounts();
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

// Edits, each { fileName, file } under the name the import reads it by,
// put back with one run of the import.
async function addEdits(list) {
  if (!list.length) return;
  for (const { fileName, file } of list) edits.set(baseName(fileName), { fileName, bytes: await file.arrayBuffer() });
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

// ---- Dropping and adding edits ----

// A line for a file not taken, kept with the others until the next container.
function dropLine(text) {
  $('drop-lines').textContent += text + '\n';
}

// What a file not dropped on a texture is: an edit when it bears a texture's
// name, else a container to open; but a container replaces the one open
// only while no edit is waiting, so that an edit is never lost to a drop (a
// container is then opened with Open container…), and an image is never
// taken for a container once one is open.
const TEXTURE_FILE = /^(zorv_img_\d+_\d+)\.(dds|png)$/;
function editOrWhy(file) {
  const m = TEXTURE_FILE.exec(file.name);
  if (!m) {
    return { why: `${file.name}: not an edit: an edit bears its texture's name (zorv_img_<chunk>_<entry>.png ` +
                  'or .dds), or is dropped on its texture' };
  }
  if (!container.textures.has(m[1] + '.dds')) return { why: `${file.name}: not an edit: the container has no texture ${m[1]}` };
  return { edit: { fileName: file.name, file } };
}

const looksLikeImage = (f) => /\.(png|dds)$/i.test(f.name);

function dropped(files, tile) {
  // An image dropped while a container is read is no container, and it
  // cannot be an edit yet: it is kept off, with its line (shown with the
  // put-back panel once the textures are).
  if (container && !container.done && files.some(looksLikeImage)) {
    for (const file of files) {
      dropLine(`${file.name}: not taken: the container is still being read; drop it again once it is`);
    }
    return;
  }
  if (tile) {
    addEdits(files.map((file) => ({
      fileName: baseName(tile.dataset.name) + (/\.png$/i.test(file.name) ? '.png' : '.dds'), file })));
    return;
  }
  const open = container && container.done && container.textures.size > 0;
  if (!open) {
    if (files.length) openContainer(files[0]);
    return;
  }
  if (files.length === 1 && !looksLikeImage(files[0]) && !TEXTURE_FILE.test(files[0].name)) {
    if (edits.size === 0) return openContainer(files[0]);
    const n = edits.size;
    dropLine(`${files[0].name}: not opened: ${n} edit${n === 1 ? ' is' : 's are'} waiting to be saved ` +
             '(Save container, or Remove them, first; Open container… opens it all the same)');
    return;
  }
  addEditsWithReasons(files);
}

function addEditsWithReasons(files) {
  const list = [];
  for (const file of files) {
    const { edit, why } = editOrWhy(file);
    if (edit) list.push(edit);
    else dropLine(why);
  }
  addEdits(list);
}

$('add-edits-button').addEventListener('click', () => $('add-edits').click());
$('add-edits').addEventListener('change', (e) => {
  if (container && container.done) addEditsWithReasons([...e.target.files]);
  e.target.value = '';
});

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

// For the tests: the names of the textures the gallery lists (those the
// filter lets through, in walk order), the document holding only those on
// screen.
window.rzGallery = { names: () => gallery.names() };
