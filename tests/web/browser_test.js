'use strict';
// The pages in a real browser: a guest sends, the operator sees the text,
// edits and approves it, and the text reaches the (fake) plug-in pipe; a
// guest's HTML shows as text and runs nothing; a screenshot of the
// operator page is written for a person to look at.
//
//   node browser_test.js --server EXE --chromium PATH --modules DIR --out DIR
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
const puppeteer = require(path.join(args.modules, 'puppeteer-core'));

const kLimitMs = 90000;
const deadline = setTimeout(() => fail('the browser test took longer than ' + kLimitMs / 1000 + ' s'), kLimitMs);
let server = null;
let browser = null;

function fail(why) {
  console.error('web_browser: FAILED: ' + why);
  if (server) server.kill('SIGKILL');
  if (browser) browser.process()?.kill('SIGKILL');
  process.exit(1);
}
function check(cond, what) {
  if (!cond) throw new Error(what);
  console.log('ok: ' + what);
}

async function startServer(out) {
  const token = crypto.randomBytes(16).toString('hex');
  const events = path.join(out, 'events.jsonl');
  fs.rmSync(events, { force: true });
  const journal = path.join(out, 'browser.journal');
  fs.rmSync(journal, { force: true });
  server = spawn(args.server, ['--port', '0', '--token', token, '--journal', journal, '--events', events],
                 { stdio: ['pipe', 'pipe', 'inherit'] });
  server.on('exit', (code) => { if (code !== 0 && code !== null) console.error('server exited with ' + code); });
  const operatorUrl = await new Promise((resolve, reject) => {
    let text = '';
    server.stdout.on('data', (d) => {
      text += d;
      const m = /operator page: (\S+)/.exec(text);
      if (m) resolve(m[1]);
    });
    server.on('exit', () => reject(new Error('the server ended before it listened:\n' + text)));
  });
  return { token, events, operatorUrl, base: operatorUrl.replace(/\/operator#.*$/, '') };
}

// waitForFunction with a name, so a time-out says what did not happen.
async function until(page, what, fn, ...fnArgs) {
  try {
    await page.waitForFunction(fn, {}, ...fnArgs);
  } catch (e) {
    throw new Error('waiting for ' + what + ': ' + e.message);
  }
}

function readEvents(file) {
  if (!fs.existsSync(file)) return [];
  return fs.readFileSync(file, 'utf8').split('\n').filter((l) => l).map((l) => JSON.parse(l));
}

async function waitForEvent(file, pred, what) {
  for (let i = 0; i < 100; ++i) {
    if (readEvents(file).some(pred)) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('the plug-in pipe never got ' + what + '; it got ' + JSON.stringify(readEvents(file)));
}

// Background tabs get no animation frames, on which puppeteer polls by
// default: each page comes to the front before it is used.
async function guestSends(page, base, text, expect) {
  await page.bringToFront();
  await page.goto(base + '/', { waitUntil: 'domcontentloaded' });
  await page.type('#guest-text', text);
  await page.click('#guest-send');
  await until(page, 'the guest page to say "' + expect + '"',
              (e) => document.getElementById('guest-status').textContent.includes(e), expect);
}

async function main() {
  fs.mkdirSync(args.out, { recursive: true });
  const s = await startServer(args.out);
  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  browser = await puppeteer.launch({
    executablePath: args.chromium,
    headless: true,
    // Chromium's sandbox refuses to start as root; nothing else turns it off.
    args: [...(root ? ['--no-sandbox'] : []), '--disable-gpu', '--window-size=1280,1000'],
    defaultViewport: { width: 1280, height: 1000 },
  });

  const guest = await browser.newPage();
  guest.setDefaultTimeout(15000);
  const html = '<img src=x onerror="window.__pwned=1"><script>window.__pwned=2</script><b>bold?</b>';
  await guestSends(guest, s.base, html, 'waits for the operator');
  await guestSends(guest, s.base, 'Happy birthday Léna! from table 7', 'waits for the operator');
  check(await guest.evaluate(() => window.__pwned === undefined), 'the guest page ran nothing of the text');

  const op = await browser.newPage();
  op.setDefaultTimeout(15000);
  const errors = [];
  op.on('pageerror', (e) => errors.push(e.message));
  // An alert would block the page (and this test) for ever.
  op.on('dialog', (d) => { errors.push('dialog: ' + d.message()); console.error('dialog: ' + d.message()); d.dismiss(); });
  await op.goto(s.operatorUrl, { waitUntil: 'domcontentloaded' });
  await until(op, 'two messages in the queue', () => document.querySelectorAll('#queue li').length === 2);
  check(await op.evaluate(() => location.hash === ''), 'the token left the address bar');
  const texts = await op.$$eval('#queue .msg-text', (els) => els.map((e) => e.textContent));
  check(texts[0] === 'Happy birthday Léna! from table 7', 'the operator sees the newest message first');
  check(texts[1] === html, 'the guest\'s HTML shows as text');
  check(await op.evaluate(() => document.querySelectorAll('#queue img, #queue script, #queue b').length === 0),
        'no element was made from the guest\'s HTML');

  // Edit the birthday message, then save and approve it.
  const first = '#queue li:first-child';
  await op.click(first + ' button:nth-of-type(2)');  // Edit
  await op.waitForSelector(first + ' textarea.msg-edit');
  await op.$eval(first + ' textarea.msg-edit', (t) => { t.value = ''; });
  await op.type(first + ' textarea.msg-edit', 'Happy birthday, Léna! (table 7)');
  const [saveApprove] = await op.$$(first + ' button.primary');
  await saveApprove.click();
  await waitForEvent(s.events, (e) => e.kind === 'text' && e.text === 'Happy birthday, Léna! (table 7)',
                     'the edited, approved text');
  await until(op, 'the approved message to show as shown',
              () => document.querySelector('#queue li:first-child .badge').textContent === 'shown');
  console.log('ok: the edited text reached the plug-in pipe and shows as shown');

  // The operator's own text, a word list, a held guest text, the windows.
  await op.type('#compose-text', 'Welcome to the Belumira night!');
  await op.click('#compose-send');
  await waitForEvent(s.events, (e) => e.kind === 'text' && e.text === 'Welcome to the Belumira night!',
                     'the operator\'s own text');
  // Every guest here comes from 127.0.0.1: the rate limit would stop the
  // fourth text, so the operator lifts it. Typed as a person types: the
  // page leaves the fields alone while one has the focus.
  await op.click('#set-words');
  await op.type('#set-words', 'spam');
  await op.click('#set-rate-count', { clickCount: 3 });
  await op.type('#set-rate-count', '0');
  await op.click('#settings-form button[type=submit]');
  await until(op, 'the rules to be saved', () => document.getElementById('settings-status').textContent === 'Saved');
  await guestSends(guest, s.base, 'Cheap SPAM offers at the bar', 'waits for the operator');
  await guestSends(guest, s.base, 'Can you play the next song louder?', 'waits for the operator');
  await op.bringToFront();
  await until(op, 'five messages in the queue', () => document.querySelectorAll('#queue li').length === 5);
  check(await op.$eval('#queue li:nth-child(2) .flag', (e) => e.textContent) === 'word: spam',
        'a listed word holds the text, flagged');
  // A picture by the file chooser: previewed, then sent whole.
  const picture = path.join(__dirname, '..', 'layers', 'pictures', 'quadrants.bmp');
  await (await op.$('#picture-file')).uploadFile(picture);
  await until(op, 'the picture preview', () => document.getElementById('picture-preview').naturalWidth > 0);
  await op.click('#picture-send');
  await waitForEvent(s.events, (e) => e.kind === 'picture' && e.bytes === fs.statSync(picture).size, 'the picture');
  console.log('ok: the picture reached the plug-in pipe whole');
  await op.click('#windows-refresh');
  await until(op, 'two window thumbnails',
              () => [...document.querySelectorAll('#windows img')].filter((i) => i.complete && i.naturalWidth > 0).length === 2);
  const titles = await op.$$eval('#windows .title', (els) => els.map((e) => e.textContent));
  check(titles[1] === 'Camera <b>2</b>', 'window titles show as text');
  await until(op, 'the state line to say connected',
              () => document.getElementById('state-line').textContent.startsWith('Connected'));
  await until(op, 'the QR code', () => document.getElementById('guest-qr').naturalWidth > 0);

  check(await op.evaluate(() => window.__pwned === undefined), 'the operator page ran nothing of the texts');
  check(errors.length === 0, 'the operator page had no script errors' + (errors.length ? ': ' + errors.join('; ') : ''));
  const shot = path.join(args.out, 'operator-page.png');
  await op.screenshot({ path: shot, fullPage: true });
  console.log('screenshot: ' + shot);

  const texts2 = readEvents(s.events).filter((e) => e.kind === 'text').map((e) => e.text);
  check(texts2.length === 2 && !texts2.some((t) => t.includes('<')), 'exactly the two approved texts reached the pipe');

  await browser.close();
  browser = null;
  server.stdin.end();
  const code = await new Promise((r) => server.on('exit', r));
  server = null;
  check(code === 0, 'the server ended cleanly');
  clearTimeout(deadline);
}

main().catch((e) => fail(e.stack || e.message));
