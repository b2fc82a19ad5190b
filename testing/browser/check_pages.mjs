// Opens Astrarch's web pages in a real browser (headless Chromium, driven
// by Playwright) and checks them against what the door shows for the same
// data directory, as the test that runs it (door/web_pages_browser_test.cc)
// wrote it down in a JSON file:
//   node check_pages.mjs <expected.json>
// expected.json: { pages: directory of the pages, shots: directory for the
// screenshots, chromium: the browser's path, game: n, worlds: [{number,
// row, column, owner, production, ships, attacked}], standings: [{empire,
// name, planets, ships, status}] in the standings' order, names: the
// hostile names, each to be shown as text }.
// It prints one line per failure and "N passed, N failed" at the end, and
// exits 1 when anything failed (2 when the browser could not be started).
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const expected = JSON.parse(readFileSync(process.argv[2], 'utf8'));

// The empires' colours on the pages: empire e has the turn log's colour of
// its letter (1 light cyan, 2 light green, 3 light red, 4 light magenta,
// 5 light blue, 6 cyan, 7 green, 8 red, 9 magenta, 10 blue), the Null
// empire yellow, each in the pages' shade of it.
const EMPIRE_COLOURS = {
  0: '#ffea5c', 1: '#70f0f0', 2: '#6cf27a', 3: '#ff7a73', 4: '#ff80f2', 5: '#8aa2ff',
  6: '#23b1b8', 7: '#2fae4e', 8: '#d9443f', 9: '#b14fc5', 10: '#4f6cff',
};
const WIDTHS = [375, 1280];

let passed = 0;
let failed = 0;
function check(ok, what) {
  if (ok) {
    passed++;
  } else {
    failed++;
    console.log('FAIL: ' + what);
  }
}

function rgb(hex) {
  const n = parseInt(hex.slice(1), 16);
  return `rgb(${n >> 16}, ${(n >> 8) & 255}, ${n & 255})`;
}

// Everything a page did that it must not: console errors, script errors,
// dialogs (an injected alert), requests for anything outside the pages'
// directory.
function watch(page, problems) {
  const root = pathToFileURL(expected.pages).href.replace(/\/?$/, '/');
  page.on('console', (m) => { if (m.type() === 'error') problems.push('console error: ' + m.text()); });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('dialog', async (d) => { problems.push('a dialog opened: ' + d.message()); await d.dismiss(); });
  page.on('request', (r) => { if (!r.url().startsWith(root)) problems.push('request outside the directory: ' + r.url()); });
  page.on('requestfailed', (r) => problems.push('request failed: ' + r.url()));
}

// The elements a page may hold: the writer's own, nothing a name could add.
const ELEMENTS = new Set(['html', 'head', 'meta', 'title', 'link', 'body', 'div', 'header', 'p', 'a', 'h1', 'h2',
  'h3', 'main', 'section', 'figure', 'svg', 'desc', 'rect', 'g', 'line', 'text', 'circle', 'figcaption', 'ul', 'li',
  'span', 'details', 'summary', 'table', 'caption', 'thead', 'tbody', 'tr', 'th', 'td', 'b', 'footer', 'abbr']);

async function checkHostility(page, name) {
  const tags = await page.evaluate(() => [...document.querySelectorAll('*')].map((e) => e.localName));
  const strangers = [...new Set(tags.filter((t) => !ELEMENTS.has(t)))];
  check(strangers.length === 0, `${name}: elements no page writes: ${strangers.join(', ')}`);
  const handlers = await page.evaluate(() => [...document.querySelectorAll('*')]
    .flatMap((e) => [...e.attributes].map((a) => a.name)).filter((a) => a.startsWith('on')));
  check(handlers.length === 0, `${name}: event handler attributes: ${handlers.join(', ')}`);
  check(await page.evaluate(() => window.__pwned === undefined), `${name}: an injected script ran`);
}

async function checkGamePage(page) {
  const name = `game ${expected.game}`;
  await checkHostility(page, name);
  // Every world at its cell, under its column's number and beside its
  // row's, in its owner's colour, with the figures the door shows an
  // observer.
  const drawn = await page.evaluate(() => {
    const centre = (e) => { const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2, r.width]; };
    const rulers = { column: {}, row: {} };
    for (const t of document.querySelectorAll('svg text.ruler')) {
      if (t.dataset.column) rulers.column[t.dataset.column] = centre(t)[0];
      if (t.dataset.row) rulers.row[t.dataset.row] = centre(t)[1];
    }
    return {
      rulers,
      title: document.querySelector('svg.galaxy > title')?.textContent ?? '',
      worlds: [...document.querySelectorAll('svg g.world')].map((g) => {
        const c = g.querySelector('circle.planet');
        const [x, y, w] = centre(c);
        return { number: +g.dataset.world, row: +g.dataset.row, column: +g.dataset.column, owner: +g.dataset.owner,
          ships: g.dataset.ships === undefined ? null : +g.dataset.ships, attacked: g.dataset.attacked === 'true',
          label: g.querySelector('text.number')?.textContent, fill: getComputedStyle(c).fill, x, y, w,
          ring: g.querySelector('circle.attacked') !== null };
      }),
      list: [...document.querySelectorAll('details.worlds-list tbody tr')].map((r) => [...r.children].map((c) => c.textContent)),
    };
  });
  check(drawn.title.includes(`game ${expected.game}`), `${name}: the map's title: "${drawn.title}"`);
  check(drawn.worlds.length === expected.worlds.length, `${name}: ${drawn.worlds.length} worlds drawn, ${expected.worlds.length} expected`);
  const owners = Object.fromEntries(expected.standings.map((s) => [s.empire, s.name]));
  owners[0] = 'Null';
  for (const want of expected.worlds) {
    const got = drawn.worlds.find((w) => w.number === want.number);
    if (!got) { check(false, `${name}: world ${want.number} is not drawn`); continue; }
    const where = `${name}: world ${want.number}`;
    check(got.row === want.row && got.column === want.column, `${where} at row ${got.row}, column ${got.column}`);
    check(Math.abs(got.x - drawn.rulers.column[want.column]) < 1.5, `${where} is not under column ${want.column}'s number`);
    check(Math.abs(got.y - drawn.rulers.row[want.row]) < 1.5, `${where} is not beside row ${want.row}'s number`);
    check(got.owner === want.owner, `${where} held by ${got.owner}, the door says ${want.owner}`);
    check(got.fill === rgb(EMPIRE_COLOURS[want.owner]), `${where} drawn in ${got.fill}, empire ${want.owner}'s colour is ${rgb(EMPIRE_COLOURS[want.owner])}`);
    check(got.label === String(want.number), `${where} labelled "${got.label}"`);
    check(got.ships === want.ships, `${where} shows ${got.ships} ships, the door shows an observer ${want.ships}`);
    check(got.attacked === want.attacked && got.ring === want.attacked, `${where}: attacked last night ${got.attacked}, the bulletin says ${want.attacked}`);
    check(got.w > 0, `${where} has no size`);
    const row = drawn.list.find((r) => r[0] === String(want.number));
    check(row !== undefined && row[3] === owners[want.owner], `${where}: the list names its owner "${row?.[3]}", not "${owners[want.owner]}"`);
  }
  // The standings as the door's player listing and the standings bulletin give them.
  const rows = await page.evaluate(() => [...document.querySelectorAll('table.standings tbody tr')]
    .map((r) => [...r.children].map((c) => c.textContent)));
  check(rows.length === expected.standings.length, `${name}: ${rows.length} standings rows, ${expected.standings.length} expected`);
  expected.standings.forEach((want, i) => {
    const got = rows[i] ?? [];
    const line = JSON.stringify(got);
    check(got[0] === String(want.empire), `${name}: standings row ${i + 1} is empire ${got[0]}, not ${want.empire}`);
    check(got[1] === want.name, `${name}: standings row ${i + 1} names ${line}, the door "${want.name}"`);
    check(got[2] === String(want.planets), `${name}: standings row ${i + 1} planets ${line}, the door ${want.planets}`);
    check(got[3] === String(want.ships), `${name}: standings row ${i + 1} ships ${line}, the bulletin ${want.ships}`);
    check(got[4] === want.status, `${name}: standings row ${i + 1} status ${line}, the bulletin ${want.status}`);
  });
  // Each hostile name is there as text, whole.
  const text = await page.evaluate(() => document.body.textContent);
  for (const n of expected.names) check(text.includes(n), `${name}: the name ${JSON.stringify(n)} is not shown as text`);
  const battles = await page.evaluate(() => document.querySelectorAll('section.night li').length);
  check(battles > 0, `${name}: last night tells nothing`);
}

async function checkIndex(page) {
  await checkHostility(page, 'the index');
  const link = await page.evaluate((n) => document.querySelector(`tr[data-game="${n}"] a`)?.getAttribute('href'), expected.game);
  check(link === `astrarch-game${expected.game}.html`, `the index links game ${expected.game} as ${link}`);
  const leading = await page.evaluate((n) => document.querySelector(`tr[data-game="${n}"] td.name`)?.textContent, expected.game);
  check(leading === expected.standings[0].name, `the index's leader "${leading}", the standings' "${expected.standings[0].name}"`);
}

const pages = [
  { file: `astrarch-game${expected.game}.html`, shot: `game${expected.game}`, check: checkGamePage },
  { file: 'astrarch.html', shot: 'index', check: checkIndex },
];

let browser;
try {
  browser = await chromium.launch({
    executablePath: expected.chromium,
    // The browser's own sandbox stays on but for root, under whom Chromium
    // will not start with it.
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--disable-quic'],
  });
} catch (e) {
  console.log('The browser could not be started: ' + e.message);
  process.exit(2);
}
try {
  for (const width of WIDTHS) {
    const context = await browser.newContext({ viewport: { width, height: 900 }, javaScriptEnabled: true });
    for (const p of pages) {
      const page = await context.newPage();
      const problems = [];
      watch(page, problems);
      await page.addInitScript(() => { window.alert = () => { window.__pwned = true; }; });
      await page.goto(pathToFileURL(join(expected.pages, p.file)).href, { waitUntil: 'load' });
      if (width === WIDTHS[0]) await p.check(page);
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
      check(overflow <= 0, `${p.file} at ${width} px scrolls sideways by ${overflow} px`);
      await page.screenshot({ path: join(expected.shots, `${p.shot}-${width}.png`), fullPage: true });
      check(problems.length === 0, `${p.file} at ${width} px: ${problems.join('; ')}`);
      await page.close();
    }
    await context.close();
  }
} finally {
  await browser.close();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
