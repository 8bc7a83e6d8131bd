// The viewer: one texture at any zoom with its palette and the pixel under
// the pointer, and for a texture with a pending edit the edit itself, what
// the container will hold and where the two differ, all shown in the same
// place. It runs after main.js and uses its globals: `ask` (the worker),
// `container`, `edits` and `importResult` (the pending edits and the last
// import's answer for them), `baseName`, `download`, `setStatus`,
// `toImageData`, TEXTURE and ALPHA_FULL. A tile's click calls
// showTexture(name).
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
    view.edited = edit && edit.edited ? new Uint8Array(edit.edited) : null;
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
    if ($('viewer').open && container === view.container) showTexture(view.name);
  }).observe($('edits'), { childList: true });

  // ---- Drawing ----

  // The palette of what is shown: the container's new one in the held view.
  const shownTexture = () => view.mode === 'held' ? view.held : view.extraction;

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
  function expanded(palette, i) {
    if (i === 0) return [0, 0, 0, 0];
    const a = palette[i * 4 + 3];
    return [palette[i * 4], palette[i * 4 + 1], palette[i * 4 + 2], a >= ALPHA_FULL ? 255 : a * 2];
  }

  // The 16 × 16 swatches, the one of index `mark` ringed black outside and
  // white inside so that it shows on any colour.
  function drawPalette(mark) {
    const palette = shownTexture().palette;
    const ctx = $('palette').getContext('2d');
    ctx.clearRect(0, 0, 256, 256);
    for (let i = 0; i < 256; i++) {
      const [r, g, b, a] = expanded(palette, i);
      ctx.fillStyle = `rgba(${r},${g},${b},${$('alpha').checked ? a / 255 : 1})`;
      ctx.fillRect((i % 16) * 16, Math.floor(i / 16) * 16, 16, 16);
    }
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

  function describe(palette, i, where) {
    const stored = [palette[i * 4], palette[i * 4 + 1], palette[i * 4 + 2], palette[i * 4 + 3]];
    return `${where}index ${i}\nstored   RGBA ${stored.join(' ')} (alpha of ${ALPHA_FULL})\n` +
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
    if (view.mode === 'edited') {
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
    const shown = container && container.textures.get(view.name);
    if (shown && shown.tile && shown.tile.isConnected) shown.tile.focus();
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
  $('viewer').addEventListener('keydown', (e) => {
    // The zoom's list takes these keys itself, to choose.
    if (e.altKey || e.ctrlKey || e.metaKey || e.target.tagName === 'SELECT') return;
    const action = keyAction(e.key, e.shiftKey);
    if (!action) return;
    e.preventDefault();
    action();
  });

  // ---- Saving the texture shown ----

  async function saveOne(name, form) {
    const reply = await ask({ type: 'texture', source: container.source, fileName: container.name,
                              name, want: [form] });
    if (!reply.found) return;
    download(new Blob([form === 'png' ? reply.png : reply.dds]), baseName(name) + '.' + form);
  }
  $('save-dds').addEventListener('click', () => saveOne(view.name, 'dds'));
  $('save-png').addEventListener('click', () => saveOne(view.name, 'png'));
}
