// The page's tests: build-web/rezirod.html in Debian's Chromium, headless,
// driven through the DevTools protocol (puppeteer-core, which downloads no
// browser), against the programs themselves.
//
//   node page_test.mjs --page rezirod.html --rezirod BIN --import BIN --sample BIN
//                      --hostile BIN [--bench-container BIN --bench-conversion BIN]
//                      --work FOLDER
//
// It shows that the page lists the sample container's textures under the
// names the tool gives; that every DDS it saves is the tool's byte for byte
// and every PNG has the same pixels (read back by ImageMagick); that on
// every damaged container of the end-to-end tests it gives the tool's lines
// and the textures before the damage; that an edit made with ImageMagick
// and put back gives the container rezirod-import writes, and a refused one
// the importer's message and nothing to save; that it makes no network
// request; and that it works from a static server as from file://. It also
// checks the body's data-state, data-textures and data-edits, axe-core's
// rules in every state it visits, the keyboard (Tab through every control,
// each showing its focus; the choosers on Enter and Space; the arrow keys
// between tiles), the filter and the jump to a chunk, and that a drop while
// an edit waits never replaces the container. With the benchmark programs it
// prints the page's figures on their containers of 300 and 3,000 textures
// (figures only: nothing is asserted of a time or of memory; of 3,000
// textures, that the document holds about a screenful of the gallery).
import { execFileSync, spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync,
         statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
for (const need of ['page', 'rezirod', 'import', 'sample', 'hostile', 'work']) {
  if (!args[need]) throw new Error(`--${need} is needed`);
}
for (const key of Object.keys(args)) args[key] = resolve(args[key]);
const CONVERT = '/usr/bin/convert';  // ImageMagick itself
const PYTHON = '/usr/bin/python3';  // with Debian's Pillow

// ---- A small harness: named checks, a summary at the end ----

let failures = 0;
let checks = 0;
function check(ok, what) {
  checks++;
  if (!ok) {
    failures++;
    console.log(`FAIL ${what}`);
  }
  return ok;
}
function section(name) { console.log(`-- ${name}`); }
// The figures, printed and kept for the summary file that `make test` shows.
const figures = [];
function figure(text) {
  console.log(text);
  figures.push(text);
}
const MiB = (b) => (b / 1048576).toFixed(1);
const sameBytes = (a, b) => a.length === b.length && Buffer.compare(a, b) === 0;
// PNG's CRC-32 of a chunk's type and data, for a chunk changed here.
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function pngCrc(bytes) {
  let c = 0xFFFFFFFF;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

// ---- The programs ----

function run(program, argv, cwd) {
  const r = spawnSync(program, argv, { cwd, encoding: 'buffer' });
  return { status: r.status, stdout: r.stdout.toString('latin1'), stderr: r.stderr.toString('latin1') };
}
const lines = (text) => text.split('\n').filter((l) => l.length);

function freshDir(path) {
  rmSync(path, { recursive: true, force: true });
  mkdirSync(path, { recursive: true });
  return path;
}

const work = freshDir(args.work);
const downloads = freshDir(join(work, 'downloads'));

// ---- The browser ----

// The memory of process `root` and every process under it: the sum of
// their proportional set sizes (each shared page counted once in all).
function treeMemory(root) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  let bytes = 0;
  for (const todo = [root]; todo.length;) {
    const pid = todo.pop();
    try {
      bytes += Number(/Pss:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]) * 1024;
    } catch {
      // gone meanwhile
    }
    todo.push(...(children.get(pid) || []));
  }
  return bytes;
}

function findChromium() {
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = join(dir, name);
      if (existsSync(p)) return p;
    }
  }
  throw new Error('no chromium on PATH (apt-get install chromium)');
}

const profile = mkdtempSync(join(tmpdir(), 'rezirod-page-'));
const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
               '--disable-background-networking', '--disable-component-update', '--disable-sync',
               `--user-data-dir=${profile}`, '--window-size=1100,640'];
if (process.getuid?.() === 0) flags.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: findChromium(), headless: false, args: flags,
                                         defaultViewport: { width: 1100, height: 640 } });

// Every request the page or its worker makes, whatever its scheme.
const requests = [];

async function newPage(options = {}) {
  const page = await browser.newPage();
  page.on('request', (r) => requests.push(r.url()));
  page.on('pageerror', (e) => check(false, `no error in the page: ${e.message}`));
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  cdp.on('Network.requestWillBeSent', (e) => requests.push(e.request.url));
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads,
                                                  eventsEnabled: true });
  await page.evaluateOnNewDocument((folders) => {
    // The tasks over 50 ms on the page's thread, as the browser reports them.
    window.rzLongTasks = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.rzLongTasks.push({ start: e.startTime, ms: e.duration });
    }).observe({ type: 'longtask', buffered: true });
    // Every state the page announces on its body (data-state), in order.
    window.rzStates = [];
    const note = () => {
      const state = document.body && document.body.dataset.state;
      if (state && window.rzStates[window.rzStates.length - 1] !== state) window.rzStates.push(state);
    };
    new MutationObserver(note).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-state'] });
    document.addEventListener('DOMContentLoaded', note);
    // Either no folder can be picked (the zip file then), or the folder
    // "picked" is the page's private one, which the test can read back.
    if (folders === 'none') delete window.showDirectoryPicker;
    if (folders === 'private') window.showDirectoryPicker = () => navigator.storage.getDirectory();
  }, options.folders || 'none');
  await page.goto(options.url || pathToFileURL(args.page).href);
  return page;
}

// Opens `path` with the page's file picker, and waits until the walk is over.
async function openContainer(page, path) {
  const before = await page.evaluate(() => window.rzStats.allThumbnailsAt);
  const input = await page.$('#open');
  await input.uploadFile(path);
  await page.waitForFunction((b) => window.rzStats.allThumbnailsAt > b, { timeout: 120000 }, before);
}

// The tiles in the document (those on screen), and every texture the
// gallery lists, by their captions.
const tileNames = (page) => page.$$eval('figure.tile figcaption', (c) => c.map((e) => e.textContent));
const listedNames = (page) => page.evaluate(() => window.rzGallery.names().map((n) => n.replace(/\.dds$/, '')));
const bodyData = (page) => page.evaluate(() => ({ ...document.body.dataset }));
const pageLines = async (page) => lines(await page.$eval('#lines', (e) => e.textContent));

// Whether every element `selector` matches lies inside the window (across
// it only, with `across`: what is below scrolls inside its panel), and the
// page as a whole scrolls neither way.
const withinWindow = (page, selector, across = false) => page.$$eval(selector, (all, across) =>
  all.length > 0 && all.every((e) => {
    const r = e.getBoundingClientRect();
    return r.left >= 0 && r.right <= window.innerWidth && (across || (r.top >= 0 && r.bottom <= window.innerHeight));
  }) && document.scrollingElement.scrollWidth <= window.innerWidth &&
  document.scrollingElement.scrollHeight <= window.innerHeight, across);

// axe-core (tests/web/package.json) over the page as it stands: every
// violation of every rule it runs by default is a failure.
const axeSource = readFileSync(join(dirname(fileURLToPath(import.meta.url)),
                                    'node_modules', 'axe-core', 'axe.min.js'), 'utf8');
async function checkAxe(page, state) {
  if (!(await page.evaluate(() => Boolean(window.axe)))) await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => (await window.axe.run(document, { resultTypes: ['violations'] }))
    .violations.map((v) => `${v.id} (${v.impact}) at ${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', ')}`));
  check(violations.length === 0, `axe-core finds no violation ${state} (${violations.join('; ')})`);
}

// Waits for a file of that name to be saved, and takes it out of the folder.
async function takeDownload(name, timeout = 60000) {
  const path = join(downloads, name);
  const start = Date.now();
  while (Date.now() - start < timeout) {
    if (existsSync(path) && !existsSync(path + '.crdownload')) {
      // Chromium writes under a temporary name and renames when done.
      const bytes = readFileSync(path);
      rmSync(path);
      return bytes;
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  return null;
}

// The file chooser that a key opens. The browser is told to hand choosers
// to the test only once the wait has begun, by a message of its own that a
// key sent at once may overtake; so the key follows a moment later.
async function chooserOnKey(page, key) {
  const chooser = page.waitForFileChooser({ timeout: 5000 });
  await new Promise((r) => setTimeout(r, 200));
  await page.keyboard.press(key);
  return chooser;
}

// Chooses an option as from the keyboard: its control focused, then Space.
// A click lands where the control was a moment before; the panel's controls
// no longer move as the importer's answers come in (the reduction's section
// checks it), and the keyboard does not depend on that.
async function press(page, selector) {
  await page.focus(selector);
  await page.keyboard.press('Space');
}

// Where each control of the put-back panel lies in the window, but those of
// the edits' own rows, which come with the importer's answers.
const panelControls = (page) => page.$$eval('#import button, #import input', (all) => all
  .filter((e) => !e.closest('#edits') && !e.hidden)
  .map((e) => { const r = e.getBoundingClientRect(); return `${e.id || `${e.name}=${e.value}`} at ${r.x}, ${r.y}`; }));

// Drops files on the page (or on one texture) as a user's drag would.
async function drop(page, files, selector = 'main') {
  const payload = files.map((f) => ({ name: f.name, data: f.bytes.toString('base64') }));
  await page.evaluate((selector, payload) => {
    const dt = new DataTransfer();
    for (const f of payload) {
      const bytes = Uint8Array.from(atob(f.data), (c) => c.charCodeAt(0));
      dt.items.add(new File([bytes], f.name));
    }
    document.querySelector(selector).dispatchEvent(
      new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, selector, payload);
}

// Pixels as red, green, blue, alpha: of a DDS file the tool wrote, and of
// any image through ImageMagick.
function ddsRgba(dds) {
  const out = Buffer.alloc(dds.length - 128);
  for (let i = 0; i < out.length; i += 4) {
    out[i] = dds[128 + i + 2];
    out[i + 1] = dds[128 + i + 1];
    out[i + 2] = dds[128 + i];
    out[i + 3] = dds[128 + i + 3];
  }
  return out;
}
const magickRgba = (path) => execFileSync(CONVERT, [path, '-depth', '8', 'rgba:-'],
                                          { maxBuffer: 1 << 24 });

try {
  // ---- The sample container ----
  section('the sample container');
  const sampleDir = freshDir(join(work, 'sample'));
  execFileSync(args.sample, [sampleDir]);
  const sample = join(sampleDir, 'sample.zorv');
  const native = freshDir(join(work, 'sample-tool'));
  copyFileSync(sample, join(native, 'sample.zorv'));
  const tool = run(args.rezirod, ['sample.zorv'], native);
  const names = lines(tool.stdout);
  check(tool.status === 0 && names.length === 4, `the tool extracts four textures (${names})`);

  const page = await newPage();
  check((await bodyData(page)).state === 'empty', 'the page starts empty');
  await checkAxe(page, 'on the empty page');
  await openContainer(page, sample);
  const states = await page.evaluate(() => window.rzStates);
  check(JSON.stringify(states) === '["empty","loading","ready"]', `the states: empty, loading, ready (${states})`);
  const sampleData = await bodyData(page);
  check(sampleData.textures === '4' && sampleData.edits === '0',
        `data-textures 4 and data-edits 0 (${JSON.stringify(sampleData)})`);
  await checkAxe(page, 'with the sample container open');
  const shown = await tileNames(page);
  check(JSON.stringify(shown) === JSON.stringify(names.map((n) => n.replace(/\.dds$/, ''))),
        `the page shows the tool's names in its order: ${shown.join(' ')}`);
  // Each chunk's title, then its tiles.
  const chunks = await page.$$eval('#gallery h2.chunk-title', (titles) => titles.map((h) =>
    `${h.textContent}: ${[...document.querySelectorAll(`figure.tile[data-chunk="${h.dataset.chunk}"] figcaption`)]
      .map((c) => c.textContent)}`));
  check(chunks.length === 2 && chunks[0].startsWith('Chunk 0: zorv_img_0_') &&
        chunks[1].startsWith('Chunk 2: zorv_img_2_'), `grouped by chunk: ${chunks.join('; ')}`);
  check((await pageLines(page)).length === 0, 'no diagnostic for a whole container');
  const screenshot = join(work, 'page.png');
  await page.screenshot({ path: screenshot });
  console.log(`screenshot: ${screenshot}`);

  // Each texture saved alone, as DDS and as PNG; the full view's hover.
  let storedAbove128 = 0;
  for (const name of names) {
    const base = name.replace(/\.dds$/, '');
    await page.click(`figure.tile[data-name="${name}"]`);
    await page.waitForFunction((b) => document.querySelector('#viewer').open &&
      document.querySelector('#viewer-name').textContent === b, {}, base);
    await page.click('#save-dds');
    const dds = await takeDownload(`${base}.dds`);
    const expected = readFileSync(join(native, name));
    check(dds && sameBytes(dds, expected), `${base}.dds as saved is the tool's byte for byte`);
    await page.click('#save-png');
    const png = await takeDownload(`${base}.png`);
    if (check(png !== null, `${base}.png is saved`)) {
      const pngPath = join(work, `${base}.png`);
      writeFileSync(pngPath, png);
      check(sameBytes(magickRgba(pngPath), ddsRgba(expected)), `${base}.png has the DDS file's pixels`);
    }
    // A pixel under the pointer: its expanded colour is the DDS file's pixel.
    for (const zoom of [1, 8]) {
      await page.$eval('#zoom', (e, z) => { e.value = String(z); e.dispatchEvent(new Event('input')); }, zoom);
      const box = await (await page.$('#full')).boundingBox();
      const [x, y] = [37, 201];
      if (box.width < (x + 1) * zoom) continue;
      await page.$eval('#picture', (e, sx, sy) => { e.scrollLeft = sx; e.scrollTop = sy; }, x * zoom - 20, y * zoom - 20);
      const b2 = await (await page.$('#full')).boundingBox();
      // The browser rounds the pointer to whole pixels: at 1× a point a
      // third of the way in stays inside the texel wherever the canvas lies.
      const inside = zoom === 1 ? 0.3 : zoom / 2;
      await page.mouse.move(b2.x + x * zoom + inside, b2.y + y * zoom + inside);
      const info = await page.$eval('#hover-info', (e) => e.textContent);
      const at = 128 + (y * 512 + x) * 4;
      const want = `expanded RGBA ${expected[at + 2]} ${expected[at + 1]} ${expected[at]} ${expected[at + 3]}`;
      check(info.startsWith(`pixel ${x}, ${y}: index `) && info.includes(want),
            `${base} at ${zoom}×: the hover shows pixel ${x}, ${y} as ${want} (${JSON.stringify(info)})`);
      // The stored alpha byte as the file holds it, and what it means: what
      // it expands to, the DDS file's alpha. Bytes above 128 are opaque.
      const parts = /^pixel \d+, \d+: index (\d+)\nstored {3}RGBA \d+ \d+ \d+ (\d+) \(alpha (\d+)(?: |, )([^)]*)\)\n/.exec(info) || [];
      const [index, stored, said] = parts.slice(1, 4).map(Number);
      const words = parts[4];
      const meant = { 'of 128': stored <= 128 && expected[at + 3] === (stored === 128 ? 255 : stored * 2),
                      'above 128: opaque': stored > 128 && expected[at + 3] === 255,
                      'index 0: always clear': index === 0 && expected[at + 3] === 0 };
      check(Number.isInteger(stored) && said === stored && meant[words] === true,
            `${base} at ${zoom}×: the hover's stored alpha ${stored} is said to be "${words}", ` +
            `which its expansion ${expected[at + 3]} is (${JSON.stringify(info)})`);
      if (stored > 128) storedAbove128++;
      if (zoom !== 1 || !Number.isInteger(index)) continue;
      // The entry's fields show the same byte and the same words.
      await page.$eval('#entry', (e, i) => { e.value = String(i); e.dispatchEvent(new Event('input')); }, index);
      const fields = await page.evaluate(() => [document.querySelector('#entry-stored').value,
                                                document.querySelector('#entry-stored-meaning').textContent]);
      check(fields[0] === String(stored) && fields[1] === words,
            `${base}: entry ${index}'s stored field shows ${stored} ${words} (${fields.join(' ')})`);
    }
    if (name === names[0]) await checkAxe(page, 'with the viewer open');
    await page.click('#close-viewer');
  }
  check(storedAbove128 > 0, `the hover met stored alpha bytes above 128 (${storedAbove128} times)`);

  // Every texture at once: the zip file, where no folder can be picked.
  await page.click('#save-all');
  const zip = await takeDownload('sample-textures.zip');
  if (check(zip !== null, 'save all gives a zip file')) {
    const zipPath = join(work, 'all.zip');
    writeFileSync(zipPath, zip);
    const test = run('python3', ['-m', 'zipfile', '-t', zipPath], work);
    check(test.status === 0, `the zip file reads back whole (${test.stderr.trim()})`);
    const out = freshDir(join(work, 'unzipped'));
    run('python3', ['-m', 'zipfile', '-e', zipPath, out], work);
    const inZip = readdirSync(out).sort();
    check(JSON.stringify(inZip) === JSON.stringify([...names].sort()), `the zip holds ${inZip}`);
    for (const name of names) {
      check(existsSync(join(out, name)) &&
            sameBytes(readFileSync(join(out, name)), readFileSync(join(native, name))),
            `${name} in the zip is the tool's byte for byte`);
    }
  }

  // ---- Putting back ----
  section('putting edits back');
  const editDir = freshDir(join(work, 'edit'));
  // A corner mirrored: the same colours elsewhere, so that the palette can
  // stay, and most of the texture kept, as an edit by hand keeps it.
  execFileSync(CONVERT, [join(native, names[0]), '-region', '256x256+0+0', '-flop', `PNG32:${join(editDir, names[0].replace('.dds', '.png'))}`]);
  const edited = { name: names[0].replace('.dds', '.png'),
                   bytes: readFileSync(join(editDir, names[0].replace('.dds', '.png'))) };
  // The same edit as 16-bit samples, which both readers take by their high byte.
  const deepDir = freshDir(join(work, 'edit-16'));
  execFileSync(CONVERT, [join(native, names[0]), '-region', '256x256+0+0', '-flop', `PNG64:${join(deepDir, edited.name)}`]);
  const deep = { name: edited.name, bytes: readFileSync(join(deepDir, edited.name)) };
  for (const [option, image, dir] of [['keep', edited, editDir], ['new', edited, editDir],
                                      ['keep', deep, deepDir]]) {
    const argv = option === 'new' ? ['-n', sample, join(work, `imported-${option}.zorv`)]
                                  : [sample, join(work, `imported-${option}.zorv`)];
    const importer = run(args.import, argv, dir);
    check(importer.status === 0, `rezirod-import (${option} palette) takes the edit: ${importer.stderr}`);
    await page.click(`input[name=palette][value=${option}]`);
    await drop(page, [image]);
    await page.waitForFunction(() => !document.querySelector('#save-container').disabled &&
      document.querySelectorAll('#edits .edit canvas').length === 2, { timeout: 30000 });
    const held = await page.$eval('#edits .edit', (e) => e.textContent);
    check(held.includes('the container will hold'), 'the page shows what the container will hold');
    check((await bodyData(page)).edits === '1', 'data-edits counts the edit taken');
    if (option === 'keep' && image === edited) {
      await checkAxe(page, 'with an edit taken');
      check(await withinWindow(page, '#save-container, #save-all') &&
            await withinWindow(page, '#import, #edits .edit, #edits .edit canvas', true),
            'Save container lies inside the window, and the put-back panel and its edit inside its width');
    }
    await page.click('#save-container');
    const saved = await takeDownload('sample.zorv');
    check(saved && sameBytes(saved, readFileSync(join(work, `imported-${option}.zorv`))),
          `the saved container (${option} palette) is rezirod-import's byte for byte`);
    await page.click('#edits .edit button');  // removed again
    await page.waitForFunction(() => document.querySelectorAll('#edits .edit').length === 0);
  }

  // Refused: the importer's own lines, and nothing to save.
  const refusals = [
    { what: 'an image of the wrong size', name: names[1].replace('.dds', '.png'),
      make: (out) => execFileSync(CONVERT, [join(native, names[1]), '-resize', '50%', `PNG32:${out}`]) },
    { what: 'a file that is no image', name: names[1],
      make: (out) => writeFileSync(out, 'not an image\n') },
    // Another texture's image: it keeps almost none of this one's pixels.
    { what: "another texture's image", name: names[1].replace('.dds', '.png'),
      make: (out) => execFileSync(CONVERT, [join(native, names[0]), `PNG32:${out}`]) },
    { what: 'a colour the palette lacks', name: names[1].replace('.dds', '.png'),
      make: (out) => execFileSync(CONVERT, [join(native, names[1]), '-fill', '#123457',
                                            '-draw', 'point 5,7', `PNG32:${out}`]) },
    // Damaged PNG files, refused in the importer's words: every reader
    // checks the file's build alike before decoding it.
    { what: 'a PNG file whose image data are damaged', name: names[1].replace('.dds', '.png'),
      make: (out) => {
        execFileSync(CONVERT, [join(native, names[1]), `PNG32:${out}`]);
        const png = readFileSync(out);
        png[png.indexOf('IDAT') + 20] ^= 0x55;
        writeFileSync(out, png);
      } },
    // A pixel byte changed in a stored deflate block, its chunk's CRC made
    // right: only the zlib checksum (Adler-32) tells.
    { what: 'a PNG file whose zlib checksum is wrong', name: names[1].replace('.dds', '.png'),
      make: (out) => {
        execFileSync(CONVERT, [join(native, names[1]), '-define', 'png:compression-level=0',
                               `PNG32:${out}`]);
        const png = readFileSync(out);
        const type = png.indexOf('IDAT');
        png[type + 4 + 2 + 5 + 1 + 40] ^= 0xC3;  // past the zlib and block headers and row 0's filter
        const length = png.readUInt32BE(type - 4);
        png.writeUInt32BE(pngCrc(png.subarray(type, type + 4 + length)), type + 4 + length);
        writeFileSync(out, png);
      } },
    { what: 'a PNG file whose IHDR CRC is wrong', name: names[1].replace('.dds', '.png'),
      make: (out) => {
        execFileSync(CONVERT, [join(native, names[1]), `PNG32:${out}`]);
        const png = readFileSync(out);
        png[29] ^= 1;
        writeFileSync(out, png);
      } },
  ];
  await page.click('input[name=palette][value=keep]');
  for (const refusal of refusals) {
    const dir = freshDir(join(work, 'refused'));
    refusal.make(join(dir, refusal.name));
    const importer = run(args.import, [sample, join(work, 'refused.zorv')], dir);
    const said = lines(importer.stderr).filter((l) => !l.startsWith('rezirod-import: nothing written'));
    check(importer.status === 1 && said.length > 0, `rezirod-import refuses ${refusal.what}`);
    // Dropped on its texture under another name: the texture's name is taken.
    await drop(page, [{ name: 'edited-' + refusal.name, bytes: readFileSync(join(dir, refusal.name)) }],
               `figure.tile[data-name="${names[1]}"]`);
    await page.waitForFunction(() => document.querySelector('#import-lines').textContent.length > 0,
                               { timeout: 30000 });
    const shownLines = lines(await page.$eval('#import-lines', (e) => e.textContent))
      .filter((l) => l.startsWith('rezirod-import: '));
    check(JSON.stringify(shownLines) === JSON.stringify(said),
          `${refusal.what}: the page gives the importer's lines ${JSON.stringify(said)} (${JSON.stringify(shownLines)})`);
    check(await page.$eval('#save-container', (e) => e.disabled), `${refusal.what}: nothing to save`);
    check((await bodyData(page)).edits === '0', `${refusal.what}: data-edits counts no edit`);
    if (refusal === refusals[0]) await checkAxe(page, 'with an edit refused');
    await page.click('#edits .edit button');
    await page.waitForFunction(() => document.querySelectorAll('#edits .edit').length === 0);
  }
  // Taken with --replace (and a new palette for its colours), as
  // rezirod-import takes it: the same bytes, and the line that says what it
  // replaced.
  {
    const dir = freshDir(join(work, 'replaced'));
    const name = names[1].replace('.dds', '.png');
    execFileSync(CONVERT, [join(native, names[0]), `PNG32:${join(dir, name)}`]);
    const importer = run(args.import, ['-n', '--replace', sample, join(work, 'replaced.zorv')], dir);
    check(importer.status === 0 && importer.stdout.includes('(replaced: '),
          `rezirod-import --replace takes another texture's image: ${importer.stdout}${importer.stderr}`);
    await page.click('input[name=palette][value=new]');
    await page.click('#replace');
    await drop(page, [{ name, bytes: readFileSync(join(dir, name)) }]);
    await page.waitForFunction(() => !document.querySelector('#save-container').disabled,
                               { timeout: 30000 });
    const shown = await page.$eval('#edits', (e) => e.textContent);
    check(shown.includes(importer.stdout.trim()), `the page gives the importer's line ${importer.stdout.trim()} (${shown})`);
    await page.click('#save-container');
    const saved = await takeDownload('sample.zorv');
    check(saved && sameBytes(saved, readFileSync(join(work, 'replaced.zorv'))),
          "the container saved with --replace is rezirod-import's byte for byte");
    await page.click('#edits .edit button');
    await page.waitForFunction(() => document.querySelectorAll('#edits .edit').length === 0);
    await page.click('#replace');
    await page.click('input[name=palette][value=keep]');
  }
  // ---- Reducing colours ----
  // An anti-aliased stroke the palette cannot hold: refused without a
  // reduction (the importer's line, which names --reduce), and put back
  // with either reduction as rezirod-import puts it back with --reduce and
  // --reduce=edits, the page giving the importer's own line for it (the
  // pixels changed and the PSNR).
  section('reducing colours');
  const reduceDir = freshDir(join(work, 'reduce'));
  const stroked = { name: names[2].replace('.dds', '.png') };
  execFileSync(CONVERT, [join(native, names[2]), '-fill', 'none', '-stroke', '#3a7fd0',
                         '-strokewidth', '5', '-draw', 'circle 256,256 256,120',
                         '-stroke', '#e0a020', '-strokewidth', '3', '-draw', 'line 30,480 480,60',
                         `PNG32:${join(reduceDir, stroked.name)}`]);
  stroked.bytes = readFileSync(join(reduceDir, stroked.name));
  const refusedPlain = run(args.import, [sample, join(work, 'reduce-refused.zorv')], reduceDir);
  check(refusedPlain.status === 1 && refusedPlain.stderr.includes('--reduce'),
        `rezirod-import refuses the stroke without a reduction, naming --reduce: ${refusedPlain.stderr}`);
  await page.click('input[name=palette][value=keep]');
  await page.click('input[name=reduce][value=off]');
  check(await page.$eval('#dither', (e) => e.disabled), 'without a reduction there is no dither to choose');
  // The panel's controls stay where they are while answers come and go.
  const placesBefore = await panelControls(page);
  const stayPut = async (when) => {
    const places = await panelControls(page);
    const moved = places.filter((p, i) => p !== placesBefore[i]);
    check(places.length === placesBefore.length && moved.length === 0,
          `the put-back panel's controls stay put ${when} (moved: ${moved.join('; ')}; ` +
          `from ${placesBefore.filter((p, i) => p !== places[i]).join('; ')})`);
  };
  await drop(page, [stroked]);
  await page.waitForFunction(() => document.querySelector('#import-lines').textContent.length > 0,
                             { timeout: 30000 });
  await stayPut('when a refusal is shown');
  const refusedShown = lines(await page.$eval('#import-lines', (e) => e.textContent))
    .filter((l) => l.startsWith('rezirod-import: '));
  const refusedSaid = lines(refusedPlain.stderr).filter((l) => !l.startsWith('rezirod-import: nothing written'));
  check(JSON.stringify(refusedShown) === JSON.stringify(refusedSaid) &&
        await page.$eval('#save-container', (e) => e.disabled),
        `without a reduction the page gives the importer's refusal and nothing to save (${JSON.stringify(refusedShown)})`);
  for (const [choice, flags] of [['image', ['--reduce']], ['edits', ['--reduce=edits']],
                                 ['image', ['--reduce', '--dither']]]) {
    const dither = flags.includes('--dither');
    const out = join(work, `reduced-${choice}${dither ? '-dither' : ''}.zorv`);
    const importer = run(args.import, [...flags, sample, out], reduceDir);
    const printed = lines(importer.stdout);
    check(importer.status === 0 && printed.length === 1 && printed[0].includes('(reduced: '),
          `rezirod-import ${flags.join(' ')} reduces the stroke: ${importer.stdout}${importer.stderr}`);
    // The edit shown so far is taken away first, so that only the answer
    // to these options is waited for.
    await page.$eval('#edits', (e) => e.replaceChildren());
    await press(page, `input[name=reduce][value=${choice}]`);
    if (dither !== await page.$eval('#dither', (e) => e.checked)) {
      await page.$eval('#edits', (e) => e.replaceChildren());
      await press(page, '#dither');
    }
    await page.waitForFunction((line) => document.querySelectorAll('#edits .edit canvas').length === 2 &&
      document.querySelector('#edits .edit').textContent.includes(line), { timeout: 60000 },
    printed[0] || '(reduced: ').catch(() => {});
    const note = await page.$eval('#edits .edit', (e) => e.textContent);
    if (!note.includes(printed[0])) await page.screenshot({ path: join(work, `reduce-${choice}-${dither}.png`) });
    await stayPut(`when ${flags.join(' ')}'s answer is shown`);
    check(printed.length === 1 && note.includes(printed[0]),
          `${flags.join(' ')}: the page gives the importer's line ${JSON.stringify(printed[0])} (${JSON.stringify(note)})`);
    await page.click('#save-container');
    const saved = await takeDownload('sample.zorv');
    check(saved && existsSync(out) && sameBytes(saved, readFileSync(out)),
          `the saved container (${flags.join(' ')}) is rezirod-import's byte for byte`);
    if (dither) {
      await page.$eval('#edits', (e) => e.replaceChildren());
      await press(page, '#dither');
      await page.waitForFunction(() => document.querySelectorAll('#edits .edit').length === 1);
    }
  }
  await page.screenshot({ path: join(work, 'page-reduced.png'), fullPage: true });
  // A new palette with --reduce=edits is refused by rezirod-import: the
  // page does not offer it, and falls back to no reduction.
  const misuse = run(args.import, ['-n', '--reduce=edits', sample, join(work, 'misuse.zorv')], reduceDir);
  check(misuse.status === 2, `rezirod-import refuses -n with --reduce=edits (${misuse.stderr.trim()})`);
  await page.$eval('#edits', (e) => e.replaceChildren());
  await page.click('input[name=reduce][value=edits]');
  await page.waitForFunction(() => document.querySelectorAll('#edits .edit').length === 1);
  await page.$eval('#edits', (e) => e.replaceChildren());
  await page.click('input[name=palette][value=new]');
  check(await page.$eval('input[name=reduce][value=edits]', (e) => e.disabled && !e.checked) &&
        await page.$eval('input[name=reduce][value=off]', (e) => e.checked),
        'with a new palette the page does not offer the reduction of the edits alone');
  await page.waitForFunction(() => document.querySelectorAll('#edits .edit').length === 1);
  await page.click('#edits .edit button');
  await page.waitForFunction(() => document.querySelectorAll('#edits .edit').length === 0);
  await page.click('input[name=palette][value=keep]');
  await page.click('input[name=reduce][value=off]');

  check(readdirSync(downloads).length === 0, 'no file was saved besides those asked for');

  // ---- The keyboard ----
  // Tab reaches every control, each showing its focus; the two choosers
  // open on Enter and Space; the arrow keys move between tiles and Enter
  // opens the one with the focus.
  section('the keyboard');
  const kb = await newPage();
  const focused = () => kb.evaluate(() => {
    const e = document.activeElement;
    const style = getComputedStyle(e);
    const visible = e.matches(':focus-visible') && style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0;
    const tile = e.closest('figure.tile');
    return { what: tile ? `tile ${tile.dataset.name}` : e.id || `${e.tagName} ${e.name || ''}`.trim(), visible };
  });
  await kb.keyboard.press('Tab');
  check((await focused()).what === 'open-button', `Tab first reaches Open container… (${(await focused()).what})`);
  for (const key of ['Space', 'Enter']) {
    const chooser = await chooserOnKey(kb, key);
    check(chooser && !chooser.isMultiple(), `${key} on Open container… opens the file chooser`);
    if (key === 'Enter') {
      const before = await kb.evaluate(() => window.rzStats.allThumbnailsAt);
      await chooser.accept([sample]);
      await kb.waitForFunction((b) => window.rzStats.allThumbnailsAt > b, { timeout: 60000 }, before);
    } else {
      await chooser.cancel();
    }
  }
  check((await bodyData(kb)).state === 'ready', 'the container chosen from the keyboard is open');
  // Round the page with Tab from its first control back to it.
  const order = [];
  for (let i = 0; i < 60; i++) {
    await kb.keyboard.press('Tab');
    const f = await focused();
    if (f.what === 'open-button') break;
    if (f.what !== 'BODY') order.push(f);  // past the last control, before the first again
  }
  const reached = order.map((f) => f.what);
  for (const want of ['filter', 'chunk-jump', 'form', 'save-all', `tile ${names[0]}`, 'add-edits-button',
                      'INPUT palette', 'INPUT reduce', 'replace']) {
    check(reached.includes(want), `Tab reaches ${want} (${reached.join(', ')})`);
  }
  check(reached.filter((w) => w.startsWith('tile ')).length === 1, 'the gallery is one stop of the Tab order');
  const unseen = order.filter((f) => !f.visible).map((f) => f.what);
  check(unseen.length === 0, `every control shows its focus (${unseen.join(', ') || 'all do'})`);
  // The arrow keys in the gallery: the chunks' rows are the rows moved in.
  await kb.focus(`figure.tile[data-name="${names[0]}"] button`);
  const tileAfter = async (key) => {
    await kb.keyboard.press(key);
    return (await focused()).what.replace(/^tile /, '');
  };
  check(await tileAfter('ArrowRight') === names[1], 'Right moves to the next tile');
  check(await tileAfter('End') === names[3], 'End moves to the last tile');
  // The sample's two chunks of two textures each: two rows.
  check(await tileAfter('ArrowUp') === names[1], 'Up moves to the same column of the row above, across the chunk title');
  check(await tileAfter('ArrowDown') === names[3], 'Down moves to the row below');
  check(await tileAfter('Home') === names[0], 'Home moves to the first tile');
  await kb.keyboard.press('ArrowRight');
  await kb.keyboard.press('Enter');
  await kb.waitForFunction((b) => document.querySelector('#viewer').open &&
    document.querySelector('#viewer-name').textContent === b, { timeout: 10000 }, names[1].replace(/\.dds$/, ''))
    .catch(() => {});
  check(await kb.$eval('#viewer', (e) => e.open), 'Enter on a tile opens the viewer on it');
  await kb.keyboard.press('Escape');
  await kb.waitForFunction(() => !document.querySelector('#viewer').open, { timeout: 5000 }).catch(() => {});

  // ---- Filtering and jumping ----
  section('filtering by name');
  await kb.type('#filter', '_2_');
  const filtered = await listedNames(kb);
  const chunk2 = names.filter((n) => n.startsWith('zorv_img_2_')).map((n) => n.replace(/\.dds$/, ''));
  check(JSON.stringify(filtered) === JSON.stringify(chunk2) &&
        JSON.stringify(await tileNames(kb)) === JSON.stringify(chunk2),
        `the filter "_2_" lists and shows ${chunk2} (${filtered})`);
  check(JSON.stringify(await kb.$$eval('#chunk-jump option', (o) => o.map((e) => e.textContent))) === '["chunk 2"]',
        'the chunks to jump to are those the filter lets through');
  await checkAxe(kb, 'with the gallery filtered');
  await kb.$eval('#filter', (e) => { e.value = ''; e.dispatchEvent(new Event('input')); });
  check((await listedNames(kb)).length === 4, 'the filter emptied lists every texture again');

  // ---- Drops that are no edits ----
  // While an edit waits, a dropped file never replaces the container; a
  // file that is no edit gets a line saying why.
  section('drops that are no edits');
  const dropLines = async () => lines(await kb.$eval('#drop-lines', (e) => e.textContent));
  const sampleBytes = readFileSync(sample);
  await drop(kb, [{ name: 'holiday.png', bytes: edited.bytes }]);
  await kb.waitForFunction(() => document.querySelector('#drop-lines').textContent.length > 0, { timeout: 5000 })
    .catch(() => {});
  check((await dropLines()).some((l) => l.startsWith('holiday.png: not an edit')),
        `an image not named after a texture gets a line (${await dropLines()})`);
  await drop(kb, [edited]);
  await kb.waitForFunction(() => document.body.dataset.edits === '1', { timeout: 30000 }).catch(() => {});
  check((await bodyData(kb)).edits === '1', 'the edit is taken');
  const kbDrops = [
    { file: { name: 'holiday.png', bytes: edited.bytes }, says: 'holiday.png: not an edit' },
    { file: { name: 'zorv_img_9_9.png', bytes: edited.bytes }, says: 'zorv_img_9_9.png: not an edit: the container has no texture zorv_img_9_9' },
    { file: { name: 'other.zorv', bytes: sampleBytes }, says: 'other.zorv: not opened: 1 edit is waiting' },
  ];
  for (const { file, says } of kbDrops) {
    await kb.$eval('#drop-lines', (e) => { e.textContent = ''; });
    await drop(kb, [file]);
    await kb.waitForFunction(() => document.querySelector('#drop-lines').textContent.length > 0, { timeout: 5000 })
      .catch(() => {});
    const data = await bodyData(kb);
    check((await dropLines()).some((l) => l.startsWith(says)) && data.edits === '1' && data.state === 'ready' &&
          await kb.$eval('#file-name', (e) => e.textContent) === 'sample.zorv',
          `${file.name} dropped with an edit waiting: the container and the edit stay, and "${says}…" ` +
          `(${await dropLines()}; ${JSON.stringify(data)})`);
  }
  await checkAxe(kb, 'with the lines of drops not taken');
  // Add edited images…: a button, the chooser on Enter.
  await kb.click('#edits .edit button');
  await kb.waitForFunction(() => document.body.dataset.edits === '0', { timeout: 30000 }).catch(() => {});
  await kb.focus('#add-edits-button');
  {
    const chooser = await chooserOnKey(kb, 'Enter');
    check(chooser.isMultiple(), 'Enter on Add edited images… opens the chooser, for several files');
    await chooser.accept([join(editDir, edited.name)]);
    await kb.waitForFunction(() => document.body.dataset.edits === '1', { timeout: 30000 }).catch(() => {});
    check((await bodyData(kb)).edits === '1', 'the image chosen is taken as an edit');
  }
  // No edit waiting: a container dropped is opened.
  await kb.click('#edits .edit button');
  await kb.waitForFunction(() => document.body.dataset.edits === '0', { timeout: 30000 }).catch(() => {});
  await drop(kb, [{ name: 'other.zorv', bytes: sampleBytes }]);
  await kb.waitForFunction(() => document.body.dataset.state === 'ready' &&
    document.querySelector('#file-name').textContent === 'other.zorv', { timeout: 30000 }).catch(() => {});
  check(await kb.$eval('#file-name', (e) => e.textContent) === 'other.zorv' &&
        (await listedNames(kb)).length === 4, 'with no edit waiting, a container dropped is opened');
  await kb.close();

  // ---- The damaged containers ----
  section('the damaged containers');
  const hostileDir = freshDir(join(work, 'hostile'));
  const cases = lines(execFileSync(args.hostile, [hostileDir, String(64 << 20)]).toString());
  check(cases.length > 10, `the damaged containers are written (${cases.length})`);
  for (const name of cases) {
    const dir = join(hostileDir, name);
    const file = `${name}.zorv`;
    // The tool is given the bare name, as the page knows its files.
    const toolDir = freshDir(join(work, 'hostile-tool'));
    copyFileSync(join(dir, file), join(toolDir, file));
    const t = run(args.rezirod, [file], toolDir);
    await openContainer(page, join(dir, file));
    const got = await listedNames(page);
    const data = await bodyData(page);
    check(data.state === (t.status === 0 ? 'ready' : 'error') && data.textures === String(lines(t.stdout).length),
          `${name}: the page's state is ${t.status === 0 ? 'ready' : 'error'} with data-textures ` +
          `${lines(t.stdout).length} (${JSON.stringify(data)})`);
    if (name === cases[0]) await checkAxe(page, `on the damaged container ${name}`);
    if (!check(await withinWindow(page, '#save-all, #form, #open-button'),
               `${name}: with the damage's status line the header's controls stay inside the window`)) {
      await page.screenshot({ path: join(work, `header-${name}.png`) });
    }
    const want = lines(t.stdout).map((n) => n.replace(/\.dds$/, ''));
    const toolLines = lines(t.stderr);
    const shownLines = await pageLines(page);
    check(JSON.stringify(got) === JSON.stringify(want), `${name}: the textures before the damage (${want.length})`);
    check(JSON.stringify(shownLines) === JSON.stringify(toolLines),
          `${name}: the tool's lines ${JSON.stringify(toolLines)} (page: ${JSON.stringify(shownLines)})`);
  }

  // ---- The same page from a static server ----
  section('from a static server');
  const server = createServer((req, res) => {
    if (req.url === '/rezirod.html') {
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end(readFileSync(args.page));
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const origin = `http://127.0.0.1:${server.address().port}`;
  const served = await newPage({ url: `${origin}/rezirod.html`, folders: 'private' });
  await openContainer(served, sample);
  check((await listedNames(served)).length === 4, 'served over HTTP, the page shows the four textures');
  // Save all into a folder, through the File System Access API.
  await served.click('#save-all');
  await served.waitForFunction(() => /textures saved/.test(document.querySelector('#status').textContent),
                               { timeout: 60000 });
  const inFolder = await served.evaluate(async () => {
    const files = {};
    for await (const [name, handle] of (await navigator.storage.getDirectory()).entries()) {
      const bytes = new Uint8Array(await (await handle.getFile()).arrayBuffer());
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      files[name] = btoa(text);
    }
    return files;
  });
  check(JSON.stringify(Object.keys(inFolder).sort()) === JSON.stringify([...names].sort()),
        `save all writes the folder ${Object.keys(inFolder)}`);
  for (const name of names) {
    check(inFolder[name] && sameBytes(Buffer.from(inFolder[name], 'base64'), readFileSync(join(native, name))),
          `${name} in the folder is the tool's byte for byte`);
  }
  await served.close();
  server.close();

  // ---- No request beyond the page itself ----
  const outside = requests.filter((u) => !/^(file|blob|data):/.test(u) && u !== `${origin}/rezirod.html`);
  check(outside.length === 0, `the page makes no network request (${outside.slice(0, 5).join(' ')})`);

  // ---- The benchmark container ----
  if (args['bench-container']) {
    section('the 300-texture container (figures, not checks)');
    const benchPath = join(work, 'bench.zorv');
    execFileSync(args['bench-container'], ['--make-container', benchPath, '300']);
    const size = statSync(benchPath).size;
    const big = await newPage();
    await openContainer(big, benchPath);
    const s = await big.evaluate(() => ({ ...window.rzStats, longTasks: window.rzLongTasks }));
    check(s.textures === 300, `all 300 thumbnails are shown (${s.textures})`);
    const metrics = await big.metrics();
    let workerHeap = 0;
    for (const w of big.workers()) {
      const usage = await w.client.send('Runtime.getHeapUsage');
      workerHeap += usage.usedSize;
    }
    const thumbnails = s.textures * 128 * 128 * 4;
    const memory = s.heapBytes + metrics.JSHeapUsedSize + workerHeap + thumbnails;
    figure(`container: ${MiB(size)} MiB, ${s.textures} textures`);
    figure(`first thumbnail: ${((s.firstThumbnailAt - s.chosenAt) / 1000).toFixed(3)} s after the file was chosen (target 0.2 s)`);
    figure(`all thumbnails: ${((s.allThumbnailsAt - s.chosenAt) / 1000).toFixed(3)} s (target 0.6 s)`);
    // From the choice of the file to the last thumbnail.
    const during = s.longTasks.filter((t) => t.start >= s.chosenAt).map((t) => t.ms);
    const longest = during.length ? Math.max(...during) : 0;
    figure(`main thread while opening: ${during.length} tasks over 50 ms, the longest ${longest.toFixed(0)} ms (target: none over 100 ms)`);
    figure(`memory: WebAssembly heap ${MiB(s.heapBytes)} MiB + page script heap ${MiB(metrics.JSHeapUsedSize)} MiB` +
                ` + worker script heap ${MiB(workerHeap)} MiB + thumbnails ${MiB(thumbnails)} MiB = ${MiB(memory)} MiB` +
                ` (target: at most the container + 64 MiB = ${MiB(size + (64 << 20))} MiB)`);
    const wasm = await big.evaluate(() => window.rzBench(200));
    const benchOut = join(work, 'conversion.json');
    execFileSync(args['bench-conversion'],
      ['--benchmark_filter=^BM_AllFour$', '--benchmark_repetitions=5',
       '--benchmark_report_aggregates_only=true', `--benchmark_out=${benchOut}`,
       '--benchmark_out_format=json'], { stdio: 'ignore' });
    const bench = JSON.parse(readFileSync(benchOut, 'utf8'));
    const median = bench.benchmarks.find((b) => b.aggregate_name === 'median');
    const nativeMs = (median.real_time * { ns: 1e-6, us: 1e-3, ms: 1 }[median.time_unit]);
    figure(`conversion of one texture: WebAssembly ${wasm.toFixed(3)} ms, native ${nativeMs.toFixed(3)} ms` +
                ` (BM_AllFour median), ${(wasm / nativeMs).toFixed(2)}× (target 3×)`);
    // Another container chosen while the large one is still being walked:
    // only the second one's textures are shown.
    await (await big.$('#open')).uploadFile(benchPath);
    await big.waitForFunction(() => window.rzStats.textures > 0);
    await openContainer(big, sample);
    check(JSON.stringify(await tileNames(big)) === JSON.stringify(names.map((n) => n.replace(/\.dds$/, ''))),
          'a container chosen during a walk shows its own textures alone');
    await big.close();

    // ---- 3,000 textures ----
    // The whole Chromium process tree's memory (the proportional set size
    // of every process under the browser) over that of the empty page, the
    // frames while the gallery is scrolled to its end and back, and the
    // document's size: figures; that the document holds about a screenful
    // is checked.
    section('the 3,000-texture container (figures; the document is checked)');
    const hugePath = join(work, 'bench-3000.zorv');
    execFileSync(args['bench-container'], ['--make-container', hugePath, '3000']);
    const huge = await newPage();
    const settle = () => new Promise((r) => setTimeout(r, 1000));
    await settle();
    const emptyTree = treeMemory(browser.process().pid);
    // An image dropped while the container is read is kept off with its
    // line, and the walk goes on.
    await (await huge.$('#open')).uploadFile(hugePath);
    await huge.waitForFunction(() => window.rzStats.textures > 0, { timeout: 60000 });
    const dropState = (await bodyData(huge)).state;
    await drop(huge, [{ name: 'zorv_img_0_0.png', bytes: edited.bytes }]);
    await huge.waitForFunction(() => window.rzStats.allThumbnailsAt > 0, { timeout: 120000 });
    const droppedLines = lines(await huge.$eval('#drop-lines', (e) => e.textContent));
    check(dropState === 'loading' && (await bodyData(huge)).edits === '0' &&
          await huge.$eval('#file-name', (e) => e.textContent) === 'bench-3000.zorv' &&
          droppedLines.some((l) => l.startsWith('zorv_img_0_0.png: not taken: the container is still being read')),
          `an image dropped while the container is read is kept off, with its line (${droppedLines})`);
    const h = await huge.evaluate(() => window.rzStats);
    check(h.textures === 3000 && (await bodyData(huge)).textures === '3000' && (await bodyData(huge)).state === 'ready',
          `all 3000 textures are listed (${h.textures})`);
    figure(`3,000 textures (${MiB(statSync(hugePath).size)} MiB): first thumbnail ` +
           `${((h.firstThumbnailAt - h.chosenAt) / 1000).toFixed(3)} s, all ${((h.allThumbnailsAt - h.chosenAt) / 1000).toFixed(3)} s (target 4 s)`);
    const openedTree = treeMemory(browser.process().pid);
    const scroll = await huge.evaluate(async () => {
      const g = document.querySelector('#gallery');
      const frames = [];
      let most = 0;
      const from = performance.now();
      let last = from;
      for (const direction of [1, -1]) {
        await new Promise((done) => {
          const step = () => {
            const now = performance.now();
            frames.push(now - last);
            last = now;
            most = Math.max(most, document.querySelectorAll('#gallery *').length);
            g.scrollTop += direction * 600;
            const end = direction > 0 ? g.scrollTop + g.clientHeight >= g.scrollHeight - 1 : g.scrollTop <= 0;
            if (end) done();
            else requestAnimationFrame(step);
          };
          requestAnimationFrame(step);
        });
      }
      frames.shift();  // the wait for the first frame
      frames.sort((a, b) => a - b);
      const long = window.rzLongTasks.filter((t) => t.start >= from).map((t) => t.ms);
      return { frames: frames.length, median: frames[frames.length >> 1], p95: frames[Math.floor(frames.length * 0.95)],
               long: long.length, longest: long.length ? Math.max(...long) : 0, most,
               rows: Math.ceil(g.clientHeight / 168) + 1, columns: Math.floor((g.clientWidth + 10) / 150) };
    });
    await settle();
    const scrolledTree = treeMemory(browser.process().pid);
    figure(`3,000 textures, scrolled to the end and back: ${scroll.frames} frames, median ${scroll.median.toFixed(1)} ms, ` +
           `p95 ${scroll.p95.toFixed(1)} ms (target 20 ms); ${scroll.long} tasks over 50 ms, the longest ` +
           `${scroll.longest.toFixed(0)} ms (target none)`);
    figure(`3,000 textures, Chromium's process tree over the empty page: ${MiB(openedTree - emptyTree)} MiB open, ` +
           `${MiB(scrolledTree - emptyTree)} MiB scrolled to the end and back (target 300 MiB); ` +
           `at most ${scroll.most} elements in the gallery`);
    // A screenful of rows and 400 pixels either side, each tile five
    // elements, each row one more and a chunk title to a row at most.
    const bound = (scroll.rows + 2 * Math.ceil(400 / 168) + 2) * (scroll.columns * 5 + 2);
    check(scroll.most <= bound, `the gallery holds at most about a screenful of elements (${scroll.most}, bound ${bound})`);
    // Jumping to a chunk and filtering by name.
    await huge.select('#chunk-jump', '250');
    const jumped = await huge.evaluate(() => {
      const title = document.querySelector('#gallery h2.chunk-title[data-chunk="250"]');
      const g = document.querySelector('#gallery').getBoundingClientRect();
      const t = title && title.getBoundingClientRect();
      return Boolean(t) && t.top >= g.top - 1 && t.bottom <= g.bottom;
    });
    check(jumped, 'Jump to chunk 250 shows its title at the top of the gallery');
    await huge.type('#filter', 'zorv_img_299_');
    const only = await listedNames(huge);
    check(only.length === 10 && only.every((n) => n.startsWith('zorv_img_299_')),
          `the filter zorv_img_299_ lists chunk 299's ten textures (${only.length})`);
    await checkAxe(huge, 'with 3,000 textures, filtered');
    await huge.close();
    rmSync(hugePath);
  }

  // ---- The viewer ----
  // Zoom around the pointer, panning, fit and 1:1, the grid, the hovered
  // pixel and its swatch, the keys, and the pending edit compared in place,
  // each view's pixels read back from its canvas against the programs' own
  // files; axe-core over each state the viewer is left in.
  section('the viewer');
  {
    const vp = await newPage();
    await openContainer(vp, sample);
    const bases = names.map((n) => n.replace(/\.dds$/, ''));
    const showing = (base) => vp.waitForFunction((b) => document.querySelector('#viewer').open &&
      document.querySelector('#viewer-name').textContent === b, { timeout: 30000 }, base);
    // Where the texture lies in the window and at what zoom, and the frame
    // it is seen through (inside its scroll bars).
    const geometry = () => vp.evaluate(() => {
      const b = document.querySelector('#full').getBoundingClientRect();
      const f = document.querySelector('#picture');
      const fb = f.getBoundingClientRect();
      return { x: b.left, y: b.top, zoom: b.width / 512,
               frame: { x: fb.left, y: fb.top, w: f.clientWidth, h: f.clientHeight } };
    });
    const hoverInfo = () => vp.$eval('#hover-info', (e) => e.textContent);
    const near = (a, b, by = 0.5) => Math.abs(a - b) <= by;
    // The whole texture in the frame, in its middle.
    const fits = (g) => {
      const side = 512 * g.zoom;
      const least = Math.min(g.frame.w, g.frame.h);
      return side <= least && side > least - 2 && near(g.x, g.frame.x + (g.frame.w - side) / 2, 1) &&
             near(g.y, g.frame.y + (g.frame.h - side) / 2, 1);
    };
    const axeSource = readFileSync(new URL('./node_modules/axe-core/axe.min.js', import.meta.url), 'utf8');
    await vp.evaluate(axeSource);
    const noViolation = async (state) => {
      const found = await vp.evaluate(async () => (await window.axe.run(document.querySelector('#viewer')))
        .violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
      check(found.length === 0, `axe-core: no violation in the viewer ${state} (${found.join('; ')})`);
    };

    await vp.evaluate((n) => window.showTexture(n), names[0]);
    await showing(bases[0]);
    let g = await geometry();
    check(fits(g), `the viewer opens with the whole texture in the window at ${g.zoom.toFixed(3)}× (${JSON.stringify(g)})`);
    await noViolation('as opened');

    // 1:1, then 2×, the pointer on the middle of texel 300, 200; every step
    // of the wheel keeps that point of the texture under the pointer, up to
    // the last step, 32×.
    await vp.click('#zoom-actual');
    g = await geometry();
    check(g.zoom === 1, `1:1 shows one texel to a pixel (${g.zoom}×)`);
    await vp.select('#zoom', '2');
    g = await geometry();
    const px = Math.round(g.x + 300.5 * 2);
    const py = Math.round(g.y + 200.5 * 2);
    await vp.mouse.move(px, py);
    const under = (h) => [(px - h.x) / h.zoom, (py - h.y) / h.zoom];
    let [u, v] = under(g);
    const zooms = [];
    for (let i = 0; i < 10; i++) {
      await vp.mouse.wheel({ deltaY: -100 });
      const h = await geometry();
      const [u2, v2] = under(h);
      zooms.push(h.zoom);
      check(near(u2, u, 1 / h.zoom) && near(v2, v, 1 / h.zoom) &&
            (await hoverInfo()).startsWith('pixel 300, 200: index '),
            `at ${h.zoom}× the wheel kept texel ${u.toFixed(3)}, ${v.toFixed(3)} under the pointer ` +
            `(${u2.toFixed(3)}, ${v2.toFixed(3)}; ${JSON.stringify((await hoverInfo()).split('\n')[0])})`);
      [u, v] = [u2, v2];
    }
    check(JSON.stringify(zooms) === JSON.stringify([3, 4, 6, 8, 12, 16, 24, 32, 32, 32]),
          `the wheel steps up to 32× and no further (${zooms.join(' ')})`);
    await noViolation('at 32×');
    // And down again.
    await vp.mouse.wheel({ deltaY: 100 });
    g = await geometry();
    check(g.zoom === 24 && near(under(g)[0], u, 1 / 24), `the wheel back zooms out around the pointer (${g.zoom}×)`);

    // The grid: from 8× on, lines at the texels' edges and nowhere else;
    // below 8× none.
    const framePixels = async () => {
      const f = (await geometry()).frame;
      const clip = { x: Math.ceil(f.x), y: Math.ceil(f.y), width: Math.floor(f.w) - 2, height: Math.floor(f.h) - 2 };
      const png = await vp.screenshot({ clip, type: 'png', captureBeyondViewport: false });
      return { clip, rgba: execFileSync(CONVERT, ['png:-', '-depth', '8', 'rgba:-'], { input: png, maxBuffer: 1 << 26 }) };
    };
    for (const zoom of [6, 8, 16]) {
      await vp.select('#zoom', String(zoom));
      await vp.mouse.move(1, 1);  // off the picture, so that nothing follows the pointer
      const h = await geometry();
      const on = await framePixels();
      await vp.$eval('#grid', (e) => e.click());
      const off = await framePixels();
      await vp.$eval('#grid', (e) => e.click());
      // A line covers a texel's first screen pixel, or two where it falls
      // between them.
      const onLine = (d) => {
        const m = ((d % zoom) + zoom) % zoom;
        return m < 1.01 || m > zoom - 1.01;
      };
      let changed = 0;
      let astray = 0;
      let linePixels = 0;
      let lineChanged = 0;
      for (let y = 0; y < on.clip.height; y++) {
        for (let x = 0; x < on.clip.width; x++) {
          const at = (y * on.clip.width + x) * 4;
          const differs = on.rgba.compare(off.rgba, at, at + 4, at, at + 4) !== 0;
          const dx = on.clip.x + x - h.x;
          const dy = on.clip.y + y - h.y;
          const line = onLine(dx) || onLine(dy);
          // The screen column a vertical line is drawn in, snapped to the
          // nearest.
          const exactly = Math.round(h.x + Math.round(dx / zoom) * zoom) === on.clip.x + x;
          if (differs) changed++;
          if (differs && !line) astray++;
          if (exactly) {
            linePixels++;
            if (differs) lineChanged++;
          }
        }
      }
      if (zoom < 8) {
        check(changed === 0, `no grid at ${zoom}× (${changed} pixels change with it)`);
      } else {
        check(changed > 0 && astray === 0 && lineChanged > linePixels / 2,
              `at ${zoom}× the grid draws on the texels' edges only (${changed} pixels, ${astray} elsewhere, ` +
              `${lineChanged} of ${linePixels} on the edges)`);
      }
    }
    await vp.screenshot({ path: join(work, 'viewer-grid.png') });
    await noViolation('at 16× with the grid');

    // A drag pans: the texture follows the pointer.
    g = await geometry();
    const cx = Math.round(g.frame.x + g.frame.w / 2);
    const cy = Math.round(g.frame.y + g.frame.h / 2);
    await vp.mouse.move(cx, cy);
    await vp.mouse.down();
    await vp.mouse.move(cx - 50, cy - 30, { steps: 4 });
    await vp.mouse.move(cx - 100, cy - 60, { steps: 4 });
    await vp.mouse.up();
    const panned = await geometry();
    check(near(panned.x - g.x, -100) && near(panned.y - g.y, -60) && panned.zoom === g.zoom,
          `a drag of -100, -60 moves the texture by ${(panned.x - g.x).toFixed(1)}, ${(panned.y - g.y).toFixed(1)}`);

    // The pixel under the pointer at 16×: its place, index, and the colour
    // it expands to, which is the DDS file's; its swatch ringed in the palette.
    const dds0 = readFileSync(join(native, names[0]));
    await vp.select('#zoom', '16');
    await vp.$eval('#picture', (e, sx, sy) => { e.scrollLeft = sx; e.scrollTop = sy; }, 120 * 16 - 200, 330 * 16 - 150);
    g = await geometry();
    await vp.mouse.move(Math.round(g.x + 120.5 * 16), Math.round(g.y + 330.5 * 16));
    const info = await hoverInfo();
    const at0 = 128 + (330 * 512 + 120) * 4;
    const want = `expanded RGBA ${dds0[at0 + 2]} ${dds0[at0 + 1]} ${dds0[at0]} ${dds0[at0 + 3]}`;
    const index = Number((/^pixel 120, 330: index (\d+)\nstored {3}RGBA \d+ \d+ \d+ \d+ \(alpha \d+[ ,][^)]*\)\n/.exec(info) || [])[1]);
    check(Number.isInteger(index) && info.endsWith(want), `at 16× the hover shows pixel 120, 330 as ${want} (${JSON.stringify(info)})`);
    const ringed = await vp.$eval('#palette', (c) => {
      const p = c.getContext('2d').getImageData(0, 0, 256, 256).data;
      const rgba = (x, y) => [...p.slice((y * 256 + x) * 4, (y * 256 + x) * 4 + 4)].join(' ');
      const found = [];
      for (let i = 0; i < 256; i++) {
        const [x, y] = [(i % 16) * 16, Math.floor(i / 16) * 16];
        if (rgba(x, y) === '0 0 0 255' && rgba(x + 15, y + 15) === '0 0 0 255' &&
            rgba(x + 1, y + 1) === '255 255 255 255' && rgba(x + 14, y + 14) === '255 255 255 255') found.push(i);
      }
      return found;
    });
    check(JSON.stringify(ringed) === JSON.stringify([index]), `the palette rings index ${index} alone (${ringed})`);

    // Fit, and the keys: 1 for 1:1, 0 to fit, + to zoom in.
    await vp.click('#zoom-fit');
    check(fits(await geometry()), 'Fit shows the whole texture in the window');
    await vp.keyboard.press('1');
    check((await geometry()).zoom === 1, 'the key 1 shows the texture 1:1');
    await vp.keyboard.press('0');
    g = await geometry();
    check(fits(g), 'the key 0 fits it');
    await vp.keyboard.press('+');
    check((await geometry()).zoom === 1, `+ zooms in from the fit (${g.zoom.toFixed(3)}×) to the next step`);

    // Left and Right through the gallery's order, and not past its ends;
    // Esc closes.
    await vp.focus('#picture');
    const place = () => vp.$eval('#viewer-place', (e) => e.textContent);
    for (const [key, to] of [['ArrowRight', 1], ['ArrowRight', 2], ['ArrowLeft', 1], ['ArrowLeft', 0],
                             ['ArrowLeft', 0], ['ArrowRight', 1], ['ArrowRight', 2], ['ArrowRight', 3],
                             ['ArrowRight', 3], ['ArrowLeft', 2]]) {
      await vp.keyboard.press(key);
      await showing(bases[to]);
      // The key after a refused one is answered alone: were Left at the
      // first to go round to the last, the Right after it would show the first.
      check((await place()) === `${to + 1} of 4`, `${key} shows ${bases[to]} (${await place()})`);
    }
    await vp.keyboard.press('Escape');
    check(await vp.$eval('#viewer', (e) => !e.open), 'Esc closes the viewer');
    const focusedTile = await vp.evaluate(() => {
      const t = document.activeElement.closest('figure.tile');
      return t ? t.dataset.name.replace(/\.dds$/, '') : document.activeElement.tagName;
    });
    check(focusedTile === bases[2], `back in the gallery, the texture last shown has the focus (${focusedTile})`);

    // ---- Compare ----
    // The stroke the palette cannot hold, put back with the whole image
    // reduced: the extraction, the stroke and what the container will hold
    // all differ, and the container holds what rezirod-import writes.
    const heldDir = freshDir(join(work, 'viewer-held'));
    copyFileSync(join(work, 'reduced-image.zorv'), join(heldDir, 'reduced-image.zorv'));
    const heldRun = run(args.rezirod, ['reduced-image.zorv'], heldDir);
    check(heldRun.status === 0, `the tool extracts rezirod-import's reduced container (${heldRun.stderr})`);
    const extraction = ddsRgba(readFileSync(join(native, names[2])));
    const held = ddsRgba(readFileSync(join(heldDir, names[2])));
    const strokedRgba = magickRgba(join(reduceDir, stroked.name));
    await vp.click('input[name=reduce][value=image]');
    await drop(vp, [stroked]);
    await vp.waitForFunction(() => !document.querySelector('#save-container').disabled, { timeout: 60000 });
    await vp.click('#edits .edit button:last-of-type');  // Compare
    await showing(bases[2]);
    check(await vp.$eval('#compare button[data-view=difference]', (e) => e.getAttribute('aria-pressed') === 'true'),
          'Compare opens the viewer on the difference');
    await vp.$eval('#alpha', (e) => e.click());  // opaque, so that the canvas gives its colours back exactly
    await vp.select('#zoom', '4');
    await vp.$eval('#picture', (e) => { e.scrollLeft = 300; e.scrollTop = 500; });
    const before = await geometry();
    const shownPixels = () => vp.$eval('#full', (c) => {
      const p = c.getContext('2d').getImageData(0, 0, 512, 512).data;
      let text = '';
      for (let i = 0; i < p.length; i += 0x8000) text += String.fromCharCode(...p.subarray(i, i + 0x8000));
      return btoa(text);
    }).then((b) => Buffer.from(b, 'base64'));
    const sameColours = (shown, rgba) => {
      for (let i = 0; i < shown.length; i += 4) {
        if (shown[i] !== rgba[i] || shown[i + 1] !== rgba[i + 1] || shown[i + 2] !== rgba[i + 2] ||
            shown[i + 3] !== 255) return false;
      }
      return true;
    };
    const pixelDiffers = (a, b, i) => a.compare(b, i, i + 4, i, i + 4) !== 0;
    for (const [mode, rgba] of [['extraction', extraction], ['edited', strokedRgba], ['held', held],
                                ['difference', null]]) {
      await vp.click(`#compare button[data-view=${mode}]`);
      const shown = await shownPixels();
      const now = await geometry();
      check(JSON.stringify(now) === JSON.stringify(before) &&
            await vp.$eval(`#compare button[data-view=${mode}]`, (e) => e.getAttribute('aria-pressed') === 'true'),
            `${mode}: shown in place, at the same zoom and position (${JSON.stringify(now)})`);
      if (rgba) {
        check(sameColours(shown, rgba), `${mode}: the viewer shows its pixels`);
      } else {
        // Marked: exactly the pixels the container will change, each one
        // the edit changed.
        let marked = 0;
        let wrong = 0;
        let changed = 0;
        let notEdited = 0;
        for (let i = 0; i < shown.length; i += 4) {
          const isMarked = shown[i] === 255 && shown[i + 1] === 0 && shown[i + 2] === 255;
          const differs = pixelDiffers(extraction, held, i);
          if (isMarked) marked++;
          if (differs) changed++;
          if (isMarked !== differs) wrong++;
          if (isMarked && !pixelDiffers(extraction, strokedRgba, i)) notEdited++;
        }
        const note = await vp.$eval('#compare-note', (e) => e.textContent);
        check(changed > 0 && wrong === 0 && notEdited === 0 && note.startsWith(`${changed} pixels `),
              `the difference marks the ${changed} pixels the container will change (${marked} marked, ` +
              `${wrong} wrongly, ${notEdited} not edited; ${JSON.stringify(note)})`);
      }
      await vp.screenshot({ path: join(work, `viewer-${mode}.png`) });
      await noViolation(`comparing: ${mode}`);
    }
    // In the held view, the hover gives the new container's pixel.
    await vp.click('#compare button[data-view=held]');
    g = await geometry();
    const [hx, hy] = [Math.floor((g.frame.x + 40 - g.x) / 4), Math.floor((g.frame.y + 40 - g.y) / 4)];
    await vp.mouse.move(Math.round(g.x + (hx + 0.5) * 4), Math.round(g.y + (hy + 0.5) * 4));
    const heldAt = (hy * 512 + hx) * 4;
    const heldWant = `expanded RGBA ${[...held.subarray(heldAt, heldAt + 4)].join(' ')}`;
    const heldInfo = await hoverInfo();
    check(heldInfo.startsWith(`pixel ${hx}, ${hy}: index `) && heldInfo.endsWith(heldWant),
          `the held view's hover gives what the container will hold, ${heldWant} (${JSON.stringify(heldInfo)})`);

    // An edit dropped on the viewer is compared at once.
    await vp.keyboard.press('Escape');
    await vp.evaluate((n) => window.showTexture(n), names[0]);
    await showing(bases[0]);
    check(await vp.$eval('#compare', (e) => e.hidden), `${bases[0]} has no edit to compare`);
    await drop(vp, [edited], '#viewer');
    await vp.waitForFunction(() => !document.querySelector('#compare').hidden, { timeout: 60000 });
    check((await vp.$eval('#viewer-name', (e) => e.textContent)) === bases[0] &&
          await vp.$eval('#compare button[data-view=held]', (e) => !e.hidden),
          `an edit of ${bases[0]} dropped on the viewer is shown with what the container will hold`);

    // Every control is reached with Tab, and shows that it has the focus.
    const controls = await vp.$$eval('#viewer button, #viewer select, #viewer input, #picture',
      (all) => all.filter((e) => e.getClientRects().length > 0)
        .map((e) => e.id || `${e.tagName.toLowerCase()}[data-view=${e.dataset.view}]`));
    const reached = new Set();
    let unmarked = [];
    for (let i = 0; i < controls.length + 4; i++) {
      await vp.keyboard.press('Tab');
      const focus = await vp.evaluate(() => {
        const e = document.activeElement;
        if (!e || !e.closest('#viewer')) return null;
        const style = getComputedStyle(e);
        return { name: e.id || `${e.tagName.toLowerCase()}[data-view=${e.dataset.view}]`,
                 shows: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2 };
      });
      if (!focus) continue;
      reached.add(focus.name);
      if (!focus.shows) unmarked.push(focus.name);
    }
    const missed = controls.filter((c) => !reached.has(c));
    unmarked = [...new Set(unmarked)];
    check(controls.length >= 14 && missed.length === 0 && unmarked.length === 0,
          `Tab reaches the viewer's ${controls.length} controls (missed: ${missed}), each with a visible focus ` +
          `(without: ${unmarked})`);
    await vp.screenshot({ path: join(work, 'viewer.png') });
    await vp.keyboard.press('Escape');
    await vp.close();
  }

  // ---- Palette edits in the viewer ----
  // Entries chosen from a pixel, from the entry's field and from a swatch,
  // given a colour and alphas on both scales, two edits taken back (Ctrl+Z
  // and the button): the picture and the thumbnail follow at once; the
  // container saved is rezirod-import --palette's given the page's own
  // indexed PNG, with only those entries' bytes changed; and the indexed
  // PNGs hold the texture's palette and its indices, read by Pillow.
  section('palette edits in the viewer');
  {
    const pp = await newPage();
    await openContainer(pp, sample);
    const name = names[1];
    const base = name.replace(/\.dds$/, '');
    const showing = () => pp.waitForFunction((b) => document.querySelector('#viewer').open &&
      document.querySelector('#viewer-name').textContent === b, { timeout: 30000 }, base);
    const note = () => pp.$eval('#entry-note', (e) => e.textContent);
    const noteSays = (start) => pp.waitForFunction((s) => document.querySelector('#entry-note')
      .textContent.startsWith(s), { timeout: 30000 }, start).then(() => true, () => false);
    const field = (id) => pp.$eval(id, (e) => e.value);
    // A PNG file as Pillow reads it: its mode, its palette with the alpha
    // of tRNS, and its pixels (for a palette image, the indices).
    const pillow = (png) => JSON.parse(execFileSync(PYTHON, ['-c', `
import base64, io, json, sys
from PIL import Image
im = Image.open(io.BytesIO(sys.stdin.buffer.read()))
im.load()
t = im.info.get('transparency', b'')
# Pillow gives a tRNS that clears one entry and leaves every other opaque
# as that entry's number.
alpha = [0 if k == t else 255 for k in range(256)] if isinstance(t, int) else list(t)
print(json.dumps({'mode': im.mode, 'palette': im.getpalette() or [], 'alpha': alpha,
                  'pixels': base64.b64encode(im.tobytes()).decode()}))
`], { input: png, maxBuffer: 1 << 24 }).toString());
    // A palette image's entries as red, green, blue, alpha, and its indices.
    const indexedImage = (png) => {
      const p = pillow(png);
      const colours = Buffer.alloc(1024);
      for (let k = 0; k < p.palette.length / 3; k++) {
        colours.set(p.palette.slice(k * 3, k * 3 + 3), k * 4);
        colours[k * 4 + 3] = k < p.alpha.length ? p.alpha[k] : 255;
      }
      return { p, colours, indices: Buffer.from(p.pixels, 'base64'),
               indexed8: png[24] === 8 && png[25] === 3 && p.mode === 'P' && p.palette.length === 768 &&
                         p.alpha.length === 256 };
    };
    const throughIndices = (img) => {
      const out = Buffer.alloc(512 * 512 * 4);
      for (let i = 0; i < 512 * 512; i++) img.colours.copy(out, i * 4, img.indices[i] * 4, img.indices[i] * 4 + 4);
      return out;
    };
    // A canvas's pixels, as base64.
    const canvasPixels = (selector, side) => pp.$eval(selector, (c, n) => {
      const p = c.getContext('2d').getImageData(0, 0, n, n).data;
      let text = '';
      for (let i = 0; i < p.length; i += 0x8000) text += String.fromCharCode(...p.subarray(i, i + 0x8000));
      return btoa(text);
    }, side);
    const tileThumbnail = () => canvasPixels(`figure.tile[data-name="${name}"] canvas`, 128);

    await pp.evaluate((n) => window.showTexture(n), name);
    await showing();

    // The texture as the container holds it, as an indexed PNG.
    await pp.click('#save-indexed');
    const originalPng = await takeDownload(base + '.png');
    const original = indexedImage(originalPng);
    const toolPixels = ddsRgba(readFileSync(join(native, name)));
    check(original.indexed8 && sameBytes(throughIndices(original), toolPixels),
          `${base}: the indexed PNG is an 8-bit palette image of 256 entries whose colours through its ` +
          `indices are the tool's pixels (${original.p.mode}, ${original.p.palette.length / 3} entries)`);
    // Put back as it is it changes nothing: its indices are the texture's own.
    const sameDir = freshDir(join(work, 'palette-unedited'));
    writeFileSync(join(sameDir, base + '.png'), originalPng);
    const same = run(args.import, [sample, join(sameDir, 'out.zorv')], sameDir);
    check(same.status === 0 && sameBytes(readFileSync(join(sameDir, 'out.zorv')), readFileSync(sample)),
          `the unedited indexed PNG put back gives the container byte for byte (${same.stderr.trim()})`);

    // The three entries most texels show.
    const counts = new Array(256).fill(0);
    for (let i = 0; i < 512 * 512; i++) {
      const k = original.indices[i];
      if (k !== 0 && original.colours[k * 4 + 3] !== 0) counts[k]++;
    }
    const [A, B, C] = [...counts.keys()].sort((x, y) => counts[y] - counts[x] || x - y);
    check(counts[C] > 0, `${base} shows at least three entries (${A}: ${counts[A]}, ${B}: ${counts[B]}, ${C}: ${counts[C]})`);
    const entryOf = (k) => [...original.colours.subarray(k * 4, k * 4 + 4)];
    const thumbBefore = await tileThumbnail();

    // A: chosen from a pixel at 4×, given another colour.
    const tA = original.indices.indexOf(A);
    const [ax, ay] = [tA % 512, Math.floor(tA / 512)];
    await pp.$eval('#alpha', (e) => e.click());  // opaque, so that the canvas gives its colours back exactly
    await pp.select('#zoom', '4');
    await pp.$eval('#picture', (e, sx, sy) => { e.scrollLeft = sx; e.scrollTop = sy; }, ax * 4 - 100, ay * 4 - 100);
    const box = await pp.$eval('#full', (c) => { const b = c.getBoundingClientRect(); return { x: b.left, y: b.top }; });
    await pp.mouse.click(Math.round(box.x + ax * 4 + 2), Math.round(box.y + ay * 4 + 2));
    check(Number(await field('#entry')) === A, `a click on pixel ${ax}, ${ay} chooses its entry ${A} (${await field('#entry')})`);
    const newA = entryOf(A).slice(0, 3).map((c, i) => c ^ [0x55, 0xaa, 0x33][i]);
    const hex = '#' + newA.map((c) => c.toString(16).padStart(2, '0')).join('');
    // Chosen in the colour chooser; the time until the viewer says what is
    // stored (the worker's answer, the picture and the thumbnail drawn) is a
    // figure.
    const editMs = await pp.evaluate((h, said) => new Promise((resolve) => {
      const e = document.querySelector('#entry-colour');
      const start = performance.now();
      e.value = h;
      e.dispatchEvent(new Event('input', { bubbles: true }));
      e.dispatchEvent(new Event('change', { bubbles: true }));
      const poll = () => (document.querySelector('#entry-note').textContent.startsWith(said)
        ? resolve(performance.now() - start) : setTimeout(poll, 1));
      poll();
    }), hex, `entry ${A} stored as RGBA ${newA.join(' ')} `);
    check(await noteSays(`entry ${A} stored as RGBA ${newA.join(' ')} `), `entry ${A} is given ${hex} (${await note()})`);
    figure(`a palette edit in the viewer: ${editMs.toFixed(0)} ms from the change to the texture and thumbnail shown`);
    const shownAt = await pp.$eval('#full', (c, x, y) => [...c.getContext('2d').getImageData(x, y, 1, 1).data], ax, ay);
    check(JSON.stringify(shownAt.slice(0, 3)) === JSON.stringify(newA) &&
          await pp.$eval('#compare button[data-view=edited]', (e) => e.getAttribute('aria-pressed') === 'true'),
          `the picture shows pixel ${ax}, ${ay} in its new colour at once, in the edited view (${shownAt})`);
    check((await tileThumbnail()) !== thumbBefore, 'the thumbnail changes at once');

    // B: chosen with the keyboard in the entry's field, given an alpha on
    // the console's scale; the full-scale value shown beside it.
    await pp.click('#entry', { clickCount: 3 });
    await pp.keyboard.type(String(B));
    await pp.keyboard.press('Tab');
    check(Number(await field('#entry')) === B && (await field('#entry-alpha')) === String(entryOf(B)[3]),
          `entry ${B} is chosen by its number (${await field('#entry')}, alpha ${await field('#entry-alpha')})`);
    const storedB = entryOf(B)[3] === 80 ? 41 : 40;
    await pp.click('#entry-stored', { clickCount: 3 });
    await pp.keyboard.type(String(storedB));
    await pp.keyboard.press('Enter');
    check(await noteSays(`entry ${B} stored as RGBA ${entryOf(B).slice(0, 3).join(' ')} ${storedB}; 2 entries`) &&
          (await field('#entry-alpha')) === String(storedB * 2),
          `entry ${B} is given the stored alpha ${storedB}, shown as ${storedB * 2} of 255 (${await note()}; ` +
          `${await field('#entry-alpha')})`);

    // C: chosen from its swatch, recoloured, and taken back with Ctrl+Z;
    // then an odd alpha on the full scale, rounded as the import rounds it,
    // taken back with the button.
    await pp.click('#palette', { offset: { x: (C % 16) * 16 + 8, y: Math.floor(C / 16) * 16 + 8 } });
    check(Number(await field('#entry')) === C, `a click on swatch ${C} chooses it (${await field('#entry')})`);
    await pp.$eval('#entry-colour', (e) => {
      e.value = '#010203';
      e.dispatchEvent(new Event('change', { bubbles: true }));
    });
    check(await noteSays(`entry ${C} stored as RGBA 1 2 3 `), `entry ${C} is recoloured (${await note()})`);
    await pp.focus('#picture');
    await pp.keyboard.down('Control');
    await pp.keyboard.press('z');
    await pp.keyboard.up('Control');
    check(await noteSays('undone: 2 entries differ') && (await field('#entry-colour')) ===
          '#' + entryOf(C).slice(0, 3).map((c) => c.toString(16).padStart(2, '0')).join(''),
          `Ctrl+Z takes the colour of entry ${C} back (${await note()}; ${await field('#entry-colour')})`);
    const oddAlpha = entryOf(C)[3] === 102 ? 99 : 101;
    await pp.click('#entry-alpha', { clickCount: 3 });
    await pp.keyboard.type(String(oddAlpha));
    await pp.keyboard.press('Enter');
    const rounded = oddAlpha + 1;
    check(await noteSays(`entry ${C} stored as RGBA ${entryOf(C).slice(0, 3).join(' ')} ${rounded / 2} ` +
                         `(alpha ${oddAlpha} rounded to ${rounded}`) &&
          (await field('#entry-stored')) === String(rounded / 2),
          `alpha ${oddAlpha} is stored as ${rounded / 2} of 128 (${await note()})`);
    await pp.click('#palette-undo');
    check(await noteSays('undone: 2 entries differ') &&
          await pp.$eval('#palette-undo', (e) => e.getAttribute('aria-disabled') === 'false'),
          `the Undo button takes the alpha of entry ${C} back (${await note()})`);
    await pp.screenshot({ path: join(work, 'viewer-palette.png') });
    const axeSource = readFileSync(new URL('./node_modules/axe-core/axe.min.js', import.meta.url), 'utf8');
    await pp.evaluate(axeSource);
    const found = await pp.evaluate(async () => (await window.axe.run(document.querySelector('#viewer')))
      .violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
    check(found.length === 0, `axe-core: no violation in the viewer editing a palette (${found.join('; ')})`);

    // Saved: the texture as it is now in both PNG forms, and the container
    // (which cannot be saved until the import of the last edit is over).
    await pp.click('#save-indexed');
    const editedPng = await takeDownload(base + '.png');
    await pp.click('#save-png');
    const editedRgbaPng = await takeDownload(base + '.png');
    const shownPixels = Buffer.from(await canvasPixels('#full', 512), 'base64');
    const thumbEdited = await tileThumbnail();
    await pp.keyboard.press('Escape');
    await pp.waitForFunction(() => !document.querySelector('#save-container').disabled, { timeout: 60000 });
    await pp.click('#save-container');
    const saved = await takeDownload('sample.zorv');

    const cliDir = freshDir(join(work, 'palette-edit'));
    writeFileSync(join(cliDir, base + '.png'), editedPng);
    const cli = run(args.import, ['--palette', sample, join(cliDir, 'out.zorv')], cliDir);
    const cliOut = existsSync(join(cliDir, 'out.zorv')) ? readFileSync(join(cliDir, 'out.zorv')) : Buffer.alloc(0);
    check(cli.status === 0 && saved && sameBytes(saved, cliOut),
          `the saved container is rezirod-import --palette's given the page's indexed PNG, byte for byte ` +
          `(${cli.stdout.trim()}${cli.stderr.trim()})`);
    // Only entries A and B changed in the container, and no index byte: the
    // texture's palette is found in it by its colours (in CSM1 order, where
    // bits 3 and 4 of the entry number change places).
    const before = readFileSync(sample);
    const csm1 = (k) => (k & ~0x18) | ((k & 0x08) << 1) | ((k & 0x10) >> 1);
    const places = [];
    for (let p = 0; p + 1024 <= before.length; p++) {
      let k = 1;
      for (; k < 256; k++) {
        const at = p + csm1(k) * 4;
        const a = before[at + 3];
        if (before[at] !== original.colours[k * 4] || before[at + 1] !== original.colours[k * 4 + 1] ||
            before[at + 2] !== original.colours[k * 4 + 2] || (a >= 128 ? 255 : a * 2) !== original.colours[k * 4 + 3]) break;
      }
      if (k === 256) places.push(p);
    }
    const differing = [];
    if (saved && saved.length === before.length) {
      for (let i = 0; i < before.length; i++) if (before[i] !== saved[i]) differing.push(i);
    }
    const P = places[0];
    const entryBytes = (k) => (saved ? [...saved.subarray(P + csm1(k) * 4, P + csm1(k) * 4 + 4)] : []);
    const touched = new Set(differing.map((i) => (i - P) >> 2));
    check(places.length === 1 && differing.length > 0 &&
          differing.every((i) => i >= P && i < P + 1024 && (csm1((i - P) >> 2) === A || csm1((i - P) >> 2) === B)) &&
          touched.size === 2 && JSON.stringify(entryBytes(A).slice(0, 3)) === JSON.stringify(newA) &&
          entryBytes(B)[3] === storedB,
          `only the bytes of entries ${A} and ${B} of ${base}'s palette change, and not one index byte ` +
          `(palette at ${places}; ${differing.length} bytes differ; ${A}: ${entryBytes(A)}, ${B}: ${entryBytes(B)})`);

    // The texture as the new container holds it, by the tool.
    const newDir = freshDir(join(work, 'palette-edit-tool'));
    copyFileSync(join(cliDir, 'out.zorv'), join(newDir, 'sample.zorv'));
    const extracted = run(args.rezirod, ['sample.zorv'], newDir);
    const newPixels = extracted.status === 0 ? ddsRgba(readFileSync(join(newDir, name))) : Buffer.alloc(0);
    const edited = indexedImage(editedPng);
    const paletteDiffers = [...Array(256).keys()].filter((k) =>
      original.colours.compare(edited.colours, k * 4, k * 4 + 4, k * 4, k * 4 + 4) !== 0);
    check(edited.indexed8 && sameBytes(edited.indices, original.indices) &&
          sameBytes(throughIndices(edited), newPixels) && JSON.stringify(paletteDiffers) === JSON.stringify([A, B].sort((x, y) => x - y)),
          `the edited indexed PNG keeps every index, its colours through them are the new container's ` +
          `pixels, and its palette differs at entries ${paletteDiffers} alone`);
    const rgbaPath = join(work, 'palette-edit-rgba.png');
    writeFileSync(rgbaPath, editedRgbaPng || Buffer.alloc(0));
    check(editedRgbaPng && sameBytes(magickRgba(rgbaPath), newPixels),
          'the edited texture saved as an RGBA PNG has the new container\'s pixels');
    let shownSame = shownPixels.length === newPixels.length;
    for (let i = 0; shownSame && i < newPixels.length; i += 4) {
      shownSame = shownPixels.compare(newPixels, i, i + 3, i, i + 3) === 0 && shownPixels[i + 3] === 255;
    }
    check(shownSame, 'the viewer shows the new container\'s pixels');
    // Removed, the palette edit is over and the thumbnail is the container's
    // again; and the edited one is the one the new container opens with.
    await pp.click('#edits .edit button');  // Remove
    const restored = await pp.waitForFunction((n, want) => {
      const c = document.querySelector(`figure.tile[data-name="${n}"] canvas`);
      const p = c.getContext('2d').getImageData(0, 0, 128, 128).data;
      let text = '';
      for (let i = 0; i < p.length; i += 0x8000) text += String.fromCharCode(...p.subarray(i, i + 0x8000));
      return btoa(text) === want && document.querySelectorAll('#edits .edit').length === 0;
    }, { timeout: 30000 }, name, thumbBefore).then(() => true, () => false);
    check(restored, 'the palette edit removed, the thumbnail is the container\'s again');
    writeFileSync(join(work, 'palette-edited.zorv'), cliOut);
    await openContainer(pp, join(work, 'palette-edited.zorv'));
    check(thumbEdited !== thumbBefore && (await tileThumbnail()) === thumbEdited,
          'the edited thumbnail is the new container\'s');
    await pp.close();
  }
  await page.close();
} catch (e) {
  check(false, `the test ran to its end: ${e.stack || e}`);
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}

const verdict = failures === 0 ? 'the page passed every check' : `the page failed ${failures} checks`;
console.log(verdict);
writeFileSync(join(work, 'summary.txt'), ['web.Page: ' + verdict, ...figures].join('\n') + '\n');
process.exit(failures === 0 ? 0 : 1);
