// Puts the page together into one file: web/page/index.html with its style
// sheets and scripts (the viewer's among them) inlined, and the worker (the core's module, with the
// WebAssembly embedded, and web/page/worker.js) as a text the page starts
// its Web Worker from. So the page is one file that needs nothing beside it.
//
//   node build_page.mjs <page folder> <core module .js> <output .html>
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [pageDir, coreJs, output] = process.argv.slice(2);
const read = (name) => readFileSync(join(pageDir, name), 'utf8');

// Text inside a <script> element must not hold its closing tag.
const scriptText = (text) => text.replace(/<\/(script)/gi, '<\\/$1');

const worker = readFileSync(coreJs, 'utf8') + '\n' + read('worker.js');
let html = read('index.html');
const parts = {
  '/*@style@*/': read('page.css'),
  '/*@viewer-style@*/': read('viewer.css'),
  '/*@zip@*/': scriptText(read('zip.js')),
  '/*@gallery@*/': scriptText(read('gallery.js')),
  '/*@main@*/': scriptText(read('main.js')),
  '/*@viewer@*/': scriptText(read('viewer.js')),
  '/*@worker@*/': scriptText(worker),
};
for (const [mark, text] of Object.entries(parts)) {
  if (!html.includes(mark)) throw new Error(`index.html lacks ${mark}`);
  html = html.split(mark).join(text);
}
writeFileSync(output, html);
