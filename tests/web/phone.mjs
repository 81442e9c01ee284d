// Plays the web version on emulated phones in Debian's Chromium, with touch: the canvas has the
// phone's own pixels and safe area, touches press buttons as a player means them, a turn to
// landscape and back keeps the game, the game installs and plays offline, a new build replaces the
// kept files whole, dates past 2038 work, and a second tab leaves the first one's game alone.
//   node tests/web/phone.mjs URL OUTDIR PAGE_DIR [phones|build|dates ...]
import { chromium } from 'playwright-core';
import { spawn, execFileSync } from 'node:child_process';
import { cp, mkdir, mkdtemp, readFile, rm, writeFile, appendFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const [url, outDir, pageDir] = process.argv.slice(2);
await mkdir(outDir, { recursive: true });
const root = resolve(import.meta.dirname, '../..');

const failures = [];
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures.push(what);
}

const PHONES = [
  // A tall phone with a notch above and a home bar below.
  { name: 'tall', width: 390, height: 844, ratio: 3, insets: { top: 47, right: 0, bottom: 34, left: 0 } },
  { name: 'small', width: 360, height: 640, ratio: 2, insets: { top: 0, right: 0, bottom: 0, left: 0 } },
];

const browser = await chromium.launch({
  executablePath: process.env.ZARNAVO_CHROMIUM || '/usr/bin/chromium',
  // Chromium's sandbox needs a user namespace, which a root test run does not have.
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});

// A phone's browser: touch, a mobile viewport, the safe-area insets of its screen, and the page's
// console kept for reading.
async function phoneContext(phone, extra = {}) {
  const context = await browser.newContext({
    viewport: { width: phone.width, height: phone.height }, deviceScaleFactor: phone.ratio,
    isMobile: true, hasTouch: true, ...extra,
  });
  return context;
}

async function openPage(context, phone, address = url) {
  const page = await context.newPage();
  page.said = [];
  page.errors = [];
  page.on('console', (m) => {
    page.said.push(m.text());
    // The browser's own complaints are not the game's errors: what it could not load (a promotion
    // server that is not running), and its note that a cancelled touch cannot be held back.
    const browsers = /^Failed to load resource|^Ignored attempt to cancel a touchcancel/;
    if (m.type() === 'error' && !browsers.test(m.text())) page.errors.push(m.text());
  });
  page.on('pageerror', (e) => page.errors.push(e.message));
  page.cdp = await context.newCDPSession(page);
  await page.cdp.send('Emulation.setSafeAreaInsetsOverride', { insets: phone.insets });
  await page.goto(address);
  await firstFrame(page);
  return page;
}

const firstFrame = (page) => page.waitForFunction(() => window.zarnavoFirstFrame !== undefined, null, { timeout: 60000 });

// Where the game shows a node, in CSS pixels, and its text; null when it shows none of that name.
async function node(page, name) {
  const text = await page.evaluate((n) => Module.ccall('zarnavo_describe_node', 'string', ['string'], [n]), name);
  return text ? JSON.parse(text) : null;
}
const centre = (box) => ({ x: box.x + box.width / 2, y: box.y + box.height / 2 });

// Touches through the browser's own touch events; `points` are the fingers down after the event.
const touch = (page, type, points) => page.cdp.send('Input.dispatchTouchEvent', {
  type, touchPoints: points.map(({ x, y, id }) => ({ x, y, id })),
});
async function tapAt(page, { x, y }) {
  await touch(page, 'touchStart', [{ x, y, id: 1 }]);
  await page.waitForTimeout(60);
  await touch(page, 'touchEnd', []);
}
async function tap(page, name) {
  const box = await node(page, name);
  if (box === null) throw new Error(`no ${name} to tap`);
  await tapAt(page, centre(box));
}

const credits = async (page) => (await node(page, 'Credits Number'))?.text;
const bet = async (page) => (await node(page, 'Bet Number'))?.text;

// Answers what the first start shows over the game (the consent form, the notification prompt)
// until the machine screen is free.
async function answerFirstScreens(page) {
  const answered = [];
  for (let i = 0; i < 40; i++) {
    await page.waitForTimeout(400);
    const form = await node(page, 'StandIn/Consent/Consent') || await node(page, 'StandIn/Permission/Allow');
    if (form !== null) {
      await tapAt(page, centre(form));
      answered.push(form);
    } else if (answered.length > 0 || i > 8) {
      if ((await node(page, 'Spin Button')) !== null) return answered;
    }
  }
  return answered;
}

// Waits until the credits stop changing (a spin and its pay-out are over); their text then.
async function settled(page) {
  let last = await credits(page);
  let still = 0;
  for (let i = 0; i < 60 && (i < 10 || still < 6); i++) {
    await page.waitForTimeout(400);
    const now = await credits(page);
    still = now === last ? still + 1 : 0;
    last = now;
  }
  return last;
}

// Whether the credits change within a few seconds: a spin was paid for.
async function creditsChange(page, before) {
  for (let i = 0; i < 15; i++) {
    await page.waitForTimeout(200);
    if ((await credits(page)) !== before) return true;
  }
  return false;
}

const close = (a, b) => Math.abs(a - b) <= 1.5;

// The canvas, the game's screen, the safe area and the three touch rules on one phone.
async function playOnPhone(phone) {
  const context = await phoneContext(phone);
  const page = await openPage(context, phone);
  const label = `${phone.name} phone ${phone.width}x${phone.height} @${phone.ratio}x`;
  await answerFirstScreens(page);
  const full = await page.evaluate(() => document.fullscreenElement === document.documentElement);
  check(full, `${label}: the first touch takes the full screen`);
  const canvas = await page.evaluate(() => [canvas.width, canvas.height]);
  const pixels = [phone.width * phone.ratio, phone.height * phone.ratio];
  check(canvas[0] === pixels[0] && canvas[1] === pixels[1],
    `${label}: the canvas has the device's pixels (${canvas.join(' x ')})`);
  const { top, right, bottom, left } = phone.insets;
  const r = phone.ratio;
  const safe = [left * r, bottom * r, (phone.width - left - right) * r, (phone.height - top - bottom) * r];
  const line = `zarnavo: the phone screen is ${pixels[0]} x ${pixels[1]} pixels, its safe area ${safe.join(' ')}, ${160 * r} dpi`;
  check(page.said.includes(line), `${label}: the game's screen is the canvas with its safe area and density ` +
    `(${page.said.find((l) => l.includes('phone screen')) || 'none said'})`);
  const bg = await node(page, 'BG');
  check(bg !== null && close(bg.x, 0) && close(bg.y, 0) && close(bg.width, phone.width) && close(bg.height, phone.height),
    `${label}: the game fills the page, no bars (${JSON.stringify(bg)})`);
  const setting = await node(page, 'Setting');
  check(setting !== null && setting.y >= top && setting.x + setting.width <= phone.width - right,
    `${label}: the settings button lies inside the safe area (${JSON.stringify(setting)})`);
  await writeFile(`${outDir}/${phone.name}-phone.png`, await page.screenshot());

  // A touch on SPIN plays a paid spin.
  const before = await credits(page);
  await tap(page, 'Spin Button');
  check(await creditsChange(page, before), `${label}: a touch on SPIN plays a paid spin (credits ${before})`);
  await writeFile(`${outDir}/${phone.name}-phone-spin.png`, await page.screenshot());
  let now = await settled(page);

  // A second finger that lands on another button while the first holds one presses nothing more.
  const betBefore = await bet(page);
  const one = centre(await node(page, 'Bet Button'));
  const two = centre(await node(page, 'Spin Button'));
  await touch(page, 'touchStart', [{ ...one, id: 1 }]);
  await touch(page, 'touchStart', [{ ...one, id: 1 }, { ...two, id: 2 }]);
  await page.waitForTimeout(60);
  await touch(page, 'touchEnd', [{ ...one, id: 1 }]);
  await touch(page, 'touchEnd', []);
  const spun = await creditsChange(page, now);
  const betAfter = await bet(page);
  check(!(spun && betAfter !== betBefore),
    `${label}: two fingers press one button at most (bet ${betBefore} -> ${betAfter}, spun: ${spun})`);
  now = await settled(page);

  // A touch that slides off SPIN before it lets go presses nothing.
  const spin = centre(await node(page, 'Spin Button'));
  await touch(page, 'touchStart', [{ ...spin, id: 3 }]);
  for (let step = 1; step <= 5; step++) {
    await touch(page, 'touchMove', [{ x: spin.x, y: spin.y - step * 40, id: 3 }]);
    await page.waitForTimeout(20);
  }
  await touch(page, 'touchEnd', []);
  check(!(await creditsChange(page, now)), `${label}: a touch that slides off SPIN plays no spin`);

  // A touch the browser takes away (touchcancel) presses nothing either.
  await touch(page, 'touchStart', [{ ...spin, id: 4 }]);
  await page.waitForTimeout(60);
  await touch(page, 'touchCancel', []);
  check(!(await creditsChange(page, now)), `${label}: a touch the browser cancels on SPIN plays no spin`);
  // Hidden (another app, the screen locked), the page runs no more frames: the game goes to the
  // background at once, its sounds held, and comes back when the page shows again.
  const hide = (hidden) => page.evaluate((isHidden) => {
    Object.defineProperty(document, 'visibilityState', { value: isHidden ? 'hidden' : 'visible', configurable: true });
    Object.defineProperty(document, 'hidden', { value: isHidden, configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
    return Module.zarnavoInBackground === true;
  }, hidden);
  check(await hide(true), `${label}: a hidden page puts the game in the background before it returns`);
  await hide(false);
  await page.waitForTimeout(500);
  check(await page.evaluate(() => Module.zarnavoInBackground === false), `${label}: shown again, the game comes back`);
  check(page.errors.length === 0, `${label}: no errors on the page${page.errors.length ? ': ' + page.errors.join(' | ') : ''}`);
  return { context, page };
}

// Turned to landscape and back: the game plays on between bars and keeps its credits.
async function turnPhone(phone, page) {
  const label = `${phone.name} phone`;
  const turned = { ...phone.insets, left: phone.insets.top, top: 0, right: phone.insets.bottom, bottom: 0 };
  await page.cdp.send('Emulation.setSafeAreaInsetsOverride', { insets: turned });
  await page.setViewportSize({ width: phone.height, height: phone.width });
  await page.waitForTimeout(800);
  const canvas = await page.evaluate(() => [canvas.width, canvas.height]);
  check(canvas[0] === phone.height * phone.ratio && canvas[1] === phone.width * phone.ratio,
    `${label} in landscape: the canvas takes the turned page's pixels (${canvas.join(' x ')})`);
  const bg = await node(page, 'BG');
  check(bg !== null && close(bg.y, 0) && close(bg.height, phone.width) && bg.x > 0 && bg.x + bg.width < phone.height,
    `${label} in landscape: the game's screen shows whole, centred between bars (${JSON.stringify(bg)})`);
  await writeFile(`${outDir}/${phone.name}-phone-landscape.png`, await page.screenshot());
  const before = await credits(page);
  await tap(page, 'Spin Button');
  check(await creditsChange(page, before), `${label} in landscape: a touch on SPIN plays a spin`);
  const kept = await settled(page);
  await page.cdp.send('Emulation.setSafeAreaInsetsOverride', { insets: phone.insets });
  await page.setViewportSize({ width: phone.width, height: phone.height });
  await page.waitForTimeout(800);
  const back = await node(page, 'BG');
  check(back !== null && close(back.x, 0) && close(back.width, phone.width) && close(back.height, phone.height),
    `${label} back in portrait: the game fills the page again (${JSON.stringify(back)})`);
  check(await credits(page) === kept, `${label} back in portrait: the credits are kept (${kept})`);
}

// The manifest is valid and linked, the service worker runs, and with the network cut a reload
// starts the game and plays a spin.
async function installAndPlayOffline(phone, context, page) {
  const manifest = await page.cdp.send('Page.getAppManifest');
  const data = manifest.data ? JSON.parse(manifest.data) : {};
  check(manifest.url.endsWith('/manifest.webmanifest') && manifest.errors.length === 0,
    `the page links a valid manifest (${manifest.url}; errors: ${JSON.stringify(manifest.errors)})`);
  check(data.display === 'standalone' && data.orientation === 'portrait' && data.icons?.some((i) => i.sizes === '512x512'),
    `the manifest asks for a standalone portrait app with its icons (${data.display}, ${data.orientation})`);
  for (const icon of data.icons || []) {
    const size = await page.evaluate(async (src) => {
      const image = new Image();
      image.src = src;
      await image.decode();
      return `${image.naturalWidth}x${image.naturalHeight}`;
    }, icon.src);
    check(size === icon.sizes, `the manifest's icon ${icon.src} is ${icon.sizes} (${size})`);
  }
  // The test's browser context is a private one, which no browser installs from; nothing else may
  // stand in the way.
  const installable = await page.cdp.send('Page.getInstallabilityErrors').catch((e) => ({ error: e.message }));
  const against = (installable.installabilityErrors || [{ errorId: installable.error }])
    .map((e) => e.errorId).filter((id) => id !== 'in-incognito');
  check(against.length === 0, `the browser finds nothing against installing the game (${against.join(', ')})`);
  const worker = await page.evaluate(async () => (await navigator.serviceWorker.ready).active.state);
  check(worker === 'activated', `the service worker is active (${worker})`);
  await keptWhole(page);

  await context.setOffline(true);
  try {
    await page.reload();
    await firstFrame(page);
    await page.waitForTimeout(1500);
    const before = await credits(page);
    await writeFile(`${outDir}/${phone.name}-phone-offline.png`, await page.screenshot());
    await tap(page, 'Spin Button');
    check(await creditsChange(page, before), `offline, a reload starts the game and plays a spin (credits ${before})`);
    await settled(page);
  } finally {
    await context.setOffline(false);
  }
}

// Waits until the page's service worker keeps the page's build, and only that build; its name.
async function keptWhole(page) {
  const build = await page.evaluate(() => document.querySelector('meta[name="zarnavo-build"]').content);
  let names = [];
  // A first start keeps its files after 20 s of play; a worker's page asks for a new build at once.
  for (let i = 0; i < 200; i++) {
    names = await page.evaluate(async () => {
      const kept = await caches.keys();
      return kept.filter((name) => name.startsWith('zarnavo-'));
    });
    if (names.length === 1 && names[0] === `zarnavo-${build}`) break;
    await page.waitForTimeout(200);
  }
  const worker = await page.evaluate(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    return ['installing', 'waiting', 'active'].map((state) => `${state}: ${registration?.[state]?.state}`).join(', ');
  });
  check(names.length === 1 && names[0] === `zarnavo-${build}`,
    `the service worker keeps the page's build ${build} and no other (${names.join(', ')}; ${worker})`);
  return build;
}

// Serves a folder on a free loopback port; the server and its address.
async function serve(folder) {
  const portFile = join(folder, '..', 'port');
  const server = spawn('python3', [join(root, 'tools/web_serve.py'), '--root', folder, '--port', '0', '--port-file', portFile],
    { env: { ...process.env, ZARNAVO_WEB_SERVE_QUIET: '1' }, stdio: 'ignore' });
  for (let i = 0; i < 100; i++) {
    const port = await readFile(portFile, 'utf8').catch(() => '');
    if (port) return { server, address: `http://127.0.0.1:${port}/` };
    await new Promise((done) => setTimeout(done, 100));
  }
  server.kill();
  throw new Error('the copy of the build is not served');
}

// A new build of the served files: after a reload the page, its program and its data all come
// from the new build, and the worker keeps the new build alone; offline too.
async function newBuildReplacesOld(phone) {
  const work = await mkdtemp(join(tmpdir(), 'zarnavo-build-'));
  const folder = join(work, 'site');
  await cp(pageDir, folder, { recursive: true });
  const { server, address } = await serve(folder);
  const context = await phoneContext(phone);
  try {
    const page = await openPage(context, phone, address);
    await answerFirstScreens(page);
    const first = await keptWhole(page);
    // The second build's program says so when it runs.
    await appendFile(join(folder, 'zarnavo.js'), '\nwindow.zarnavoSecondBuild = true;\n');
    execFileSync('cmake', [`-DDIR=${folder}`, `-DWEB=${join(root, 'web')}`, '-P', join(root, 'web/stamp.cmake')]);
    const builds = async () => page.evaluate(() => ({
      page: document.querySelector('meta[name="zarnavo-build"]').content,
      program: window.zarnavoSecondBuild === true ? 'second' : 'first',
    }));
    await page.reload();
    await firstFrame(page);
    const after = await builds();
    check(after.page !== first && after.program === 'second',
      `after a reload the new build plays, page and program alike (page ${after.page}, program ${after.program})`);
    const second = await keptWhole(page);
    check(second === after.page, 'the new build\'s worker replaced the kept files');
    await context.setOffline(true);
    await page.reload();
    await firstFrame(page);
    const offline = await builds();
    check(offline.page === second && offline.program === 'second',
      `offline the new build starts, never a mix (page ${offline.page}, program ${offline.program})`);
    await context.setOffline(false);
  } finally {
    await context.close();
    server.kill();
    await rm(work, { recursive: true, force: true });
  }
}

// Two tabs on one origin: the second says another game is playing and never touches the first
// one's saved game; once the first is gone the second plays on its credits.
async function secondTab(phone, context, page) {
  const kept = await settled(page);
  const other = await context.newPage();
  await other.goto(url);
  await other.waitForFunction(() => /another tab or window/.test(document.getElementById('status')?.textContent || ''),
    null, { timeout: 20000 }).catch(() => {});
  const notice = await other.evaluate(() => document.getElementById('status')?.textContent || '');
  check(/Another game of Zarnavo is playing/.test(notice), `a second tab says another game is playing (${notice})`);
  check(await other.evaluate(() => window.zarnavoFirstFrame === undefined), 'the second tab does not start a game');
  await writeFile(`${outDir}/${phone.name}-phone-second-tab.png`, await other.screenshot());
  await tap(page, 'Bet Button');
  await page.waitForTimeout(500);
  const first = await credits(page);
  check(first === kept, `the first tab plays on with its credits (${first})`);
  await page.close();
  await firstFrame(other);
  await other.waitForTimeout(1500);
  check(await credits(other) === kept, `once the first tab is closed the second plays on its credits (${await credits(other)})`);
  return other;
}

// Dates past January 2038. The game first starts minutes before the 32-bit clocks end
// (2038-01-19 03:14:07 UTC), which sets the hourly bonus's first countdown; the next start, in
// 2040, finds that bonus ready. The bonus taken in 2040 is stored, counts down from an hour and
// counts down on after a reload.
async function datesPast2038(phone) {
  const context = await phoneContext(phone);
  // The browser's clock, moved by what the test keeps in the page's storage (it runs on from there).
  await context.addInitScript((first) => {
    const kept = Number(localStorage.getItem('zarnavo-test-clock-shift'));
    const shift = kept || first - Date.now();
    localStorage.setItem('zarnavo-test-clock-shift', String(shift));
    const RealDate = Date;
    class MovedDate extends RealDate {
      constructor(...args) { if (args.length === 0) super(RealDate.now() + shift); else super(...args); }
      static now() { return RealDate.now() + shift; }
    }
    globalThis.Date = MovedDate;
  }, Date.UTC(2038, 0, 19, 3, 0, 0));
  const seconds = (text) => {
    const parts = (text || '').match(/(\d+):(\d\d):(\d\d)/);
    return parts ? Number(parts[1]) * 3600 + Number(parts[2]) * 60 + Number(parts[3]) : NaN;
  };
  // Opens the free credits once the start's screens (the promotion, on a later start) are gone.
  const openFreeCredits = async (page) => {
    await page.waitForTimeout(2500);
    const promotion = await node(page, 'Close');
    if (promotion !== null) await tapAt(page, centre(promotion));
    await page.waitForTimeout(500);
    await tap(page, 'Free Credits  Button');
    await page.waitForTimeout(1500);
  };
  try {
    let page = await openPage(context, phone);
    await answerFirstScreens(page);
    await openFreeCredits(page);
    const first = (await node(page, 'HourlyTimer'))?.text;
    check(seconds(first) > 0 && seconds(first) <= 3600, `in January 2038 the hourly bonus counts down (${first})`);
    await page.evaluate(() => localStorage.setItem('zarnavo-test-clock-shift', String(Date.UTC(2040, 0, 1) - performance.timeOrigin - performance.now())));
    await page.reload();
    await firstFrame(page);
    await openFreeCredits(page);
    const ready = await node(page, 'HourlyTimer');
    check(ready === null, `in 2040 the bonus of January 2038 is ready (countdown ${ready?.text ?? 'none'})`);
    if (ready === null) await tap(page, 'HourlyButton');
    await page.waitForTimeout(1500);
    const taken = (await node(page, 'HourlyTimer'))?.text;
    await writeFile(`${outDir}/${phone.name}-phone-2040.png`, await page.screenshot());
    check(seconds(taken) > 3500 && seconds(taken) <= 3600, `in 2040 the bonus taken counts down from an hour (${taken})`);
    // The game keeps the bonus once its credits have come in.
    await settled(page);
    await page.reload();
    await firstFrame(page);
    await openFreeCredits(page);
    const again = (await node(page, 'HourlyTimer'))?.text;
    await writeFile(`${outDir}/${phone.name}-phone-2040-reload.png`, await page.screenshot());
    check(seconds(again) <= seconds(taken) && seconds(taken) - seconds(again) < 120,
      `after a reload in 2040 it counts down on from there (${taken} -> ${again})`);
  } finally {
    await context.close();
  }
}

// The parts to run, all unless named after the folders ("phones", "build", "dates").
const wanted = process.argv.slice(5);
const runs = (part) => wanted.length === 0 || wanted.includes(part);
try {
  const [tall, small] = PHONES;
  if (runs('phones')) {
    const { context, page } = await playOnPhone(tall);
    await turnPhone(tall, page);
    await installAndPlayOffline(tall, context, page);
    const other = await secondTab(tall, context, page);
    await other.close();
    await context.close();
    await (await playOnPhone(small)).context.close();
  }
  if (runs('build')) await newBuildReplacesOld(tall);
  if (runs('dates')) await datesPast2038(small);
} catch (e) {
  check(false, `the test ran to its end (${e.stack || e.message})`);
} finally {
  await browser.close();
}
process.exit(failures.length === 0 ? 0 : 1);
