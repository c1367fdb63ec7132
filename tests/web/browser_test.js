'use strict';
// The pages in a real browser, as operators and guests use them: a guest
// sends, the operator edits and approves, the text reaches the (fake)
// plug-in pipe; a guest's HTML shows as text and runs nothing; a double
// click never undoes what the first click did; destructive actions can be
// undone; a text is "on its way" until the pipe took it; signed out shows
// the token form only; unsaved rules survive updates; two desks on one
// message lose nothing; a file that is no picture is not sent; a waiting
// message moves up and down, by button and key; axe-core
// finds nothing critical or serious on either page at phone, tablet and
// laptop sizes. A screenshot of each state is written for a person to look
// at.
//
//   node browser_test.js --server EXE --chromium PATH --modules DIR --out DIR
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
const puppeteer = require(path.join(args.modules, 'puppeteer-core'));
const axeSource = fs.readFileSync(path.join(args.modules, 'axe-core', 'axe.min.js'), 'utf8');

const kLimitMs = 120000;
const deadline = setTimeout(() => fail('the browser test took longer than ' + kLimitMs / 1000 + ' s'), kLimitMs);
const kSizes = [[390, 844], [768, 1024], [1366, 768]];
let server = null;
let browser = null;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let failing = false;
async function fail(why) {
  if (failing) return;
  failing = true;
  console.error('web_browser: FAILED: ' + why);
  // What the pages showed when it failed.
  if (browser) {
    const pages = await Promise.race([browser.pages(), sleep(2000).then(() => [])]).catch(() => []);
    for (let i = 0; i < pages.length; ++i) {
      const file = path.join(args.out, 'failed-' + i + '.png');
      await Promise.race([pages[i].screenshot({ path: file, fullPage: true }), sleep(2000)]).catch(() => {});
      console.error('screenshot: ' + file);
    }
  }
  if (server) server.kill('SIGKILL');
  if (browser) browser.process()?.kill('SIGKILL');
  process.exit(1);
}
function check(cond, what) {
  if (!cond) throw new Error(what);
  console.log('ok: ' + what);
}

async function startServer(out, name = 'browser', extra = []) {
  const token = crypto.randomBytes(16).toString('hex');
  const events = path.join(out, name + '.events.jsonl');
  fs.rmSync(events, { force: true });
  const journal = path.join(out, name + '.journal');
  fs.rmSync(journal, { force: true });
  server = spawn(args.server, ['--port', '0', '--token', token, '--journal', journal, '--events', events, ...extra],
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
// Polled on a timer: a page in the background gets no animation frames.
async function until(page, what, fn, ...fnArgs) {
  try {
    await page.waitForFunction(fn, { polling: 50 }, ...fnArgs);
  } catch (e) {
    throw new Error('waiting for ' + what + ': ' + e.message);
  }
}

function readEvents(file) {
  if (!fs.existsSync(file)) return [];
  return fs.readFileSync(file, 'utf8').split('\n').filter((l) => l).map((l) => JSON.parse(l));
}

async function waitForEvent(file, pred, what) {
  for (let i = 0; i < 200; ++i) {
    if (readEvents(file).some(pred)) return;
    await sleep(50);
  }
  throw new Error('the plug-in pipe never got ' + what + '; it got ' + JSON.stringify(readEvents(file)));
}

// The API straight from here, for what the test sets up rather than checks.
async function call(s, method, p, body, auth = true) {
  const headers = { 'Content-Type': 'application/json' };
  if (auth) headers.Authorization = 'Bearer ' + s.token;
  const res = await fetch(s.base + p, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  return { status: res.status, body: await res.json().catch(() => ({})) };
}
async function guestPosts(s, text) {
  const r = await call(s, 'POST', '/api/guest/messages', { text }, false);
  if (r.status !== 202) throw new Error('guest post of "' + text + '" answered ' + r.status);
}
async function idOf(s, text) {
  const st = (await call(s, 'GET', '/api/state')).body;
  const m = st.messages.find((x) => x.text === text);
  if (!m) throw new Error('no message "' + text + '"');
  return m.id;
}

async function guestSends(page, base, text, expect) {
  await page.bringToFront();
  await page.goto(base + '/', { waitUntil: 'domcontentloaded' });
  await page.type('#guest-text', text);
  await page.click('#guest-send');
  await until(page, 'the guest page to say "' + expect + '"',
              (e) => document.getElementById('guest-status').textContent.includes(e), expect);
}

const row = (id) => '#queue li[data-id="' + id + '"]';
async function badgeOf(page, id) {
  return page.$eval(row(id) + ' .badge.state', (e) => e.textContent).catch(() => '');
}

// axe-core in the page; the pages' policy allows no script but their own,
// so each page that is checked bypasses it (setBypassCSP before loading).
async function axeFindings(page, what) {
  await page.addScriptTag({ content: axeSource });
  const r = await page.evaluate(async () => {
    const res = await window.axe.run(document, { resultTypes: ['violations'] });
    return res.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.length,
                                        where: v.nodes.slice(0, 3).map((n) => n.target.join(' ')) }));
  });
  const bad = r.filter((v) => v.impact === 'critical' || v.impact === 'serious');
  const rest = r.filter((v) => !bad.includes(v)).map((v) => v.id + '(' + v.impact + ' ' + v.nodes + ')');
  check(bad.length === 0, 'axe: no critical or serious finding on ' + what +
        (bad.length ? ': ' + JSON.stringify(bad) : '') + (rest.length ? ' (also: ' + rest.join(', ') + ')' : ''));
}

async function shot(page, name, fullPage = true) {
  const file = path.join(args.out, name + '.png');
  await page.screenshot({ path: file, fullPage });
  console.log('screenshot: ' + file);
}

async function main() {
  fs.mkdirSync(args.out, { recursive: true });
  const s = await startServer(args.out);
  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  browser = await puppeteer.launch({
    executablePath: args.chromium,
    headless: true,
    // Chromium's sandbox refuses to start as root; nothing else turns it off.
    args: [...(root ? ['--no-sandbox'] : []), '--disable-gpu', '--window-size=1366,1000'],
    defaultViewport: { width: 1366, height: 1000 },
  });
  // Every guest here comes from 127.0.0.1: the rate limit would stop them.
  check((await call(s, 'POST', '/api/settings', { rateCount: 0 })).status === 200, 'the rate limit is lifted');

  const guest = await browser.newPage();
  guest.setDefaultTimeout(15000);
  const html = '<img src=x onerror="window.__pwned=1"><script>window.__pwned=2</script><b>bold?</b>';
  await guestSends(guest, s.base, html, 'waits for the operator');
  await guestSends(guest, s.base, 'Happy birthday Léna! from table 7', 'waits for the operator');
  check(await guest.evaluate(() => window.__pwned === undefined), 'the guest page ran nothing of the text');

  // Signed out: the token form only, the pill not green, nothing to click.
  const op = await browser.newPage();
  op.setDefaultTimeout(15000);
  const errors = [];
  op.on('pageerror', (e) => errors.push(e.message));
  // An alert would block the page (and this test) for ever.
  op.on('dialog', (d) => { errors.push('dialog: ' + d.message()); console.error('dialog: ' + d.message()); d.dismiss(); });
  await op.goto(s.base + '/operator', { waitUntil: 'domcontentloaded' });
  await until(op, 'the token form', () => !document.getElementById('login').hidden);
  const signedOut = await op.evaluate(() => ({
    desk: getComputedStyle(document.getElementById('desk')).display,
    pill: getComputedStyle(document.getElementById('state-line')).backgroundColor,
    text: document.getElementById('state-line').textContent,
  }));
  check(signedOut.desk === 'none', 'signed out, the desk is not shown (display ' + signedOut.desk + ')');
  check(signedOut.text === 'Not signed in' && signedOut.pill !== 'rgb(23, 58, 38)',
        'signed out, the pill says so and is not green (' + signedOut.pill + ')');
  await shot(op, 'operator-signed-out');
  // Pasting the operator link into the open tab signs it in.
  await op.evaluate((h) => { location.hash = h; }, s.operatorUrl.replace(/^[^#]*/, ''));
  await until(op, 'two messages in the queue', () => document.querySelectorAll('#queue li').length === 2);
  check(await op.evaluate(() => location.hash === '' && getComputedStyle(document.getElementById('login')).display === 'none'),
        'the pasted link signed the tab in and left the address bar');
  const texts = await op.$$eval('#queue .msg-text', (els) => els.map((e) => e.textContent));
  check(texts[0] === 'Happy birthday Léna! from table 7', 'the operator sees the newest message first');
  check(texts[1] === html, 'the guest\'s HTML shows as text');
  check(await op.evaluate(() => document.querySelectorAll('#queue img, #queue script, #queue b').length === 0),
        'no element was made from the guest\'s HTML');

  // Live: a guest's text appears without the operator doing anything.
  await guestPosts(s, 'Live from table 2');
  await until(op, 'the live message', () => [...document.querySelectorAll('#queue .msg-text')]
    .some((e) => e.textContent === 'Live from table 2'));
  check(await op.evaluate(() => document.title.startsWith('(3) ')), 'the tab title counts the waiting messages');

  // Edit the birthday message, then save and approve it.
  const birthday = await idOf(s, 'Happy birthday Léna! from table 7');
  await op.click(row(birthday) + ' button[data-key="e"]');
  await op.waitForSelector(row(birthday) + ' textarea.msg-edit');
  check(await op.evaluate(() => document.activeElement.classList.contains('msg-edit')), 'the edit box has the focus');
  await op.$eval(row(birthday) + ' textarea.msg-edit', (t) => { t.value = ''; });
  await op.type(row(birthday) + ' textarea.msg-edit', 'Happy birthday, Léna! (table 7)');
  // A new message while the editor is open: it appears, the typing stays.
  await guestPosts(s, 'Arrived while editing');
  await until(op, 'the message that came in while editing', () => [...document.querySelectorAll('#queue .msg-text')]
    .some((e) => e.textContent === 'Arrived while editing'));
  check(await op.$eval(row(birthday) + ' textarea.msg-edit', (t) => t.value) === 'Happy birthday, Léna! (table 7)',
        'the open editor kept what was typed while a new message came in');
  await op.click(row(birthday) + ' button.primary');  // Save and approve
  await waitForEvent(s.events, (e) => e.kind === 'text' && e.text === 'Happy birthday, Léna! (table 7)',
                     'the edited, approved text');
  await until(op, 'the approved message to show as shown', (id) =>
    document.querySelector('#queue li[data-id="' + id + '"] .badge.state').textContent === 'shown', birthday);
  console.log('ok: the edited text reached the plug-in pipe and shows as shown');

  // Double clicks on Approve, 120, 250 and 400 ms apart: shown once, never removed.
  for (const gap of [120, 250, 400]) {
    const text = 'Double click ' + gap;
    await guestPosts(s, text);
    const id = await idOf(s, text);
    await until(op, 'the row of ' + text, (sel) => !!document.querySelector(sel + ' button[data-key="a"]'), row(id));
    const box = await (await op.$(row(id) + ' button[data-key="a"]')).boundingBox();
    const x = box.x + box.width / 2, y = box.y + box.height / 2;
    await op.mouse.click(x, y);
    await sleep(gap);
    await op.mouse.click(x, y);
    await waitForEvent(s.events, (e) => e.kind === 'text' && e.text === text, text);
    await until(op, text + ' to show as shown', (sel) => document.querySelector(sel + ' .badge.state').textContent === 'shown', row(id));
    await sleep(300);  // room for a wrong second request to arrive, if one was made
    const ev = readEvents(s.events);
    check(ev.filter((e) => e.kind === 'text' && e.text === text).length === 1 &&
          !ev.some((e) => e.kind === 'delete' && e.text === text) && (await badgeOf(op, id)) === 'shown',
          'a double click ' + gap + ' ms apart shows the message once and removes nothing');
    check(await op.evaluate((i) => document.activeElement?.closest('#queue li')?.dataset.id === String(i), id),
          'the focus stays on the row after the action');
  }
  await shot(op, 'operator-after-double-clicks');

  // Reject, then Undo: the message is back, waiting.
  const live = await idOf(s, 'Live from table 2');
  await op.click(row(live) + ' button[data-key="r"]');
  await until(op, 'the undo offer', () => !document.getElementById('toast').hidden &&
              !document.getElementById('toast-undo').hidden);
  check(await badgeOf(op, live) === 'rejected', 'Reject acts at once');
  await shot(op, 'operator-undo-offered');
  await op.click('#toast-undo');
  await until(op, 'the rejected message back', (sel) => document.querySelector(sel + ' .badge.state').textContent === 'waiting', row(live));
  console.log('ok: Undo brought the rejected message back');
  // Delete from the screen, then Undo: shown again.
  await op.click(row(birthday) + ' button[data-key="d"]');
  await waitForEvent(s.events, (e) => e.kind === 'delete' && e.text === 'Happy birthday, Léna! (table 7)', 'the delete');
  await until(op, 'the undo offer', () => !document.getElementById('toast-undo').hidden);
  await op.click('#toast-undo');
  await until(op, 'the deleted text back on the screen', (sel) =>
    document.querySelector(sel + ' .badge.state').textContent === 'shown', row(birthday));
  check(readEvents(s.events).filter((e) => e.kind === 'text' && e.text === 'Happy birthday, Léna! (table 7)').length === 2,
        'Undo of a delete sends the text to the screen again');

  // On its way: sent while the plug-in is not there, shown once it took it.
  server.stdin.write('absent\n');
  await op.type('#compose-text', 'Welcome to the Belumira night!');
  await op.click('#compose-send');
  const welcome = await (async () => { for (;;) { try { return await idOf(s, 'Welcome to the Belumira night!'); } catch (e) { await sleep(50); } } })();
  await until(op, 'the operator text on its way', (sel) => document.querySelector(sel + ' .badge.state')?.textContent === 'on its way', row(welcome));
  await sleep(300);  // the dispatcher tried and found no pipe
  check(await badgeOf(op, welcome) === 'on its way', 'a text the plug-in did not get is "on its way", not shown');
  await shot(op, 'operator-on-its-way');
  server.stdin.write('present\n');
  await waitForEvent(s.events, (e) => e.kind === 'text' && e.text === 'Welcome to the Belumira night!', 'the operator\'s own text');
  await until(op, 'the operator text shown', (sel) => document.querySelector(sel + ' .badge.state').textContent === 'shown', row(welcome));
  console.log('ok: the text turns "shown" once the pipe took it');
  check(await op.$$eval('#onscreen .what', (els) => els.map((e) => e.textContent).includes('Welcome to the Belumira night!')),
        'On screen now lists the text');

  // An unsaved rule survives updates, and says it is unsaved.
  await op.click('#set-rate-seconds', { clickCount: 3 });
  await op.type('#set-rate-seconds', '15');
  await op.click('#compose-text');  // focus leaves the form
  await guestPosts(s, 'A change while a rule is unsaved');
  await until(op, 'the update', () => [...document.querySelectorAll('#queue .msg-text')]
    .some((e) => e.textContent === 'A change while a rule is unsaved'));
  check(await op.evaluate(() => document.getElementById('set-rate-seconds').value === '15' &&
                                !document.querySelector('.unsaved[data-for="set-rate-seconds"]').hidden),
        'an unsaved rule is kept through an update and marked unsaved');
  await shot(op, 'operator-unsaved-rule');
  await op.click('#set-words');
  await op.type('#set-words', 'spam');
  await op.click('#settings-form button[type=submit]');
  await until(op, 'the rules to be saved', () => document.getElementById('settings-status').textContent === 'Saved');
  check(await op.evaluate(() => [...document.querySelectorAll('.unsaved')].every((u) => u.hidden)), 'saved rules lose the mark');
  await guestSends(guest, s.base, 'Cheap SPAM offers at the bar', 'waits for the operator');
  await op.bringToFront();
  const spam = await idOf(s, 'Cheap SPAM offers at the bar');
  await until(op, 'the held message', (sel) => !!document.querySelector(sel + ' .flag'), row(spam));
  check(await op.$eval(row(spam) + ' .flag', (e) => e.textContent) === 'word: spam', 'a listed word holds the text, flagged');

  // Two desks on one message: the second desk's edit is refused, told what
  // the first did, and keeps what it typed.
  const op2 = await browser.newPage();
  op2.setDefaultTimeout(15000);
  op2.on('pageerror', (e) => errors.push('desk 2: ' + e.message));
  await op2.goto(s.operatorUrl, { waitUntil: 'domcontentloaded' });
  const contested = await idOf(s, 'A change while a rule is unsaved');
  await until(op2, 'desk 2 sees the message', (sel) => !!document.querySelector(sel + ' button[data-key="e"]'), row(contested));
  await op2.click(row(contested) + ' button[data-key="e"]');
  await op2.waitForSelector(row(contested) + ' textarea.msg-edit');
  await op2.type(row(contested) + ' textarea.msg-edit', ' (desk 2 was here)');
  await op.bringToFront();
  await until(op, 'desk 1 sees the message', (sel) => !!document.querySelector(sel + ' button[data-key="a"]'), row(contested));
  await op.click(row(contested) + ' button[data-key="a"]');
  await waitForEvent(s.events, (e) => e.kind === 'text' && e.text === 'A change while a rule is unsaved', 'desk 1\'s approval');
  await op2.bringToFront();
  const desk2Text = 'A change while a rule is unsaved (desk 2 was here)';
  await until(op2, 'desk 2 to hear of desk 1', (sel) => !!document.querySelector(sel + ' .warning'), row(contested));
  const desk2 = await op2.evaluate((sel) => document.querySelector(sel).textContent, row(contested));
  check(desk2.includes('approved') && desk2.includes(desk2Text), 'desk 2 is told what desk 1 did and keeps its typed text');
  await shot(op2, 'operator-second-desk');
  check(readEvents(s.events).filter((e) => e.kind === 'text' && e.text.includes('desk 2')).length === 0,
        'desk 2\'s stale edit reached nothing');
  await op2.close();

  // A file that is not a picture: no preview, so nothing to send.
  await op.bringToFront();
  const fake = path.join(args.out, 'not-a-picture.png');
  fs.writeFileSync(fake, 'this is a text file with a picture\'s name\n');
  await (await op.$('#picture-file')).uploadFile(fake);
  await until(op, 'the refusal', () => document.getElementById('picture-status').textContent.includes('not a picture'));
  check(await op.$eval('#picture-send', (b) => b.disabled), 'Send the picture stays off for a file that is no picture');
  await shot(op, 'operator-not-a-picture');
  const picture = path.join(__dirname, '..', 'layers', 'pictures', 'quadrants.bmp');
  await (await op.$('#picture-file')).uploadFile(picture);
  await until(op, 'the picture preview', () => !document.getElementById('picture-send').disabled);
  await op.click('#picture-send');
  await waitForEvent(s.events, (e) => e.kind === 'picture' && e.bytes === fs.statSync(picture).size, 'the picture');
  console.log('ok: the picture reached the plug-in pipe whole');
  await until(op, 'the picture on screen now', () => [...document.querySelectorAll('#onscreen .what')]
    .some((e) => e.textContent.startsWith('Picture: quadrants.bmp')));
  await op.click('#picture-off');
  await waitForEvent(s.events, (e) => e.kind === 'picture' && e.bytes < 100, 'the transparent picture');
  console.log('ok: Take the picture off sends a transparent picture');
  await op.click('#windows-refresh');
  await until(op, 'two window thumbnails',
              () => [...document.querySelectorAll('#windows img')].filter((i) => i.complete && i.naturalWidth > 0).length === 2);
  const titles = await op.$$eval('#windows .title', (els) => els.map((e) => e.textContent));
  check(titles[1] === 'Camera <b>2</b>', 'window titles show as text');
  await until(op, 'the state line to say connected',
              () => document.getElementById('state-line').textContent.startsWith('Connected'));
  check(await op.evaluate(() => !document.getElementById('guest-problem').hidden &&
                                document.getElementById('guest-problem').textContent.includes('--bind 0.0.0.0') &&
                                document.getElementById('guest-qr').hidden),
        'on loopback the Guests box says phones can\'t reach it, and shows no QR code');

  check(await op.evaluate(() => window.__pwned === undefined), 'the operator page ran nothing of the texts');
  check(errors.length === 0, 'the pages had no script errors' + (errors.length ? ': ' + errors.join('; ') : ''));
  await shot(op, 'operator-page');

  const sent = readEvents(s.events).filter((e) => e.kind === 'text').map((e) => e.text);
  check(!sent.some((t) => t.includes('<')), 'the guest\'s HTML never reached the pipe');

  // Queue tools: two picked and approved at once; the filter; the counts.
  await guestPosts(s, 'Bulk one');
  await guestPosts(s, 'Bulk two');
  await op.bringToFront();
  const bulkIds = [await idOf(s, 'Bulk one'), await idOf(s, 'Bulk two')];
  for (const id of bulkIds) {
    await until(op, 'the row to pick', (sel) => !!document.querySelector(sel + ' input.pick'), row(id));
    // Picked from the page itself: the undo bar may lie over a row near the
    // bottom of the window, where a mouse click would land on it.
    await op.$eval(row(id) + ' input.pick', (e) => e.click());
  }
  check(await op.$eval('#bulk-approve', (b) => b.textContent) === 'Approve selected (2)', 'two messages are picked');
  await op.click('#bulk-approve');
  for (const t of ['Bulk one', 'Bulk two']) await waitForEvent(s.events, (e) => e.kind === 'text' && e.text === t, t);
  console.log('ok: Approve selected approves the picked messages');
  await op.select('#filter', 'open');
  check(await op.$$eval('#queue li', (els) => els.length > 0 &&
                          els.every((e) => e.classList.contains('state-waiting') || e.classList.contains('state-held'))),
        'the filter shows the waiting messages only');
  await shot(op, 'operator-filter-waiting');

  // Moving a waiting message: by its button and by Alt+arrow, the focus
  // staying on the moved row; at the top the server says why not.
  for (const t of ['Order A', 'Order B', 'Order C']) await guestPosts(s, t);
  const orderA = await idOf(s, 'Order A');
  const topThree = (want) => until(op, 'the list to begin ' + want, (w) => [...document.querySelectorAll('#queue .msg-text')]
    .slice(0, 3).map((e) => e.textContent).join(', ') === w, want);
  const focusInA = () => op.evaluate((i) => document.activeElement?.closest('#queue li')?.dataset.id === String(i), orderA);
  const altPress = async (key) => {
    await op.keyboard.down('Alt');
    await op.keyboard.press(key);
    await op.keyboard.up('Alt');
  };
  await topThree('Order C, Order B, Order A');
  await op.click(row(orderA) + ' button[data-key="move-up"]');
  await topThree('Order C, Order A, Order B');
  check(await op.evaluate(() => document.activeElement?.dataset.key === 'move-up') && await focusInA(),
        'Move up moves the message one place, the focus stays on its button');
  await altPress('ArrowUp');
  await topThree('Order A, Order C, Order B');
  check(await focusInA(), 'Alt+Up moves it again, the focus stays on the moved row');
  await shot(op, 'operator-moved');
  await altPress('ArrowUp');
  await until(op, 'the refusal at the top', () => !document.getElementById('toast').hidden &&
              document.getElementById('toast-text').textContent.includes('first of the waiting ones already'));
  await topThree('Order A, Order C, Order B');
  check(await focusInA(), 'a move past the top is refused and changes nothing');
  await altPress('ArrowDown');
  await topThree('Order C, Order A, Order B');
  check(await focusInA(), 'Alt+Down moves it down, the focus stays on it');
  await op.select('#filter', 'all');
  await op.click('#stats-refresh');
  await until(op, 'the counts', () => /^\d+ messages: /.test(document.getElementById('stats-counts').textContent) &&
              !document.getElementById('stats-hours').hidden);
  console.log('ok: the statistics count the messages per state and hour');

  // A repeating message: sent at once, paused, removed and brought back.
  await op.bringToFront();
  await op.type('#repeat-text', 'Two for one at the bar until midnight');
  await op.click('#repeat-form button[type=submit]');
  await waitForEvent(s.events, (e) => e.kind === 'text' && e.text === 'Two for one at the bar until midnight',
                     'the repeating message');
  await until(op, 'the repeating message listed', () => document.querySelector('#repeats .badge')?.textContent === 'every 10 min');
  await op.click('#repeats li button:not(.danger)');  // Pause
  await until(op, 'the repeating message paused', () => document.querySelector('#repeats .badge').textContent === 'paused');
  await op.click('#repeats li button.danger');  // Remove
  await until(op, 'the repeating message gone', () => document.querySelectorAll('#repeats li').length === 0);
  await op.click('#toast-undo');
  await until(op, 'the repeating message back', () => document.querySelectorAll('#repeats li').length === 1);
  console.log('ok: a repeating message is sent, paused, removed and brought back');

  // Guests: a name, the event's title and rules, the message's fate, a block.
  await op.bringToFront();
  await op.click('#set-nicknames');
  await op.type('#set-title', 'Belumira night at the Pier');
  await op.type('#set-rules', 'Be kind. No ads, no phone numbers.');
  await op.click('#settings-form button[type=submit]');
  await until(op, 'the event rules to be saved', () => document.getElementById('settings-status').textContent === 'Saved');
  await guest.bringToFront();
  await guest.goto(s.base + '/', { waitUntil: 'domcontentloaded' });
  await until(guest, 'the event on the guest page', () => document.getElementById('guest-title').textContent === 'Belumira night at the Pier' &&
              !document.getElementById('name-row').hidden);
  check(await guest.$eval('#guest-rules', (e) => e.textContent) === 'Be kind. No ads, no phone numbers.',
        'the guest page carries the event\'s title, rules and a name field');
  await guest.type('#guest-name', 'Mara');
  await guest.type('#guest-text', 'Play something by Robyn!');
  await guest.click('#guest-send');
  await until(guest, 'the guest\'s message listed', () => document.querySelectorAll('#guest-sent li').length === 1);
  const mara = await idOf(s, 'Mara: Play something by Robyn!');
  await op.bringToFront();
  await until(op, 'Mara\'s row', (sel) => !!document.querySelector(sel + ' button[data-key="a"]'), row(mara));
  await op.click(row(mara) + ' button[data-key="a"]');
  await waitForEvent(s.events, (e) => e.kind === 'text' && e.text === 'Mara: Play something by Robyn!', 'the named text');
  await guest.bringToFront();
  await until(guest, 'the guest page to say shown', () =>
    document.querySelector('#guest-sent li .badge').textContent === 'shown on the screen');
  console.log('ok: the guest page tells its guest the message was shown');
  await shot(guest, 'guest-after-shown', false);
  await op.bringToFront();
  await op.click(row(mara) + ' button.block');
  await until(op, 'the blocked phone listed', () => document.querySelectorAll('#blocked li').length === 1);
  await guest.bringToFront();
  await guest.type('#guest-text', 'Blocked?');
  await guest.click('#guest-send');
  await until(guest, 'the refusal', () => document.getElementById('guest-status').textContent.includes('does not take messages'));
  console.log('ok: a blocked phone cannot send');
  await op.bringToFront();
  await op.click('#toast-undo');
  await until(op, 'the block undone', () => document.querySelectorAll('#blocked li').length === 0);
  await guest.bringToFront();
  await guest.click('#guest-send');
  await until(guest, 'the guest sends again', () => document.querySelectorAll('#guest-sent li').length === 2);
  console.log('ok: Undo of a block lets the phone send again');
  // The guest page in the browser's language.
  const german = await browser.newPage();
  await german.evaluateOnNewDocument(() => Object.defineProperty(navigator, 'languages', { get: () => ['de-DE', 'de'] }));
  await german.goto(s.base + '/', { waitUntil: 'domcontentloaded' });
  await until(german, 'the German page', () => document.getElementById('guest-send').textContent === 'Senden');
  check(await german.evaluate(() => document.documentElement.lang === 'de' &&
                                   document.querySelector('label[for=guest-text]').textContent === 'Deine Nachricht'),
        'the guest page speaks the browser\'s language');
  await shot(german, 'guest-german', false);
  await german.close();

  // Accessibility, both pages, signed in and out, at three sizes.
  const a11y = await browser.newPage();
  a11y.setDefaultTimeout(15000);
  await a11y.setBypassCSP(true);
  for (const [w, h] of kSizes) {
    await a11y.setViewport({ width: w, height: h });
    await a11y.goto(s.base + '/', { waitUntil: 'load' });
    await axeFindings(a11y, 'the guest page at ' + w + 'x' + h);
    await shot(a11y, 'guest-' + w);
    await a11y.evaluate(() => sessionStorage.clear());
    await a11y.goto(s.base + '/operator', { waitUntil: 'load' });
    await until(a11y, 'the token form', () => !document.getElementById('login').hidden);
    await axeFindings(a11y, 'the signed-out operator page at ' + w + 'x' + h);
    await a11y.goto(s.operatorUrl, { waitUntil: 'load' });
    await until(a11y, 'the queue', () => document.querySelectorAll('#queue li').length > 3);
    // With an editor open and an undo offered, as in a busy moment.
    await a11y.click('#queue button[data-key="e"]');
    await a11y.waitForSelector('#queue textarea.msg-edit');
    await a11y.click('#queue li:not(.state-held) button[data-key="r"]');
    await until(a11y, 'the undo offer', () => !document.getElementById('toast-undo').hidden);
    await axeFindings(a11y, 'the operator page at ' + w + 'x' + h);
    await shot(a11y, 'operator-' + w);
    await shot(a11y, 'operator-' + w + '-screen', false);  // what the device shows first
    await a11y.click('#toast-undo');
  }
  // The picture chooser is reached from the keyboard.
  await a11y.focus('#picture-choose');
  check(await a11y.evaluate(() => document.activeElement.id === 'picture-choose' && document.activeElement.tabIndex >= 0),
        'the picture chooser is reachable by keyboard');

  await a11y.close();
  server.stdin.end();
  const code = await new Promise((r) => server.on('exit', r));
  server = null;
  check(code === 0, 'the server ended cleanly');

  // A link phones can reach: its QR code goes to the big screen and comes off.
  const lan = await startServer(args.out, 'lan', ['--guest-url', 'http://192.168.1.50:8085/']);
  const desk = await browser.newPage();
  desk.setDefaultTimeout(15000);
  await desk.goto(lan.operatorUrl, { waitUntil: 'domcontentloaded' });
  await until(desk, 'the QR code', () => document.getElementById('guest-qr').naturalWidth > 0 &&
              !document.getElementById('qr-show').disabled);
  await desk.click('#qr-show');
  await waitForEvent(lan.events, (e) => e.kind === 'picture' && e.bytes > 1000, 'the QR picture');
  await until(desk, 'the QR code on screen now', () => [...document.querySelectorAll('#onscreen .what')]
    .some((e) => e.textContent === 'Picture: QR code of http://192.168.1.50:8085/'));
  await shot(desk, 'operator-qr-on-screen');
  await desk.click('#qr-off');
  await waitForEvent(lan.events, (e) => e.kind === 'picture' && e.bytes < 100, 'the transparent picture');
  console.log('ok: the guests\' QR code went to the screen and came off');
  await browser.close();
  browser = null;
  server.stdin.end();
  check(await new Promise((r) => server.on('exit', r)) === 0, 'the second server ended cleanly');
  server = null;
  clearTimeout(deadline);
}

main().catch((e) => fail(e.stack || e.message));
