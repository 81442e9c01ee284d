// Plays the web version in Debian's Chromium as a new player would: the page loads, the first
// start's screens are answered, the machine screen shows its reels and lit counters, a tap on SPIN
// plays a spin that is paid, and a reload keeps the credits.
//   node tests/web/play.mjs URL OUTDIR
import { chromium } from 'playwright-core';
import { mkdir, writeFile } from 'node:fs/promises';
import { pictureReader, count, colours, changed } from './pixels.mjs';

const [url, outDir] = process.argv.slice(2);
await mkdir(outDir, { recursive: true });

// Places on the 640 x 1136 screen (top left is 0, 0).
const REELS = [30, 540, 580, 275];
const CREDITS = [45, 862, 250, 55];
const COUNTERS = [45, 862, 420, 55];
const WINNINGS_DIGIT = [430, 862, 30, 50];
const CREDITS_DIGITS = [200, 862, 90, 50];
const SPIN = [540, 975];
const DOWNLOAD = [320, 880];
const CLOSE_PROMOTION = [580, 98];
const CONSENT = [100, 652];
const ALLOW = [100, 577];

const failures = [];
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures.push(what);
}

const browser = await chromium.launch({
  executablePath: process.env.ZARNAVO_CHROMIUM || '/usr/bin/chromium',
  // Chromium's sandbox needs a user namespace, which a root test run does not have.
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});
const pictures = await pictureReader(browser);
const context = await browser.newContext({ viewport: { width: 640, height: 1136 } });
// Nothing leaves the machine: the store page a link opens is not loaded.
const blocked = [];
await context.route((address) => !['127.0.0.1', 'localhost'].includes(address.hostname), (route) => {
  blocked.push(route.request().url());
  return route.abort();
});
// The deployment names the promotion server at 127.0.0.1:8765; the test's own answers in its place,
// on the port run.sh gave it (ZARNAVO_PROMO_SERVER is its origin).
const promotionServer = process.env.ZARNAVO_PROMO_SERVER || '';
const DEPLOYED_PROMOTION = 'http://127.0.0.1:8765';
if (promotionServer) {
  await context.route((address) => address.origin === DEPLOYED_PROMOTION, async (route) => {
    const address = route.request().url().replace(DEPLOYED_PROMOTION, promotionServer);
    return route.fulfill({ response: await route.fetch({ url: address }) });
  });
}
// Counts the page's requests for the browser's notification permission.
await context.addInitScript(() => {
  window.zarnavoPermissionAsks = 0;
  if (typeof Notification === 'undefined') return;
  const ask = Notification.requestPermission.bind(Notification);
  Notification.requestPermission = (...args) => {
    window.zarnavoPermissionAsks++;
    return ask(...args);
  };
});
const page = await context.newPage();
const errors = [];
page.on('pageerror', (e) => errors.push(e.message));
// The browser's own complaints about what it could not load (the icon it asks for, a promotion
// server that is not running) are not the game's errors.
page.on('console', (m) => {
  if (m.type() === 'error' && !/^Failed to load resource/.test(m.text())) errors.push(m.text());
});

const lit = (r, g, b) => r > 180 && g < 90 && b < 90;
const blue = async (shot, [x, y]) => {
  const [r, g, b] = await pictures.read(shot, [x, y, 1, 1]);
  return b > 200 && r < 60 && g > 90 && g < 140;
};
const shoot = () => page.screenshot();
const white = async (shot, [x, y]) => (await pictures.read(shot, [x, y, 1, 1])).slice(0, 3).every((c) => c > 245);
// The maker's promotion: its white frame left and right of the reels.
const isPromotion = async (shot) => (await white(shot, [55, 500])) && (await white(shot, [585, 500]));
// The sandbox network's test banner at the bottom: once it is there the view is spaced for it.
const hasBanner = async (shot) => {
  const [r, g, b] = await pictures.read(shot, [620, 1060, 1, 1]);
  return r > 200 && g > 200 && b > 200;
};

async function firstFrame() {
  await page.waitForFunction(() => window.zarnavoFirstFrame !== undefined, null, { timeout: 60000 });
  return page.evaluate(() => window.zarnavoFirstFrame);
}

// The machine screen with nothing over it: symbols in the reel windows, digits lit in the counters.
async function machineScreen(shot) {
  const reels = await pictures.read(shot, REELS);
  const credits = await pictures.read(shot, CREDITS_DIGITS);
  const winnings = await pictures.read(shot, WINNINGS_DIGIT);
  return { reelColours: colours(reels), creditsLit: count(credits, lit), winningsLit: count(winnings, lit) };
}
const isMachineScreen = (s) => s.reelColours > 200 && s.creditsLit > 500 && s.winningsLit > 100;

// Answers what the first start shows over the game (the consent form, the notification prompt)
// until the machine screen is free; the screen seen last.
async function answerFirstScreens(answered) {
  const until = Date.now() + 20000;
  let shot;
  while (Date.now() < until) {
    await page.waitForTimeout(700);
    shot = await shoot();
    if (await blue(shot, CONSENT) && await blue(shot, [100, 836])) {
      await page.mouse.click(...CONSENT);
      answered.push('consent');
    } else if (await blue(shot, ALLOW) && await blue(shot, [100, 669])) {
      await page.mouse.click(...ALLOW);
      answered.push('notifications');
    } else if (isMachineScreen(await machineScreen(shot))) {
      return shot;
    }
  }
  return shot;
}

// Waits until the counters stop changing (the spin and its pay-out are over).
async function settled() {
  let last = await pictures.read(await shoot(), COUNTERS);
  for (let i = 0; i < 30; i++) {
    await page.waitForTimeout(500);
    const shot = await shoot();
    const now = await pictures.read(shot, COUNTERS);
    if (i >= 6 && changed(last, now, 8) === 0) return shot;
    last = now;
  }
  return shoot();
}

try {
  const started = Date.now();
  await page.goto(url);
  const first = await firstFrame();
  console.log(`first frame ${Math.round(first)} ms after the page was asked for (${Date.now() - started} ms here)`);

  const answered = [];
  const start = await answerFirstScreens(answered);
  await writeFile(`${outDir}/first-screen.png`, start);
  const screen = await machineScreen(start);
  check(answered.includes('consent'), `the first start asked for consent (answered: ${answered.join(', ') || 'nothing'})`);
  check(isMachineScreen(screen), `the machine screen shows reels and lit digits (${JSON.stringify(screen)})`);
  if (answered.includes('notifications')) {
    check(await page.evaluate(() => window.zarnavoPermissionAsks) === 1,
      'allowing the notifications asks the browser for its permission, once');
  }

  const before = await pictures.read(start, COUNTERS);
  await page.mouse.click(...SPIN);
  await page.waitForTimeout(400);
  const spinning = await shoot();
  await writeFile(`${outDir}/spinning.png`, spinning);
  check(changed(await pictures.read(start, REELS), await pictures.read(spinning, REELS)) > 0.05, 'the reels move after SPIN');
  const after = await settled();
  await writeFile(`${outDir}/after-spin.png`, after);
  const counters = await pictures.read(after, COUNTERS);
  check(changed(before, counters) > 0.01, 'the spin was paid: the counters changed');
  check(isMachineScreen(await machineScreen(after)), 'the machine screen is back after the spin');

  const credits = await pictures.read(after, CREDITS);
  await page.reload();
  await firstFrame();
  // The second start shows the maker's promotion, fetched from the promotion server when it runs.
  let shot;
  let promotion = false;
  for (let i = 0; i < 20 && !promotion; i++) {
    await page.waitForTimeout(500);
    shot = await shoot();
    promotion = await isPromotion(shot);
  }
  if (promotionServer) {
    check(promotion, 'the second start shows the promotion the server gave, fetched by the browser');
  }
  if (promotion) {
    await writeFile(`${outDir}/promotion.png`, shot);
    const tab = context.waitForEvent('page', { timeout: 5000 }).catch(() => null);
    await page.mouse.click(...DOWNLOAD);
    const opened = await tab;
    if (opened) await opened.waitForLoadState().catch(() => {});
    const store = blocked.find((address) => address.startsWith('https://play.google.com/store/apps/'));
    check(opened !== null && store !== undefined, `DOWNLOAD opens the store page in a new tab (${store || 'none'})`);
    if (opened) await opened.close();
    if (await isPromotion(await shoot())) await page.mouse.click(...CLOSE_PROMOTION);
  }
  const again = [];
  let reloaded = await answerFirstScreens(again);
  for (let i = 0; i < 20 && !(await hasBanner(reloaded)); i++) {
    await page.waitForTimeout(500);
    reloaded = await shoot();
  }
  await writeFile(`${outDir}/after-reload.png`, reloaded);
  check(again.length === 0, `a reload asks nothing again (asked: ${again.join(', ') || 'nothing'})`);
  check(changed(credits, await pictures.read(reloaded, CREDITS), 8) < 0.002, 'a reload keeps the credits');
  check(errors.length === 0, `no errors on the page${errors.length ? ': ' + errors.join(' | ') : ''}`);

  // A browser that keeps no database for the page: the game plays and says it keeps nothing.
  const bare = await browser.newContext({ viewport: { width: 640, height: 1136 } });
  await bare.addInitScript(() => Object.defineProperty(window, 'indexedDB', { get: () => undefined }));
  const plain = await bare.newPage();
  const said = [];
  plain.on('console', (m) => said.push(m.text()));
  await plain.goto(url);
  await plain.waitForFunction(() => window.zarnavoFirstFrame !== undefined, null, { timeout: 60000 });
  await plain.waitForTimeout(2000);
  await plain.mouse.click(...CONSENT);
  await plain.waitForTimeout(1500);
  await plain.mouse.click(...ALLOW);
  await plain.waitForTimeout(2000);
  const bareShot = await plain.screenshot();
  await writeFile(`${outDir}/no-storage.png`, bareShot);
  check(isMachineScreen(await machineScreen(bareShot)), 'without a database the game still plays');
  check(said.some((line) => /progress will not be kept/.test(line)), 'without a database the game says it keeps nothing');
  await bare.close();
} catch (e) {
  check(false, `the test ran to its end (${e.message})`);
} finally {
  await browser.close();
}
process.exit(failures.length === 0 ? 0 : 1);
