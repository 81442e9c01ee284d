// The web version's figures: what a new player downloads, how long the page takes to its first
// frame, and the time of the game's frames in the browser at 640x1136.
//   node bench/web_bench.mjs URL PAGE_DIR     (scripts/web.sh bench serves and runs it)
import { chromium } from '../tests/web/node_modules/playwright-core/index.mjs';
import { readFile } from 'node:fs/promises';
import { gzipSync, brotliCompressSync } from 'node:zlib';

const [url, pageDir] = process.argv.slice(2);
const kb = (n) => `${(n / 1024).toFixed(0)} KiB`;
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const quantile = (v, q) => [...v].sort((a, b) => a - b)[Math.min(v.length - 1, Math.floor(v.length * q))];

console.log('Download (raw / gzip -9 / brotli):');
let gz = 0;
let br = 0;
for (const name of ['zarnavo.html', 'zarnavo.js', 'zarnavo.wasm', 'zarnavo.data']) {
  const bytes = await readFile(`${pageDir}/${name}`);
  const g = gzipSync(bytes, { level: 9 }).length;
  const b = brotliCompressSync(bytes).length;
  gz += g;
  br += b;
  console.log(`  ${name.padEnd(14)} ${kb(bytes.length).padStart(10)} ${kb(g).padStart(10)} ${kb(b).padStart(10)}`);
}
console.log(`  ${'in all'.padEnd(14)} ${''.padStart(10)} ${kb(gz).padStart(10)} ${kb(br).padStart(10)}  (goal: under 5 MB compressed)`);

const browser = await chromium.launch({
  executablePath: process.env.ZARNAVO_CHROMIUM || '/usr/bin/chromium',
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});
const firstFrames = [];
for (let i = 0; i < 7; i++) {
  const context = await browser.newContext({ viewport: { width: 640, height: 1136 } });
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.zarnavoFirstFrame !== undefined, null, { timeout: 60000 });
  firstFrames.push(await page.evaluate(() => window.zarnavoFirstFrame));
  await context.close();
}
console.log(`Page load to first frame, 7 fresh loads: median ${median(firstFrames).toFixed(0)} ms, ` +
  `min ${Math.min(...firstFrames).toFixed(0)}, max ${Math.max(...firstFrames).toFixed(0)} (goal: under 1000 ms)`);

// A minute of play: the first start's screens answered, then a spin every five seconds.
const context = await browser.newContext({ viewport: { width: 640, height: 1136 } });
const page = await context.newPage();
await page.goto(url);
await page.waitForFunction(() => window.zarnavoFirstFrame !== undefined, null, { timeout: 60000 });
await page.waitForTimeout(1500);
await page.mouse.click(100, 652);  // the consent form's Consent
await page.waitForTimeout(1500);
await page.mouse.click(100, 577);  // the notification prompt's Allow
await page.waitForTimeout(1500);
await page.evaluate(() => { Module.zarnavoFrameTimes = []; });
const started = Date.now();
for (let i = 0; i < 12; i++) {
  await page.mouse.click(540, 975);
  await page.waitForTimeout(5000);
}
const times = await page.evaluate(() => Module.zarnavoFrameTimes);
const seconds = (Date.now() - started) / 1000;
console.log(`Frames of a minute of play at 640x1136 (${times.length} frames in ${seconds.toFixed(0)} s): ` +
  `median ${median(times).toFixed(2)} ms, p99 ${quantile(times, 0.99).toFixed(2)} ms, max ${Math.max(...times).toFixed(2)} ms`);
await browser.close();
