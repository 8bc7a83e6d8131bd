// The gallery: every texture's thumbnail, grouped by chunk, in a list that
// holds in the document only the rows on screen (and a few beyond), so that
// a container of thousands of textures costs the page what a screenful does.
//
// The list is rows of fixed heights: a chunk's title, then its tiles as many
// to a row as the width takes. Each row's place is worked out from the
// textures (their thumbnails stay as pixels, 64 KiB each), and a row is made
// only when it comes near the screen; scrolling takes rows away and makes
// others. One tile at a time is in the Tab order (the last one moved to);
// the arrow keys, Home, End, Page Up and Page Down move between tiles.
'use strict';

const TILE_WIDTH = 140;   // figure.tile in page.css, border and padding included
const TILE_HEIGHT = 158;
const TILE_GAP = 10;
const TITLE_HEIGHT = 36;  // h2.chunk-title
const OVERSCAN = 400;     // pixels made beyond each edge of the screen

function createGallery({ scroller, space, open, isEdited, drew, thumbSize }) {
  // Every texture in walk order: { name, base, chunk, pixels }.
  let all = [];
  // Those the filter lets through, and where each stands.
  let shown = [];
  let filter = '';
  // Rows: { top, height, chunk, first, count } (count 0 for a title).
  let rows = [];
  let columns = 1;
  let height = 0;
  const rowOf = [];    // shown index -> row index
  // Rows in the document: key -> element, the key changing with the row.
  let made = new Map();
  let focusAt = 0;     // the shown index of the tile in the Tab order
  let pending = false;

  const matches = (t) => !filter || t.base.toLowerCase().includes(filter);

  // The rows from `from` on (the shown textures before it keep theirs).
  function layOut(from) {
    if (from === 0) {
      rows = [];
      height = 0;
      rowOf.length = 0;
    }
    for (let i = from; i < shown.length; i++) {
      const t = shown[i];
      let last = rows[rows.length - 1];
      if (!last || last.chunk !== t.chunk) {
        rows.push({ top: height, height: TITLE_HEIGHT, chunk: t.chunk, first: i, count: 0 });
        height += TITLE_HEIGHT;
        last = null;
      }
      if (!last || last.count === 0 || last.count === columns) {
        last = { top: height, height: TILE_HEIGHT + TILE_GAP, chunk: t.chunk, first: i, count: 0 };
        rows.push(last);
        height += last.height;
      }
      last.count++;
      rowOf[i] = rows.length - 1;
    }
    space.style.height = `${height}px`;
  }

  function widthColumns() {
    const width = scroller.clientWidth;
    return Math.max(1, Math.floor((width + TILE_GAP) / (TILE_WIDTH + TILE_GAP)));
  }

  function reset() {
    for (const element of made.values()) takeAway(element);
    made = new Map();
    columns = widthColumns();
    layOut(0);
  }

  // Elements taken away are kept for the rows made next, so that scrolling
  // makes no canvas and leaves none to be collected.
  const spare = { tile: [], title: [], row: [] };

  function newTile() {
    const tile = document.createElement('figure');
    tile.className = 'tile';
    const pick = document.createElement('button');
    pick.type = 'button';
    pick.className = 'pick';
    const canvas = document.createElement('canvas');
    canvas.width = thumbSize;
    canvas.height = thumbSize;
    canvas.className = 'checker';
    pick.append(canvas);
    tile.append(pick, document.createElement('figcaption'));
    return tile;
  }

  function makeTile(t, index) {
    const tile = spare.tile.pop() || newTile();
    tile.dataset.name = t.name;
    tile.dataset.chunk = String(t.chunk);
    tile.dataset.index = String(index);
    tile.classList.toggle('edited', isEdited(t.name));
    tile.classList.remove('drop-target');
    const pick = tile.firstChild;
    pick.tabIndex = index === focusAt ? 0 : -1;
    pick.setAttribute('aria-label', t.base);
    pick.firstChild.getContext('2d').putImageData(new ImageData(t.pixels, thumbSize, thumbSize), 0, 0);
    tile.lastChild.textContent = t.base;
    return tile;
  }

  function makeRow(row) {
    if (row.count === 0) {
      const title = spare.title.pop() || document.createElement('h2');
      title.className = 'chunk-title';
      title.dataset.chunk = String(row.chunk);
      title.textContent = `Chunk ${row.chunk}`;
      title.style.top = `${row.top}px`;
      return title;
    }
    const element = spare.row.pop() || document.createElement('div');
    element.className = 'row';
    element.style.top = `${row.top}px`;
    for (let i = row.first; i < row.first + row.count; i++) element.append(makeTile(shown[i], i));
    drew();
    return element;
  }

  function takeAway(element) {
    element.remove();
    if (element.tagName === 'H2') {
      spare.title.push(element);
      return;
    }
    for (const tile of [...element.children]) {
      tile.remove();
      spare.tile.push(tile);
    }
    spare.row.push(element);
  }

  // The first row whose bottom is below `y`.
  function rowAt(y) {
    let lo = 0;
    let hi = rows.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (rows[mid].top + rows[mid].height <= y) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  function render() {
    pending = false;
    if (widthColumns() !== columns) reset();
    const top = scroller.scrollTop - OVERSCAN;
    const bottom = scroller.scrollTop + scroller.clientHeight + OVERSCAN;
    const wanted = new Map();
    for (let r = rowAt(top); r < rows.length && rows[r].top < bottom; r++) {
      const row = rows[r];
      wanted.set(`${r}:${row.first}:${row.count}`, row);
    }
    for (const [key, element] of made) {
      if (!wanted.has(key)) {
        takeAway(element);
        made.delete(key);
      }
    }
    for (const [key, row] of wanted) {
      if (made.has(key)) continue;
      const element = makeRow(row);
      space.append(element);
      made.set(key, element);
    }
    keepTabStop();
  }

  // The tile in the Tab order is the one last moved to while it is made,
  // else the first one made, so that Tab always reaches the gallery.
  function keepTabStop() {
    const picks = space.querySelectorAll('button.pick');
    if (!picks.length) return;
    let stop = space.querySelector(`figure.tile[data-index="${focusAt}"] button.pick`);
    if (!stop) {
      stop = picks[0];
      focusAt = Number(stop.parentElement.dataset.index);
    }
    for (const pick of picks) pick.tabIndex = pick === stop ? 0 : -1;
  }

  function schedule() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(render);
  }

  function refilter() {
    shown = all.filter(matches);
    focusAt = 0;
    reset();
    scroller.scrollTop = 0;
    render();
  }

  // Shows shown texture `index` whole and gives it the focus.
  function moveTo(index) {
    if (!shown.length) return;
    focusAt = Math.max(0, Math.min(shown.length - 1, index));
    const row = rows[rowOf[focusAt]];
    if (row.top < scroller.scrollTop) scroller.scrollTop = row.top;
    else if (row.top + row.height > scroller.scrollTop + scroller.clientHeight)
      scroller.scrollTop = row.top + row.height - scroller.clientHeight;
    render();
    const pick = space.querySelector(`figure.tile[data-index="${focusAt}"] button.pick`);
    if (pick) pick.focus({ preventScroll: true });
  }

  // The tile in the same column of the row `step` tile rows away (the
  // row's last one when it is shorter), chunk titles skipped.
  function verticalNeighbour(index, step) {
    const column = index - rows[rowOf[index]].first;
    let r = rowOf[index] + step;
    while (r >= 0 && r < rows.length && rows[r].count === 0) r += step;
    if (r < 0 || r >= rows.length) return index;
    return rows[r].first + Math.min(column, rows[r].count - 1);
  }

  function pageNeighbour(index, step) {
    const rowsOnScreen = Math.max(1, Math.floor(scroller.clientHeight / (TILE_HEIGHT + TILE_GAP)));
    let to = index;
    for (let i = 0; i < rowsOnScreen; i++) to = verticalNeighbour(to, step);
    return to;
  }

  scroller.addEventListener('scroll', schedule, { passive: true });
  new ResizeObserver(schedule).observe(scroller);
  scroller.addEventListener('click', (e) => {
    const tile = e.target.closest && e.target.closest('figure.tile');
    if (!tile) return;
    focusAt = Number(tile.dataset.index);
    keepTabStop();
    open(tile.dataset.name);
  });
  scroller.addEventListener('keydown', (e) => {
    const tile = e.target.closest && e.target.closest('figure.tile');
    if (!tile || e.altKey || e.ctrlKey || e.metaKey) return;
    const index = Number(tile.dataset.index);
    const to = {
      ArrowLeft: () => index - 1,
      ArrowRight: () => index + 1,
      ArrowUp: () => verticalNeighbour(index, -1),
      ArrowDown: () => verticalNeighbour(index, 1),
      PageUp: () => pageNeighbour(index, -1),
      PageDown: () => pageNeighbour(index, 1),
      Home: () => 0,
      End: () => shown.length - 1,
    }[e.key];
    if (!to) return;
    e.preventDefault();
    moveTo(to());
  });

  return {
    clear() {
      all = [];
      shown = [];
      focusAt = 0;
      reset();
      scroller.scrollTop = 0;
    },
    add(name, chunk, pixels) {
      const t = { name, base: name.replace(/\.dds$/i, ''), chunk, pixels };
      all.push(t);
      if (!matches(t)) return;
      shown.push(t);
      layOut(shown.length - 1);
      schedule();
    },
    setFilter(text) {
      const next = text.trim().toLowerCase();
      if (next === filter) return;
      filter = next;
      refilter();
    },
    // Scrolls chunk `chunk`'s title to the top; false when none is shown.
    jumpToChunk(chunk) {
      const row = rows.find((r) => r.count === 0 && r.chunk === chunk);
      if (!row) return false;
      scroller.scrollTop = row.top;
      focusAt = row.first;
      render();
      return true;
    },
    // A texture's thumbnail drawn anew (a palette edit changes it), on its
    // tile at once when the tile is made.
    setPixels(name, pixels) {
      const t = all.find((e) => e.name === name);
      if (!t) return;
      t.pixels = pixels;
      const tile = [...space.querySelectorAll('figure.tile')].find((e) => e.dataset.name === name);
      if (tile) {
        tile.firstChild.firstChild.getContext('2d')
          .putImageData(new ImageData(pixels, thumbSize, thumbSize), 0, 0);
      }
    },
    // Shows the texture `name` whole and gives its tile the focus, where the
    // filter lets it through.
    focusName(name) {
      const i = shown.findIndex((t) => t.name === name);
      if (i >= 0) moveTo(i);
    },
    // What the filter lets through, in walk order.
    names: () => shown.map((t) => t.name),
    chunks: () => [...new Set(shown.map((t) => t.chunk))],
    shownCount: () => shown.length,
    count: () => all.length,
    flush: render,
    // After the edits changed: the marks of the tiles made.
    markEdits() {
      for (const tile of space.querySelectorAll('figure.tile')) {
        tile.classList.toggle('edited', isEdited(tile.dataset.name));
      }
    },
  };
}
