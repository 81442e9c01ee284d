// The web version on the games server: a player of another build is on the board first; the page,
// a new player, signs in without a word, plays until it has reported a win through the browser's
// requests, and its leaderboard screen opens over the game with both players on the server's board.
//   node tests/web/games.mjs PAGE-URL GAMES-SERVER OUTDIR
import { chromium } from 'playwright-core';
import { mkdir, writeFile } from 'node:fs/promises';
import { pictureReader, count } from './pixels.mjs';

const [pageUrl, server, outDir] = process.argv.slice(2);
await mkdir(outDir, { recursive: true });

const SPIN = [540, 975];
const LEADERBOARD = [200, 975];
const CONSENT = [100, 652];
const ALLOW = [100, 577];
// The middle of the screen, where a screen of the games service lies over the game.
const MIDDLE = [100, 450, 440, 200];

const failures = [];
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures.push(what);
}

async function call(method, path, body, token) {
  const headers = { 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  const answer = await fetch(server + path, { method, headers, body: body && JSON.stringify(body) });
  return { status: answer.status, json: await answer.json() };
}

// The other build's player, already on the board.
const other = await call('POST', '/v1/players', { name: 'Desktop Player' });
await call('POST', `/v1/players/${other.json.player}/scores`, { total: 50, spins: 10 }, other.json.token);

const browser = await chromium.launch({
  executablePath: process.env.ZARNAVO_CHROMIUM || '/usr/bin/chromium',
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});
const pictures = await pictureReader(browser);
const context = await browser.newContext({ viewport: { width: 640, height: 1136 } });
await context.route((address) => !['127.0.0.1', 'localhost'].includes(address.hostname), (route) => route.abort());
const page = await context.newPage();
const errors = [];
page.on('pageerror', (e) => errors.push(e.message));
const shoot = () => page.screenshot();
const blue = async (shot, [x, y]) => {
  const [r, g, b] = await pictures.read(shot, [x, y, 1, 1]);
  return b > 200 && r < 60 && g > 90 && g < 140;
};
const board = async () => (await call('GET', '/v1/leaderboard?top=10')).json;

try {
  await page.goto(pageUrl);
  await page.waitForFunction(() => window.zarnavoFirstFrame !== undefined, null, { timeout: 60000 });
  // The first start's consent form and notification prompt, then spins until the board has the page's player.
  let ranked = 0;
  for (let i = 0; i < 60 && ranked < 2; i++) {
    await page.waitForTimeout(700);
    const shot = await shoot();
    if (await blue(shot, CONSENT) && await blue(shot, [100, 836])) {
      await page.mouse.click(...CONSENT);
    } else if (await blue(shot, ALLOW) && await blue(shot, [100, 669])) {
      await page.mouse.click(...ALLOW);
    } else {
      await page.mouse.click(...SPIN);
      await page.waitForTimeout(4000);
    }
    ranked = (await board()).players;
  }
  const seen = await board();
  check(seen.players === 2, `the page's player is ranked beside the other build's (${JSON.stringify(seen)})`);
  check(seen.top.some((e) => e.name === 'Desktop Player') && seen.top.some((e) => /^Player \d{4}$/.test(e.name)),
    'the board holds the other build\'s player and the page\'s new one');

  const before = await pictures.read(await shoot(), MIDDLE);
  await page.mouse.click(...LEADERBOARD);
  let opened = false;
  let shot;
  for (let i = 0; i < 20 && !opened; i++) {
    await page.waitForTimeout(300);
    shot = await shoot();
    // The service's screen: a white panel over the middle of the game.
    const white = count(await pictures.read(shot, MIDDLE), (r, g, b) => r > 245 && g > 245 && b > 245);
    opened = white > 0.5 * MIDDLE[2] * MIDDLE[3] && count(before, (r, g, b) => r > 245 && g > 245 && b > 245) < white;
  }
  await writeFile(`${outDir}/games-leaderboard.png`, shot);
  check(opened, 'the leaderboard button opens the server\'s leaderboard screen over the game');
  check(errors.length === 0, `the page reported no errors (${errors.join('; ')})`);
} finally {
  await browser.close();
}
if (failures.length > 0) {
  console.log(`${failures.length} check(s) failed`);
  process.exit(1);
}
