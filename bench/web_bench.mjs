// The web version's figures: what a new player downloads, how long the page takes to its first
// frame, and the time of the game's frames in the browser, on an emulated mid-range phone: 390 x 844
// CSS pixels at a pixel ratio of 3, touch, and Chromium's CPU slowed down four times.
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
for (const name of ['zarnavo.html', 'zarnavo.js', 'zarnavo.wasm', 'zarnavo.data', 'sw.js', 'manifest.webmanifest',
  'icon-192.png', 'icon-512.png']) {
  const bytes = await readFile(`${pageDir}/${name}`);
  const g = gzipSync(bytes, { level: 9 }).length;
  const b = brotliCompressSync(bytes).length;
  gz += g;
  br += b;
  console.log(`  ${name.padEnd(14)} ${kb(bytes.length).padStart(10)} ${kb(g).padStart(10)} ${kb(b).padStart(10)}`);
}
console.log(`  ${'in all'.padEnd(14)} ${''.padStart(10)} ${kb(gz).padStart(10)} ${kb(br).padStart(10)}  (goal: under 3 MB compressed)`);

const browser = await chromium.launch({
  executablePath: process.env.ZARNAVO_CHROMIUM || '/usr/bin/chromium',
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});
// The phone, slowed down as a mid-range one is.
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const THROTTLE = 4;
async function phonePage() {
  const context = await browser.newContext(PHONE);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: THROTTLE });
  return { context, page, cdp };
}
const shown = (page) => page.waitForFunction(() => window.zarnavoFirstFrame !== undefined, null, { timeout: 120000 });
async function tap(page, cdp, name) {
  const text = await page.evaluate((n) => Module.ccall('zarnavo_describe_node', 'string', ['string'], [n]), name);
  if (!text) return false;
  const box = JSON.parse(text);
  const point = { x: box.x + box.width / 2, y: box.y + box.height / 2, id: 1 };
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  return true;
}

const firstFrames = [];
for (let i = 0; i < 7; i++) {
  const { context, page } = await phonePage();
  await page.goto(url);
  await shown(page);
  firstFrames.push(await page.evaluate(() => window.zarnavoFirstFrame));
  await context.close();
}
console.log(`Page load to first frame at 390x844 @3x, CPU ${THROTTLE}x slower, 7 fresh loads: median ` +
  `${median(firstFrames).toFixed(0)} ms, min ${Math.min(...firstFrames).toFixed(0)}, ` +
  `max ${Math.max(...firstFrames).toFixed(0)} (goal: under 1000 ms)`);

// A minute of play: the first start's screens answered, then a spin every five seconds.
const { page, cdp } = await phonePage();
await page.goto(url);
await shown(page);
for (let i = 0; i < 30; i++) {
  await page.waitForTimeout(500);
  if (await tap(page, cdp, 'StandIn/Consent/Consent') || await tap(page, cdp, 'StandIn/Permission/Allow')) continue;
  if (i > 6) break;
}
await page.waitForTimeout(1500);
await page.evaluate(() => { Module.zarnavoFrameTimes = []; });
const started = Date.now();
for (let i = 0; i < 12; i++) {
  await tap(page, cdp, 'Spin Button');
  await page.waitForTimeout(5000);
}
const times = await page.evaluate(() => Module.zarnavoFrameTimes);
const seconds = (Date.now() - started) / 1000;
const over = times.filter((t) => t > 16.7).length;
console.log(`Frames of a minute of play at 390x844 @3x, CPU ${THROTTLE}x slower (${times.length} frames in ` +
  `${seconds.toFixed(0)} s): median ${median(times).toFixed(2)} ms, p99 ${quantile(times, 0.99).toFixed(2)} ms, ` +
  `max ${Math.max(...times).toFixed(2)} ms, ${over} over 16.7 ms (goal: none)`);
await browser.close();
