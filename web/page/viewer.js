// The viewer: one texture at any zoom with its palette and the pixel under
// the pointer, and for a texture with a pending edit the edit itself, what
// the container will hold and where the two differ, all shown in the same
// place. It runs after main.js and uses its globals: `ask` (the worker),
// `container`, `edits` and `importResult` (the pending edits and the last
// import's answer for them), `baseName`, `download`, `setStatus`,
// `toImageData`, `runImport`, `setThumbnail`, `workerUrl`, TEXTURE and
// ALPHA_FULL. A tile's click calls showTexture(name).
'use strict';

{
  // The zoom's steps for the wheel and the keys; Fit adds the one that
  // shows the whole texture in the window.
  const ZOOMS = [0.125, 0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4, 6, 8, 12, 16, 24, 32];
  // From this zoom on, a texel is big enough to be told apart by a grid.
  const GRID_FROM = 8;
  // A wheel's notch is 100 or 120 pixels; a touchpad's movement comes in
  // small steps, summed until they make half a notch.
  const WHEEL_STEP = 50;
  // The colour of a changed pixel in the difference view: never one of the
  // greys the unchanged pixels are drawn in.
  const CHANGED = [255, 0, 255];
  const PAN_KEY_FRACTION = 0.2;

  const picture = $('picture');
  const stage = $('stage');

  const view = {
    container: null,   // the container the texture is of
    name: '',
    mode: 'extraction',  // extraction, edited, held or difference
    zoom: 1,
    fitted: false,
    extraction: null,  // { pixels (blue, green, red, alpha), palette, indices }
    held: null,        // the same of what the container will hold, or null
    edited: null,      // the edited image's pixels, or null
    paletteEdit: null, // the last step of a palette edit made here that changes the texture
    refused: '',       // the importer's line for a refused edit
    difference: null,  // { image, changed }
    pointer: null,     // the pointer's place over the picture, in the window
    loading: 0,        // the latest texture asked for; earlier answers are dropped
  };

  // ---- The texture and its edit ----

  async function fetchTexture(source, name) {
    const reply = await ask({ type: 'texture', source, fileName: container.name, name,
                              want: ['dds', 'palette'] });
    if (!reply.found) return null;
    return { pixels: new Uint8Array(reply.dds, 128), palette: new Uint8Array(reply.palette),
             indices: new Uint8Array(reply.indices) };
  }

  // The last import's account of this texture's pending edit, if it has one.
  function editOf(name) {
    if (!importResult || !edits.has(baseName(name))) return null;
    return importResult.edits.find((e) => baseName(e.fileName) === baseName(name)) || null;
  }

  // Opens the viewer on a texture, or moves it there, keeping the zoom, the
  // place and the view; `mode` chooses the view shown first.
  async function showTexture(name, mode) {
    startEditWorker();
    const token = ++view.loading;
    const edit = editOf(name);
    let extraction;
    let held = null;
    try {
      extraction = await fetchTexture(container.source, name);
      if (extraction && edit && edit.held && importResult.outputSource) {
        held = await fetchTexture(importResult.outputSource, name);
      }
    } catch {
      return;  // another container was opened meanwhile, which closes the viewer
    }
    if (token !== view.loading) return;
    if (!extraction) return setStatus(`${name} is no longer in the container`);
    view.container = container;
    view.name = name;
    view.extraction = extraction;
    view.held = held;
    const record = paletteEditOf(name);
    view.paletteEdit = record ? topStep(record) : null;
    if (view.paletteEdit) view.edited = view.paletteEdit.dds.subarray(128);
    else view.edited = edit && edit.edited ? new Uint8Array(edit.edited) : null;
    view.refused = edit && edit.line ? edit.line : '';
    view.difference = null;
    const opening = !$('viewer').open;
    const wanted = mode || (opening ? 'extraction' : view.mode);
    view.mode = available(wanted) ? wanted : 'extraction';
    $('viewer-name').textContent = baseName(name);
    showPlace();
    showCompare();
    if (opening) $('viewer').showModal();
    draw();
    if (opening) {
      // As desktop viewers open a picture: whole if it is larger than the
      // window, else one texel to a pixel.
      if (fitZoom() < 1) fit();
      else setZoom(1);
    } else {
      applyZoom();
    }
    $('hover-info').textContent = ' ';
    showHover();
    showEntry();
  }
  window.showTexture = showTexture;

  // ---- Moving through the gallery ----

  // The textures in the gallery's order, which is the walk's.
  // The order the gallery shows, the name filter applied.
  const galleryOrder = () => gallery.names();

  function showPlace() {
    const names = galleryOrder();
    const i = names.indexOf(view.name);
    $('viewer-place').textContent = `${i + 1} of ${names.length}`;
    // At either end the button stays where the focus can be, saying it does
    // nothing rather than losing the focus to a disabled control.
    $('viewer-previous').setAttribute('aria-disabled', String(i <= 0));
    $('viewer-next').setAttribute('aria-disabled', String(i < 0 || i >= names.length - 1));
  }

  function step(by) {
    const names = galleryOrder();
    const i = names.indexOf(view.name);
    const next = names[i + by];
    if (i >= 0 && next) showTexture(next);
  }

  // ---- Comparing an edit ----

  // The image each view compares with the extraction.
  const compared = () => view.held ? view.held.pixels : view.edited;

  function available(mode) {
    switch (mode) {
      case 'extraction': return true;
      case 'edited': return view.edited !== null;
      case 'held': return view.held !== null;
      case 'difference': return compared() !== null;
      default: return false;
    }
  }

  function showCompare() {
    const hasEdit = view.edited !== null || view.held !== null || view.refused !== '';
    $('compare').hidden = !hasEdit;
    for (const b of $('compare').querySelectorAll('button')) {
      b.hidden = !available(b.dataset.view);
      b.setAttribute('aria-pressed', String(b.dataset.view === view.mode));
    }
    let note = '';
    if (view.refused) note = 'rezirod-import: ' + view.refused;
    else if (view.mode === 'difference') {
      const n = differenceView().changed;
      note = `${n} pixel${n === 1 ? '' : 's'} ${view.held ? 'the container will change' : 'edited'} (marked)`;
    } else if (!hasEdit) note = 'no pending edit: drop an edited image on its tile to compare';
    $('compare-note').textContent = note;
  }

  // The pixels that differ from the extraction, in the mark's colour, over
  // the extraction in faint greys.
  function differenceView() {
    if (view.difference) return view.difference;
    const a = view.extraction.pixels;
    const b = compared();
    const out = new Uint8ClampedArray(TEXTURE * TEXTURE * 4);
    let changed = 0;
    for (let i = 0; i < out.length; i += 4) {
      out[i + 3] = 255;
      if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2] || a[i + 3] !== b[i + 3]) {
        [out[i], out[i + 1], out[i + 2]] = CHANGED;
        changed++;
      } else {
        const light = ((a[i + 2] * 299 + a[i + 1] * 587 + a[i] * 114) / 1000) * (a[i + 3] / 255);
        out[i] = out[i + 1] = out[i + 2] = 96 + light / 4;
      }
    }
    view.difference = { image: new ImageData(out, TEXTURE, TEXTURE), changed };
    return view.difference;
  }

  function setMode(mode) {
    if (!available(mode)) return;
    view.mode = mode;
    showCompare();
    draw();
    showHover();
  }

  // An edit dropped on the viewer, or taken back, is imported again and
  // the edits' list made anew: the texture shown is then shown again with
  // the import's new answer. (Another container opened closes the viewer.)
  new MutationObserver(() => {
    dropReplacedPaletteEdits();
    if ($('viewer').open && container === view.container) showTexture(view.name);
  }).observe($('edits'), { childList: true });

  // ---- Drawing ----

  // The palette of what is shown: the container's new one in the held view,
  // the palette edit's in the edited view of one.
  function shownTexture() {
    if (view.mode === 'held') return view.held;
    if (view.mode === 'edited' && view.paletteEdit) {
      return { palette: view.paletteEdit.palette, indices: view.extraction.indices };
    }
    return view.extraction;
  }

  function draw() {
    const alpha = $('alpha').checked;
    const ctx = $('full').getContext('2d');
    switch (view.mode) {
      case 'edited': ctx.putImageData(toImageData(view.edited, alpha), 0, 0); break;
      case 'held': ctx.putImageData(toImageData(view.held.pixels, alpha), 0, 0); break;
      case 'difference': ctx.putImageData(differenceView().image, 0, 0); break;
      default: ctx.putImageData(toImageData(view.extraction.pixels, alpha), 0, 0);
    }
    drawPalette(-1);
  }

  // Index 0 always gives a clear pixel; the others their colour with the
  // alpha doubled onto the full scale (255 from 128 on).
  const fullAlpha = (a) => a >= ALPHA_FULL ? 255 : a * 2;
  function expanded(palette, i) {
    if (i === 0) return [0, 0, 0, 0];
    return [palette[i * 4], palette[i * 4 + 1], palette[i * 4 + 2], fullAlpha(palette[i * 4 + 3])];
  }

  // The 16 × 16 swatches: the entry chosen for editing ringed in orange, the
  // one of index `mark` black outside and white inside so that it shows on
  // any colour.
  function drawPalette(mark) {
    const palette = shownTexture().palette;
    const ctx = $('palette').getContext('2d');
    ctx.clearRect(0, 0, 256, 256);
    for (let i = 0; i < 256; i++) {
      const [r, g, b, a] = expanded(palette, i);
      ctx.fillStyle = `rgba(${r},${g},${b},${$('alpha').checked ? a / 255 : 1})`;
      ctx.fillRect((i % 16) * 16, Math.floor(i / 16) * 16, 16, 16);
    }
    ctx.lineWidth = 2;
    ctx.strokeStyle = '#d35400';
    ctx.strokeRect((chosen % 16) * 16 + 1, Math.floor(chosen / 16) * 16 + 1, 14, 14);
    if (mark < 0) return;
    const x = (mark % 16) * 16;
    const y = Math.floor(mark / 16) * 16;
    ctx.lineWidth = 1;
    ctx.strokeStyle = '#000';
    ctx.strokeRect(x + 0.5, y + 0.5, 15, 15);
    ctx.strokeStyle = '#fff';
    ctx.strokeRect(x + 1.5, y + 1.5, 13, 13);
  }

  // ---- The pixel under the pointer ----

  // What a stored alpha byte means, as the expansion reads it. The scale
  // runs to 128, fully opaque; files hold bytes above it too, and those are
  // opaque as well. Index 0 is clear whatever its entry holds.
  function storedAlphaMeaning(i, a) {
    if (i === 0) return 'index 0: always clear';
    return a > ALPHA_FULL ? `above ${ALPHA_FULL}: opaque` : `of ${ALPHA_FULL}`;
  }

  function describe(palette, i, where) {
    const stored = [palette[i * 4], palette[i * 4 + 1], palette[i * 4 + 2], palette[i * 4 + 3]];
    const meaning = storedAlphaMeaning(i, stored[3]);
    const alpha = `alpha ${stored[3]}${meaning.startsWith('of ') ? ' ' : ', '}${meaning}`;
    return `${where}index ${i}\nstored   RGBA ${stored.join(' ')} (${alpha})\n` +
           `expanded RGBA ${expanded(palette, i).join(' ')}`;
  }

  const rgbaAt = (bgra, at) => [bgra[at + 2], bgra[at + 1], bgra[at], bgra[at + 3]].join(' ');

  // The texel at a place in the window, or null off the texture.
  function texelAt(point) {
    const box = $('full').getBoundingClientRect();
    const scale = box.width / TEXTURE;
    const x = Math.floor((point.x - box.left) / scale);
    const y = Math.floor((point.y - box.top) / scale);
    return x >= 0 && y >= 0 && x < TEXTURE && y < TEXTURE ? { x, y } : null;
  }

  // What the pointer is over, after it moves or the picture moves under it.
  function showHover() {
    if (!view.pointer || !view.extraction) return;
    const texel = texelAt(view.pointer);
    if (!texel) return;
    const { x, y } = texel;
    const where = `pixel ${x}, ${y}: `;
    const at = (y * TEXTURE + x) * 4;
    let text;
    let mark = -1;
    if (view.mode === 'edited' && !view.paletteEdit) {
      text = `${where}edited RGBA ${rgbaAt(view.edited, at)}`;
    } else if (view.mode === 'difference') {
      const before = rgbaAt(view.extraction.pixels, at);
      const after = rgbaAt(compared(), at);
      text = `${where}${before === after ? 'unchanged' : 'changed'}\nextraction RGBA ${before}\n` +
             `${view.held ? 'will hold ' : 'edited    '} RGBA ${after}`;
    } else {
      const texture = shownTexture();
      mark = texture.indices[y * TEXTURE + x];
      text = describe(texture.palette, mark, where);
    }
    $('hover-info').textContent = text;
    drawPalette(mark);
  }

  picture.addEventListener('pointermove', (e) => {
    view.pointer = { x: e.clientX, y: e.clientY };
    if (drag) {
      picture.scrollLeft = drag.left - (e.clientX - drag.x);
      picture.scrollTop = drag.top - (e.clientY - drag.y);
    }
    showHover();
  });
  picture.addEventListener('pointerleave', () => { view.pointer = null; });
  picture.addEventListener('scroll', showHover);
  $('palette').addEventListener('mousemove', (e) => {
    if (!view.extraction) return;
    const i = Math.floor(e.offsetY / 16) * 16 + Math.floor(e.offsetX / 16);
    if (i < 0 || i >= 256) return;
    $('hover-info').textContent = describe(shownTexture().palette, i, '');
    drawPalette(i);
  });

  // ---- Zoom and place ----

  // The zoom that shows the whole texture in the picture's frame (with its
  // scroll bars gone), a little under, so that none comes of rounding.
  function fitZoom() {
    const box = picture.getBoundingClientRect();
    const side = Math.floor(Math.min(box.width, box.height));
    return Math.floor((side / TEXTURE) * 1000) / 1000;
  }

  $('zoom').append(new Option('fit', 'fit'), ...ZOOMS.map((z) => new Option(`${z}×`, String(z))));

  function zoomOptions() {
    const select = $('zoom');
    select.options[0].text = `fit (${fitZoom()}×)`;
    select.value = view.fitted ? 'fit' : String(view.zoom);
    // A zoom between the steps (a fit that was kept through a resize) shows
    // as none of them.
    if (select.value === '') select.selectedIndex = -1;
  }

  function applyZoom() {
    const size = `${TEXTURE * view.zoom}px`;
    stage.style.width = stage.style.height = size;
    const grid = $('grid-lines');
    grid.hidden = !($('grid').checked && view.zoom >= GRID_FROM);
    grid.style.backgroundSize = `${view.zoom}px ${view.zoom}px`;
    zoomOptions();
  }

  // Sets the zoom, keeping the texture's point at `at` (a place in the
  // window; the frame's middle without one) where it is, as far as the
  // scrolling can: a texture smaller than the frame stays in its middle.
  function setZoom(zoom, at, fitted = false) {
    const frame = picture.getBoundingClientRect();
    const point = at || { x: frame.left + picture.clientWidth / 2, y: frame.top + picture.clientHeight / 2 };
    const before = stage.getBoundingClientRect();
    const u = (point.x - before.left) / view.zoom;
    const v = (point.y - before.top) / view.zoom;
    view.zoom = zoom;
    view.fitted = fitted;
    applyZoom();
    const after = stage.getBoundingClientRect();
    picture.scrollLeft += after.left - (point.x - u * zoom);
    picture.scrollTop += after.top - (point.y - v * zoom);
    showHover();
  }

  function zoomStep(by, at) {
    const z = view.zoom;
    const next = by > 0 ? ZOOMS.find((s) => s > z + 1e-9) : ZOOMS.findLast((s) => s < z - 1e-9);
    if (next !== undefined) setZoom(next, at);
  }

  function fit() { setZoom(fitZoom(), null, true); }

  function pan(dx, dy) {
    picture.scrollLeft += dx * picture.clientWidth * PAN_KEY_FRACTION;
    picture.scrollTop += dy * picture.clientHeight * PAN_KEY_FRACTION;
  }

  let wheelRest = 0;
  picture.addEventListener('wheel', (e) => {
    e.preventDefault();
    wheelRest += e.deltaMode === 0 ? e.deltaY : Math.sign(e.deltaY) * WHEEL_STEP;
    if (Math.abs(wheelRest) < WHEEL_STEP) return;
    view.pointer = { x: e.clientX, y: e.clientY };
    zoomStep(wheelRest < 0 ? 1 : -1, view.pointer);
    wheelRest = 0;
  }, { passive: false });

  // A drag pans: the texture follows the pointer.
  let drag = null;
  picture.addEventListener('pointerdown', (e) => {
    // Not on the scroll bars, which pan as they are dragged.
    const frame = picture.getBoundingClientRect();
    if (e.button !== 0 || e.clientX - frame.left >= picture.clientWidth ||
        e.clientY - frame.top >= picture.clientHeight) return;
    drag = { x: e.clientX, y: e.clientY, left: picture.scrollLeft, top: picture.scrollTop };
    picture.setPointerCapture(e.pointerId);
    picture.classList.add('dragging');
  });
  const endDrag = () => {
    drag = null;
    picture.classList.remove('dragging');
  };
  picture.addEventListener('pointerup', endDrag);
  picture.addEventListener('pointercancel', endDrag);

  window.addEventListener('resize', () => {
    if (!$('viewer').open) return;
    if (view.fitted) fit();
    else zoomOptions();
  });

  // ---- Controls and keys ----

  $('zoom').addEventListener('input', (e) => {
    if (e.target.value === 'fit') fit();
    else if (e.target.value !== '') setZoom(Number(e.target.value));
  });
  $('zoom-fit').addEventListener('click', fit);
  $('zoom-actual').addEventListener('click', () => setZoom(1));
  $('grid').addEventListener('change', applyZoom);
  $('alpha').addEventListener('change', () => {
    draw();
    showHover();
  });
  for (const b of $('compare').querySelectorAll('button')) {
    b.addEventListener('click', () => setMode(b.dataset.view));
  }
  $('viewer-previous').addEventListener('click', () => step(-1));
  $('viewer-next').addEventListener('click', () => step(1));
  $('close-viewer').addEventListener('click', () => $('viewer').close());
  // Back in the gallery, the focus is on the texture last shown.
  $('viewer').addEventListener('close', () => {
    if (container && container.textures.has(view.name)) gallery.focusName(view.name);
  });

  // Left and Right move through the gallery, Shift with an arrow pans, + and
  // − zoom, 0 fits and 1 shows one texel to a pixel (Esc closes, as every
  // dialog). Up and Down alone scroll the picture as the browser scrolls it.
  function keyAction(key, shift) {
    switch (key) {
      case 'ArrowLeft': return shift ? () => pan(-1, 0) : () => step(-1);
      case 'ArrowRight': return shift ? () => pan(1, 0) : () => step(1);
      case 'ArrowUp': return shift ? () => pan(0, -1) : null;
      case 'ArrowDown': return shift ? () => pan(0, 1) : null;
      case '+': case '=': return () => zoomStep(1, view.pointer);
      case '-': return () => zoomStep(-1, view.pointer);
      case '0': return fit;
      case '1': return () => setZoom(1);
      default: return null;
    }
  }
  // The fields of the palette's entry take typed keys and the arrows.
  const typing = (target) => target.tagName === 'INPUT' && target.type !== 'checkbox';
  $('viewer').addEventListener('keydown', (e) => {
    // Ctrl+Z takes back the last palette edit, in a field too (each edit is
    // made when its field is left or Enter is pressed).
    if ((e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey && e.key.toLowerCase() === 'z') {
      e.preventDefault();
      undo();
      return;
    }
    // The zoom's list takes these keys itself, to choose.
    if (e.altKey || e.ctrlKey || e.metaKey || e.target.tagName === 'SELECT' || typing(e.target)) return;
    const action = keyAction(e.key, e.shiftKey);
    if (!action) return;
    e.preventDefault();
    action();
  });

  // ---- Saving the texture shown ----

  // The texture with the palette edits made here, else the container's:
  // `form` dds, png (red, green, blue, alpha) or indexed (8-bit palette).
  async function saveOne(name, form) {
    const file = baseName(name) + (form === 'dds' ? '.dds' : '.png');
    const record = paletteEditOf(name);
    if (record) {
      const step = topStep(record);
      if (form === 'dds') return download(new Blob([step.dds]), file);
      if (form === 'indexed') return download(new Blob([step.png]), file);
      const again = await askPaletteEdit(record.base, step.expanded, true);
      if (again) download(new Blob([again.rgba]), file);
      return;
    }
    const reply = await ask({ type: 'texture', source: container.source, fileName: container.name,
                              name, want: [form] });
    if (!reply.found) return;
    download(new Blob([reply[form]]), file);
  }
  $('save-dds').addEventListener('click', () => saveOne(view.name, 'dds'));
  $('save-png').addEventListener('click', () => saveOne(view.name, 'png'));
  $('save-indexed').addEventListener('click', () => saveOne(view.name, 'indexed'));

  // ---- Editing the palette ----

  // The palette edits made here, by texture name: { container, base (the
  // extraction's palette and indices), steps, bytes }. Each step is the
  // worker's answer for the colours asked of every entry (rz_palette_edit):
  // { palette (as the container will hold it), expanded, dds, thumbnail,
  // png (the 8-bit palette PNG of it), changed (entries that differ from
  // the container's), rounded }. The first step is the texture as it is;
  // undo takes the last one away. `bytes` is the PNG handed to the import
  // as the texture's pending edit, so that one dropped in its place, or
  // removed, ends the palette edit.
  const paletteEdits = new Map();
  let chosen = 1;  // the entry chosen for editing
  // The edits and undos one after another, each on the answer before it.
  let editing = Promise.resolve();

  const topStep = (record) => record.steps[record.steps.length - 1];
  function paletteEditOf(name) {
    const record = paletteEdits.get(name);
    return record && record.container === container && topStep(record).changed > 0 ? record : null;
  }

  // Palette edits are answered by a worker of their own (the page's worker
  // script; it holds no container, only the core), so that an import
  // running in the page's worker, a second or so for a large container,
  // never holds one up. It starts with the viewer, so that the first edit
  // does not wait for the core to be made.
  let editWorker = null;
  const editWaiting = new Map();
  let nextEditId = 1;
  function startEditWorker() {
    if (editWorker) return;
    editWorker = new Worker(workerUrl);
    editWorker.onmessage = (e) => {
      const w = editWaiting.get(e.data.id);
      editWaiting.delete(e.data.id);
      if (!w) return;
      if (e.data.type === 'reply') w.resolve(e.data);
      else w.reject(new Error(e.data.text));
    };
  }
  function askEdit(message) {
    startEditWorker();
    const id = nextEditId++;
    return new Promise((resolve, reject) => {
      editWaiting.set(id, { resolve, reject });
      editWorker.postMessage({ ...message, id });
    });
  }

  async function askPaletteEdit(base, wanted, rgba = false) {
    const r = await askEdit({ type: 'paletteEdit', palette: base.palette, indices: base.indices, wanted, rgba });
    if (!r.ok) return null;
    return { palette: new Uint8Array(r.palette), expanded: new Uint8Array(r.expanded),
             dds: new Uint8Array(r.dds), thumbnail: new Uint8ClampedArray(r.thumbnail), png: r.png,
             rgba: r.rgba, changed: r.changed, rounded: r.rounded };
  }

  async function recordOf(name, extraction) {
    const had = paletteEdits.get(name);
    if (had && had.container === container) return had;
    const base = { palette: extraction.palette, indices: extraction.indices };
    const wanted = new Uint8Array(1024);
    for (let i = 0; i < 256; i++) wanted.set(expanded(base.palette, i), i * 4);
    const first = await askPaletteEdit(base, wanted);
    if (!first) return null;
    const record = { container, base, steps: [first], bytes: null };
    paletteEdits.set(name, record);
    return record;
  }

  // The palette the entry's fields show and edit.
  const editedPalette = () => view.paletteEdit ? view.paletteEdit.palette : view.extraction.palette;

  function showEntry() {
    if (!view.extraction) return;
    const palette = editedPalette();
    const [r, g, b, a] = expanded(palette, chosen);
    $('entry').value = String(chosen);
    $('entry-colour').value = '#' + [r, g, b].map((c) => c.toString(16).padStart(2, '0')).join('');
    $('entry-alpha').value = String(a);
    $('entry-stored').value = String(palette[chosen * 4 + 3]);
    $('entry-stored-meaning').textContent = storedAlphaMeaning(chosen, palette[chosen * 4 + 3]);
    const record = paletteEdits.get(view.name);
    $('palette-undo').setAttribute('aria-disabled', String(!record || record.steps.length < 2));
  }

  function choose(i) {
    if (!Number.isInteger(i) || i < 0 || i > 255) return;
    chosen = i;
    showEntry();
    drawPalette(-1);
  }

  const say = (text) => { $('entry-note').textContent = text; };

  // Entry `k` given the colour `rgba` (alpha on the full scale): the
  // texture, its thumbnail and the pending edit follow at once.
  function editEntry(k, rgba) {
    const name = view.name;
    const extraction = view.extraction;
    editing = editing.then(async () => {
      const record = await recordOf(name, extraction);
      if (!record) return;
      const before = topStep(record);
      const wanted = before.expanded.slice();
      wanted.set(rgba, k * 4);
      const step = await askPaletteEdit(record.base, wanted);
      if (!step) {
        say('index 0 always gives the clear pixel: rezirod-import refuses a palette that makes it visible');
      } else if (step.palette.every((v, i) => v === before.palette[i])) {
        say(rgba[3] === 0 ? `entry ${k} is clear: it keeps its colour until it is given an alpha`
                          : `entry ${k} is unchanged`);
      } else {
        record.steps.push(step);
        const stored = step.palette[k * 4 + 3];
        say(`entry ${k} stored as RGBA ${[...step.palette.subarray(k * 4, k * 4 + 4)].join(' ')}` +
            (fullAlpha(stored) !== rgba[3] ? ` (alpha ${rgba[3]} rounded to ${fullAlpha(stored)}: ` +
              'the console\'s scale holds the even values)' : '') +
            `; ${step.changed} entr${step.changed === 1 ? 'y' : 'ies'} differ from the container's`);
        paletteChanged(name, record);
      }
      if (view.name === name) showEntry();
    });
  }

  function undo() {
    const name = view.name;
    editing = editing.then(() => {
      const record = paletteEdits.get(name);
      if (!record || record.steps.length < 2) return say('no palette edit to undo');
      record.steps.pop();
      const n = topStep(record).changed;
      say(n ? `undone: ${n} entr${n === 1 ? 'y' : 'ies'} differ from the container's`
            : 'undone: the palette is the container\'s');
      paletteChanged(name, record);
    });
  }

  // After an edit or an undo: the thumbnail, the pending edit, and the
  // texture shown, in the edited view.
  function paletteChanged(name, record) {
    const step = topStep(record);
    setThumbnail(name, step.thumbnail);
    putBack(name, record);
    if (!$('viewer').open || view.name !== name) return;
    view.paletteEdit = step.changed > 0 ? step : null;
    view.edited = view.paletteEdit ? step.dds.subarray(128) : null;
    view.difference = null;
    if (view.paletteEdit) view.mode = 'edited';
    else if (!available(view.mode)) view.mode = 'extraction';
    showCompare();
    draw();
    showHover();
    showEntry();
  }

  // The import of the pending edits waits for a pause in the palette's
  // edits, so that a run of them is imported once; until the last one is
  // answered there is nothing to save.
  const IMPORT_PAUSE_MS = 300;
  let importTimer = 0;
  let importsAsked = 0;
  function importSoon() {
    $('save-container').disabled = true;
    clearTimeout(importTimer);
    const asked = ++importsAsked;
    const of = container;
    importTimer = setTimeout(async () => {
      if (of !== container) return;  // another container was opened meanwhile
      try {
        await runImport();
      } catch {
        return;  // the same
      }
      if (asked !== importsAsked) $('save-container').disabled = true;
    }, IMPORT_PAUSE_MS);
  }

  // The palette PNG as the texture's pending edit, put back with --palette
  // (whose rules then keep each palette and reduce nothing); an undo back to
  // the container's palette takes it away.
  function putBack(name, record) {
    const base = baseName(name);
    const pending = edits.get(base);
    const ours = pending && pending.bytes === record.bytes;
    if (topStep(record).changed > 0) {
      record.bytes = topStep(record).png;
      edits.set(base, { fileName: base + '.png', bytes: record.bytes });
      $('palette-edit').checked = true;
    } else {
      record.bytes = null;
      if (!ours) return;
      edits.delete(base);
    }
    importSoon();
  }

  // A palette edit whose pending edit was removed, or replaced by one
  // dropped, is over: its texture's thumbnail is the container's again.
  function dropReplacedPaletteEdits() {
    for (const [name, record] of paletteEdits) {
      if (record.container !== container) {
        paletteEdits.delete(name);
        continue;
      }
      const pending = edits.get(baseName(name));
      if (topStep(record).changed > 0 && !(pending && pending.bytes === record.bytes)) {
        setThumbnail(name, record.steps[0].thumbnail);
        paletteEdits.delete(name);
      }
    }
  }

  const hexColour = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  const fieldNumber = (id, most) => Math.min(most, Math.max(0, Math.round(Number($(id).value) || 0)));
  const chosenColour = () => expanded(editedPalette(), chosen);

  $('entry').addEventListener('input', () => {
    const i = Number($('entry').value);
    if (Number.isInteger(i) && i >= 0 && i <= 255) choose(i);
  });
  $('entry').addEventListener('change', () => choose(fieldNumber('entry', 255)));
  $('entry-colour').addEventListener('change', () => {
    editEntry(chosen, [...hexColour($('entry-colour').value), chosenColour()[3]]);
  });
  $('entry-alpha').addEventListener('change', () => {
    editEntry(chosen, [...chosenColour().slice(0, 3), fieldNumber('entry-alpha', 255)]);
  });
  $('entry-stored').addEventListener('change', () => {
    editEntry(chosen, [...chosenColour().slice(0, 3), fullAlpha(fieldNumber('entry-stored', 255))]);
  });
  $('palette-undo').addEventListener('click', undo);

  // A click on a swatch, or on a pixel (not a drag), chooses its entry.
  $('palette').addEventListener('click', (e) => {
    if (view.extraction) choose(Math.floor(e.offsetY / 16) * 16 + Math.floor(e.offsetX / 16));
  });
  let press = null;
  picture.addEventListener('pointerdown', (e) => { press = { x: e.clientX, y: e.clientY }; });
  picture.addEventListener('click', (e) => {
    if (!press || !view.extraction || Math.hypot(e.clientX - press.x, e.clientY - press.y) > 3) return;
    const texel = texelAt({ x: e.clientX, y: e.clientY });
    if (texel) choose(view.extraction.indices[texel.y * TEXTURE + texel.x]);
  });
}
