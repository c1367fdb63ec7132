'use strict';
// The operator page. Every text from outside is put in with textContent,
// never as HTML, so a guest's "<script>" is only shown.
//
// Safe under pressure: every action names the message's version, so a
// second click or a stale page is refused by the server; a row's buttons
// sit in fixed slots and no slot ever holds the opposite of what was just
// clicked there; destructive actions run at once and offer an Undo for
// 10 s instead of asking.
(function () {
  const $ = (id) => document.getElementById(id);
  const encoder = new TextEncoder();
  const kUndoMs = 10000;
  let token = '';
  let rev = 0;              // the desk's change count last seen
  let messages = [];        // the last list from the server
  const rows = new Map();   // id -> { li, key }
  const editing = new Map();  // id -> { text, version, notice }
  const dirty = new Set();  // rule fields changed and not saved
  const selected = new Set();  // ids picked for a bulk action
  let picture = null;       // the chosen File, once its preview decoded
  let guestUrl = null;
  let newestSeen = 0;
  let generation = 0;       // a new sign-in ends the old update loop

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  class ApiError extends Error {
    constructor(message, status, body) { super(message); this.status = status; this.body = body; }
  }

  async function api(method, path, body, type) {
    const headers = { Authorization: 'Bearer ' + token };
    let data;
    if (body instanceof Blob) {
      data = body;
      headers['Content-Type'] = type || 'application/octet-stream';
    } else if (body !== undefined) {
      data = JSON.stringify(body);
      headers['Content-Type'] = 'application/json';
    }
    const res = await fetch(path, { method, headers, body: data });
    const json = await res.json().catch(() => ({}));
    if (res.status === 401 || res.status === 403) signedOut(json.error || 'wrong operator token');
    if (!res.ok) throw new ApiError(json.error || ('error ' + res.status), res.status, json);
    return json;
  }

  // ---- signing in and out ----

  function signedOut(why) {
    token = '';
    ++generation;
    sessionStorage.removeItem('belumiraToken');
    $('desk').hidden = true;
    $('login').hidden = false;
    $('login-error').textContent = why || '';
    const line = $('state-line');
    line.textContent = 'Not signed in';
    line.className = 'state-line neutral';
    document.title = 'Belumira operator';
  }

  function signIn(t) {
    token = t;
    sessionStorage.setItem('belumiraToken', t);
    $('login').hidden = true;
    $('desk').hidden = false;
    $('login-error').textContent = '';
    rev = 0;
    updates(++generation);
  }

  // The token comes in the address's fragment, which the browser never
  // sends to a server; it is moved out of the address bar at once.
  function tokenFromAddress() {
    const m = /token=([^&]+)/.exec(location.hash);
    if (!m) return false;
    history.replaceState(null, '', location.pathname);
    signIn(decodeURIComponent(m[1]));
    return true;
  }

  // ---- live updates: the server answers when the desk changed ----

  async function updates(gen) {
    while (gen === generation && token) {
      try {
        const s = await api('GET', '/api/state' + (rev ? '?after=' + rev + '&wait=20000' : ''));
        if (gen !== generation) return;
        const same = s.rev === rev;
        rev = s.rev;
        renderState(s);
        // Unchanged: the server had no room to wait (or the wait ran out).
        if (same) await new Promise((r) => setTimeout(r, 1000));
      } catch (e) {
        if (gen !== generation || !token) return;
        const line = $('state-line');
        line.textContent = 'The web sender cannot be reached: ' + e.message;
        line.className = 'state-line bad';
        await new Promise((r) => setTimeout(r, 1000));
      }
    }
  }

  // An action's answer carries the message as it is now: shown at once,
  // before the update it also causes. A delivery does not change the
  // version, so an update of the same version already here is as new.
  function merge(m) {
    const i = messages.findIndex((x) => x.id === m.id);
    if (i >= 0 && messages[i].version < m.version) messages[i] = m;
    drawQueue();
  }

  // ---- the queue ----

  function stamp(seconds) {
    const d = new Date(seconds * 1000);
    return d.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit', second: '2-digit' });
  }

  const kStateText = { waiting: 'waiting', held: 'held', sending: 'on its way', shown: 'shown',
                       rejected: 'rejected', removed: 'removed' };

  function button(label, cls, action, key) {
    const b = el('button', cls, label);
    b.type = 'button';
    if (key) b.dataset.key = key;
    // The second click of a double click is never a second action.
    b.addEventListener('click', (ev) => { if (ev.detail <= 1) action(); });
    return b;
  }

  function slot(b) {
    const s = el('span', 'slot');
    if (b) s.append(b);
    return s;
  }

  async function act(m, action, extra) {
    try {
      const r = await api('POST', '/api/messages/' + m.id + '/' + action,
                          Object.assign({ version: m.version }, extra || {}));
      if (r.message) merge(r.message);
      return r;
    } catch (e) {
      if (e.status === 409 && e.body.message) {
        merge(e.body.message);
        notice(e.message);
      } else {
        notice(e.message);
      }
      return null;
    }
  }

  // The list's order comes with the next update; the focus stays on the
  // moved row (drawQueue puts it back when the row is moved in the list).
  async function move(m, dir) {
    await act(m, 'move', { dir });
  }

  async function reject(m) {
    if (await act(m, 'reject')) offerUndo('Rejected: ' + clip(m.text), async () => {
      const now = messages.find((x) => x.id === m.id) || m;
      await act(now, 'restore');
    });
  }

  async function removeFromScreen(m) {
    if (await act(m, 'remove')) offerUndo('Deleted from the screen: ' + clip(m.text), async () => {
      const now = messages.find((x) => x.id === m.id) || m;
      await act(now, 'resend');
    });
  }

  async function block(m) {
    try {
      await api('POST', '/api/messages/' + m.id + '/block', {});
      offerUndo('Blocked the phone that sent ' + clip(m.text), () => unblock({ gid: m.gid || '', addr: m.addr || '' }));
    } catch (e) { notice(e.message); }
  }

  async function unblock(b) {
    try { await api('POST', '/api/unblock', b); } catch (e) { notice(e.message); }
  }

  // A small list redrawn whole; the focus goes back to the same place in it.
  function replaceKeepingFocus(list, items) {
    const active = document.activeElement;
    let at = null;
    if (list.contains(active)) {
      const li = active.closest('li');
      at = [[...list.children].indexOf(li), [...li.querySelectorAll('button')].indexOf(active)];
    }
    list.replaceChildren(...items);
    if (!at) return;
    const li = list.children[Math.min(at[0], list.children.length - 1)];
    const target = li ? li.querySelectorAll('button')[at[1]] || li.querySelector('button') : null;
    (target || list.closest('section')).focus();
  }

  function renderRepeats(s) {
    replaceKeepingFocus($('repeats'), s.repeats.map((r) => {
      const li = el('li', 'onscreen-item');
      const every = r.every % 60 === 0 ? (r.every / 60) + ' min' : r.every + ' s';
      li.append(el('span', 'what', r.text), el('span', 'badge', r.paused ? 'paused' : 'every ' + every),
                button(r.paused ? 'Resume' : 'Pause', '', () => repeatAction(r, r.paused ? 'resume' : 'pause')),
                button('Remove', 'danger', async () => {
                  if (await repeatAction(r, 'remove')) {
                    offerUndo('Removed the repeating ' + clip(r.text), () =>
                      api('POST', '/api/repeats', { text: r.text, minutes: r.every / 60 }).catch((e) => notice(e.message)));
                  }
                }));
      return li;
    }));
  }

  async function repeatAction(r, action) {
    try { return await api('POST', '/api/repeats/' + r.id + '/' + action, {}); } catch (e) { notice(e.message); return null; }
  }

  function renderBlocked(s) {
    replaceKeepingFocus($('blocked'), s.blocked.map((b) => {
      const li = el('li', 'onscreen-item');
      li.append(el('span', 'what', (b.addr || 'a phone') + (b.gid ? ' (phone ' + b.gid.slice(0, 6) + '…)' : '')),
                button('Unblock', '', () => unblock(b)));
      return li;
    }));
    $('blocked-empty').hidden = s.blocked.length > 0;
  }

  // The guests' link as a picture for the image layer: its QR code with the
  // link written under it, drawn here and sent like any picture.
  async function showQr() {
    if (!guestUrl || !window.qrcode) return;
    const code = window.qrcode(0, 'M');
    code.addData(guestUrl);
    code.make();
    const n = code.getModuleCount();
    const cell = 12, quiet = 4 * cell, size = n * cell + 2 * quiet, textH = 64;
    const c = document.createElement('canvas');
    const font = 'bold 30px sans-serif';
    const measure = c.getContext('2d');
    measure.font = font;
    c.width = Math.ceil(Math.max(size, measure.measureText(guestUrl).width + 2 * quiet));
    c.height = size + textH;
    const g = c.getContext('2d');
    g.fillStyle = '#fff';
    g.fillRect(0, 0, c.width, c.height);
    g.fillStyle = '#000';
    const left = (c.width - n * cell) / 2;
    for (let y = 0; y < n; ++y)
      for (let x = 0; x < n; ++x)
        if (code.isDark(y, x)) g.fillRect(left + x * cell, quiet + y * cell, cell, cell);
    g.font = font;
    g.textAlign = 'center';
    g.fillText(guestUrl, c.width / 2, size + 36);
    const blob = await new Promise((r) => c.toBlob(r, 'image/png'));
    try {
      await api('POST', '/api/picture?name=' + encodeURIComponent('QR code of ' + guestUrl), blob, 'image/png');
      $('qr-status').textContent = 'The QR code is on the screen.';
    } catch (e) { $('qr-status').textContent = 'Not sent: ' + e.message; }
  }

  function clip(s) { return '"' + (s.length > 40 ? s.slice(0, 39) + '…' : s) + '"'; }

  // Fixed slots: 1 Approve / Approve again / Send again (removed),
  // 2 Edit / Send again (shown), 3 Reject / Delete from the screen; no
  // slot gets the opposite of what it held.
  function actions(m) {
    const row = el('div', 'row actions');
    const s = m.state;
    const one = s === 'waiting' || s === 'held' ? button('Approve', 'primary', () => act(m, 'approve'), 'a')
      : s === 'rejected' ? button('Approve again', 'primary', () => act(m, 'approve'), 'a')
      : s === 'removed' ? button('Send again', '', () => act(m, 'resend'))
      : null;
    const two = s === 'waiting' || s === 'held' || s === 'rejected' || s === 'removed'
      ? button('Edit', '', () => startEdit(m), 'e')
      : s === 'shown' ? button('Send again', '', () => act(m, 'resend')) : null;
    const three = s === 'waiting' || s === 'held' ? button('Reject', 'danger', () => reject(m), 'r')
      : s === 'shown' || s === 'sending' ? button('Delete from the screen', 'danger', () => removeFromScreen(m), 'd')
      : null;
    row.append(slot(one), slot(two), slot(three));
    return row;
  }

  function editor(m, li) {
    const ed = editing.get(m.id);
    const box = el('textarea', 'msg-edit');
    box.value = ed.text;
    box.setAttribute('aria-label', 'Edit the message from ' + m.from);
    box.addEventListener('input', () => { ed.text = box.value; });
    li.append(box);
    if (ed.notice) li.append(el('p', 'warning', ed.notice));
    const save = async (approve) => {
      try {
        const r = await api('POST', '/api/messages/' + m.id + '/edit', { text: box.value, version: ed.version });
        editing.delete(m.id);
        if (r.message) merge(r.message);
        if (approve && r.message) await act(r.message, 'approve');
        focusRow(m.id);
      } catch (e) {
        if (e.status === 409 && e.body.message) {
          // Another desk was first: show what it did, keep what was typed.
          const now = e.body.message;
          ed.version = now.version;
          ed.notice = 'Another desk changed this message first (' + now.lastAction + '; now ' +
                      (kStateText[now.state] || now.state) + ', text "' + now.text +
                      '"). Your text is kept here: save again to use it.';
          merge(now);
          rows.delete(m.id);
          drawQueue();
        } else {
          notice(e.message);
        }
      }
    };
    const row = el('div', 'row');
    row.append(button('Save', '', () => save(false)),
               button('Save and approve', 'primary', () => save(true)),
               button('Cancel', '', () => { editing.delete(m.id); rows.delete(m.id); drawQueue(); focusRow(m.id); }));
    li.append(row);
    return box;
  }

  function renderRow(m, li) {
    li.replaceChildren();
    li.className = 'msg state-' + m.state;
    const head = el('div', 'msg-head');
    if (m.state === 'waiting' || m.state === 'held') {
      const pick = el('input', 'pick');
      pick.type = 'checkbox';
      pick.checked = selected.has(m.id);
      pick.setAttribute('aria-label', 'Select the message from ' + m.from);
      pick.addEventListener('change', () => {
        if (pick.checked) selected.add(m.id); else selected.delete(m.id);
        updateBulk();
      });
      head.append(pick);
    } else {
      selected.delete(m.id);
    }
    head.append(el('span', 'msg-time', stamp(m.time)), el('span', 'msg-from', m.from),
                el('span', 'badge state', kStateText[m.state] || m.state));
    if (m.word) head.append(el('span', 'badge flag', 'word: ' + m.word));
    if (m.shown > 1) head.append(el('span', 'badge', 'shown ' + m.shown + '×'));
    if (m.blocked) head.append(el('span', 'badge flag', 'phone blocked'));
    else if (m.blocked === false) head.append(button('Block this phone', 'block', () => block(m)));
    if (m.state === 'waiting' || m.state === 'held') {
      // Always both, in the same places: at an end the server says why not.
      for (const [dir, arrow, label] of [['up', '↑', 'Move up'], ['down', '↓', 'Move down']]) {
        const b = button(arrow, 'move', () => move(m, dir), 'move-' + dir);
        b.setAttribute('aria-label', label);
        b.title = label + ' (Alt+' + arrow + ')';
        head.append(b);
      }
    }
    li.append(head);
    if (editing.has(m.id) && m.state !== 'sending' && m.state !== 'shown') return editor(m, li);
    if (editing.has(m.id)) {
      // It went to the screen meanwhile: nothing is lost, the text is kept
      // in view until the message changes again.
      const ed = editing.get(m.id);
      if (ed.shownAt === undefined) ed.shownAt = m.version;
      if (ed.shownAt !== m.version) editing.delete(m.id);
      else ed.notice = 'Another desk put this message on the screen (' + m.lastAction + '). Your text: "' + ed.text + '"';
    }
    li.append(el('div', 'msg-text', m.text));
    if (editing.has(m.id)) li.append(el('p', 'warning', editing.get(m.id).notice));
    li.append(actions(m));
    return null;
  }

  const kFilters = {
    all: () => true,
    open: (m) => m.state === 'waiting' || m.state === 'held',
    screen: (m) => m.state === 'sending' || m.state === 'shown',
    rejected: (m) => m.state === 'rejected',
    removed: (m) => m.state === 'removed',
  };

  function updateBulk() {
    for (const id of [...selected]) if (!messages.some((m) => m.id === id)) selected.delete(id);
    $('bulk-approve').disabled = $('bulk-reject').disabled = selected.size === 0;
    $('bulk-approve').textContent = 'Approve selected' + (selected.size ? ' (' + selected.size + ')' : '');
    $('bulk-reject').textContent = 'Reject selected' + (selected.size ? ' (' + selected.size + ')' : '');
  }

  async function bulk(action) {
    const picked = messages.filter((m) => selected.has(m.id));
    selected.clear();
    const done = [];
    for (const m of picked) if (await act(m, action)) done.push(m.id);
    updateBulk();
    if (action === 'reject' && done.length) {
      offerUndo('Rejected ' + done.length + (done.length === 1 ? ' message' : ' messages'), async () => {
        for (const id of done) {
          const now = messages.find((x) => x.id === id);
          if (now && now.state === 'rejected') await act(now, 'restore');
        }
      });
    }
  }

  async function statistics() {
    try {
      const st = await api('GET', '/api/statistics');
      const c = st.counts;
      $('stats-counts').textContent = st.total + ' messages: ' + (c.waiting + c.held) + ' waiting, ' +
        (c.sending + c.shown) + ' on the screen, ' + c.rejected + ' rejected, ' + c.removed + ' removed; ' +
        st.blocked + ' phones blocked';
      const body = $('stats-hours').tBodies[0];
      body.replaceChildren(...st.perHour.map((h) => {
        const tr = el('tr');
        const from = new Date(h.hour * 1000);
        tr.append(el('td', '', from.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' })),
                  el('td', '', String(h.messages)), el('td', '', String(h.shown)));
        return tr;
      }));
      $('stats-hours').hidden = st.perHour.length === 0;
    } catch (e) { $('stats-counts').textContent = e.message; }
  }

  async function downloadCsv() {
    // The export needs the token, which a plain link cannot carry.
    try {
      const res = await fetch('/api/messages.csv', { headers: { Authorization: 'Bearer ' + token } });
      if (!res.ok) throw new Error('error ' + res.status);
      const a = el('a');
      a.href = URL.createObjectURL(await res.blob());
      a.download = 'belumira-messages.csv';
      document.body.append(a);
      a.click();
      a.remove();
    } catch (e) { notice('No export: ' + e.message); }
  }

  function drawQueue() {
    const list = $('queue');
    const focusedId = document.activeElement && document.activeElement.closest
      ? document.activeElement.closest('#queue li')?.dataset.id : undefined;
    const focusedKey = document.activeElement?.dataset?.key;
    const shownHere = messages.filter(kFilters[$('filter').value] || kFilters.all);
    const wanted = new Set(shownHere.map((m) => String(m.id)));
    for (const [id, r] of rows) if (!wanted.has(String(id))) { r.li.remove(); rows.delete(id); }
    let before = list.firstChild;
    let editBox = null;
    for (const m of shownHere) {
      const key = m.version + '/' + m.state + '/' + m.shown + '/' + m.blocked + '/' + (editing.has(m.id) ? 'e' : '');
      let r = rows.get(m.id);
      if (!r) {
        const li = el('li');
        li.dataset.id = m.id;
        li.tabIndex = -1;
        r = { li, key: '' };
        rows.set(m.id, r);
      }
      // A row being edited keeps its box (and the typing) while others change.
      if (r.key !== key) {
        const box = renderRow(m, r.li);
        if (box && !r.key.endsWith('e')) editBox = box;
        r.key = key;
        if (String(m.id) === focusedId && !box) {
          const same = focusedKey && r.li.querySelector('button[data-key="' + focusedKey + '"]');
          (same || r.li).focus();
        }
      }
      if (r.li !== before) list.insertBefore(r.li, before);
      before = r.li.nextSibling;
    }
    $('queue-empty').hidden = shownHere.length > 0;
    updateBulk();
    if (editBox) {
      editBox.focus();
    } else if (focusedId !== undefined) {
      // A row moved in the list loses the focus in some browsers: put it back.
      const r = rows.get(Number(focusedId));
      if (r && r.li.isConnected && !r.li.contains(document.activeElement)) {
        const same = focusedKey && r.li.querySelector('button[data-key="' + focusedKey + '"]');
        (same || r.li).focus();
      }
    }
  }

  function focusRow(id) {
    const r = rows.get(id);
    if (r) r.li.focus();
  }

  function startEdit(m) {
    editing.set(m.id, { text: m.text, version: m.version, notice: '' });
    drawQueue();
  }

  // Keys on a focused message (shown in the page).
  function onQueueKey(ev) {
    if (ev.target.closest('textarea, input') || ev.ctrlKey || ev.metaKey) return;
    const li = ev.target.closest('#queue li');
    if (!li) return;
    if (ev.altKey) {
      // Alt+arrow moves a waiting message, as editors move a line.
      if (ev.key !== 'ArrowUp' && ev.key !== 'ArrowDown') return;
      const m = messages.find((x) => String(x.id) === li.dataset.id);
      if (m && !ev.repeat && (m.state === 'waiting' || m.state === 'held')) move(m, ev.key === 'ArrowUp' ? 'up' : 'down');
      ev.preventDefault();
      return;
    }
    if (ev.key === 'ArrowDown' || ev.key === 'ArrowUp') {
      const next = ev.key === 'ArrowDown' ? li.nextElementSibling : li.previousElementSibling;
      if (next) next.focus();
      ev.preventDefault();
      return;
    }
    if (ev.key === 'z' || ev.key === 'Z') { $('toast-undo').click(); return; }
    const b = li.querySelector('button[data-key="' + ev.key.toLowerCase() + '"]');
    if (b && !ev.repeat) { b.click(); ev.preventDefault(); }
  }

  // ---- undo and notices ----

  let undoTimer = 0;
  let undoAction = null;
  function offerUndo(text, undo) {
    clearTimeout(undoTimer);
    undoAction = undo;
    $('toast-text').textContent = text;
    $('toast-undo').hidden = false;
    $('toast').hidden = false;
    undoTimer = setTimeout(() => { $('toast').hidden = true; undoAction = null; }, kUndoMs);
  }
  function notice(text) {
    clearTimeout(undoTimer);
    undoAction = null;
    $('toast-text').textContent = text;
    $('toast-undo').hidden = true;
    $('toast').hidden = false;
    undoTimer = setTimeout(() => { $('toast').hidden = true; }, kUndoMs);
  }

  // ---- the rest of the state ----

  function renderOnScreen(s) {
    const list = $('onscreen');
    const items = [];
    // Oldest first: the order they went to the screen.
    for (const m of [...s.messages].reverse()) {
      if (m.state !== 'sending' && m.state !== 'shown') continue;
      const li = el('li', 'onscreen-item');
      li.append(el('span', 'what', m.text), el('span', 'badge', kStateText[m.state]),
                button('Take it off', 'danger', () => removeFromScreen(m)));
      items.push(li);
    }
    if (s.lastPicture) {
      const li = el('li', 'onscreen-item');
      li.append(el('span', 'what', 'Picture: ' + s.lastPicture), button('Take it off', 'danger', pictureOff));
      items.push(li);
    }
    if (s.attached) {
      const li = el('li', 'onscreen-item');
      li.append(el('span', 'what', 'Window: ' + (s.attachedTitle || s.attached)), button('Take it off', 'danger', detach));
      items.push(li);
    }
    replaceKeepingFocus(list, items);
    $('onscreen-empty').hidden = items.length > 0;
  }

  function renderRules(s) {
    const fields = [['set-approval', 'checked', s.approval], ['set-rate-count', 'value', s.rateCount],
                    ['set-rate-seconds', 'value', s.rateSeconds], ['set-words', 'value', s.words.join('\n')],
                    ['set-nicknames', 'checked', s.nicknames], ['set-title', 'value', s.title],
                    ['set-rules', 'value', s.rules]];
    // A field the operator changed and did not save is never overwritten.
    for (const [id, prop, v] of fields) if (!dirty.has(id)) $(id)[prop] = v;
  }

  function renderGuests(s) {
    if (s.guestUrl === guestUrl) return;
    guestUrl = s.guestUrl;
    $('guest-link').href = guestUrl;
    $('guest-link').textContent = guestUrl;
    const problem = $('guest-problem');
    problem.textContent = s.guestProblem || '';
    problem.hidden = s.guestReachable;
    $('guest-lead').textContent = s.guestReachable ? 'Guests send from their phones at'
                                                   : 'The guest page, on this machine only:';
    const qr = $('guest-qr');
    qr.hidden = !s.guestReachable || !window.qrcode;
    $('qr-show').disabled = qr.hidden;
    $('qr-status').textContent = s.guestReachable ? '' : 'No QR code while phones can\'t reach the link.';
    if (!qr.hidden) {
      const code = window.qrcode(0, 'M');
      code.addData(guestUrl);
      code.make();
      qr.src = code.createDataURL(6, 8);
    }
  }

  function announce(s) {
    const newest = s.messages.reduce((n, m) => Math.max(n, m.id), 0);
    const fresh = newestSeen > 0 && newest > newestSeen &&
                  s.messages.some((m) => m.id > newestSeen && m.from !== 'operator');
    newestSeen = Math.max(newestSeen, newest);
    document.title = (s.waiting > 0 ? '(' + s.waiting + ') ' : '') + (fresh ? 'New message · ' : '') + 'Belumira operator';
    if (fresh && $('sound').checked) beep();
  }

  let audio = null;
  function beep() {
    try {
      audio = audio || new AudioContext();
      const o = audio.createOscillator();
      const g = audio.createGain();
      o.frequency.value = 880;
      g.gain.setValueAtTime(0.15, audio.currentTime);
      g.gain.exponentialRampToValueAtTime(0.001, audio.currentTime + 0.25);
      o.connect(g).connect(audio.destination);
      o.start();
      o.stop(audio.currentTime + 0.25);
    } catch (e) { /* no sound on this machine */ }
  }

  function renderState(s) {
    const parts = [];
    parts.push(s.connected ? 'Connected to the plug-in' : 'Not connected to the plug-in');
    parts.push(s.waiting + ' waiting for approval');
    if (s.outbox > 0) parts.push(s.outbox + ' on the way to the screen');
    if (s.lastError) parts.push('last error: ' + s.lastError);
    const line = $('state-line');
    line.textContent = parts.join(' · ');
    line.className = 'state-line ' + (!s.connected || s.lastError ? 'bad' : 'good');

    messages = s.messages;
    drawQueue();
    renderOnScreen(s);
    $('attached').textContent = s.attached ? 'Showing: ' + (s.attachedTitle || s.attached) : 'No window attached';
    renderRules(s);
    renderGuests(s);
    renderBlocked(s);
    renderRepeats(s);
    announce(s);
  }

  function counter(input, out) {
    const update = () => {
      const n = encoder.encode(input.value.trim()).length;
      out.textContent = n + ' / 510';
      out.classList.toggle('over', n > 510);
    };
    input.addEventListener('input', update);
    update();
  }

  // ---- picture and window ----

  function choosePicture(file) {
    if (!file) return;
    picture = null;
    $('picture-send').disabled = true;
    const img = $('picture-preview');
    if (img.src) URL.revokeObjectURL(img.src);
    $('picture-status').textContent = 'Reading ' + file.name + '…';
    // Only a file the browser could decode goes out; the server checks again.
    img.onload = () => {
      picture = file;
      img.hidden = false;
      $('picture-send').disabled = false;
      $('picture-status').textContent = file.name + ' (' + img.naturalWidth + '×' + img.naturalHeight + ', ' +
                                        Math.round(file.size / 1024) + ' KiB)';
    };
    img.onerror = () => {
      img.hidden = true;
      $('picture-status').textContent = file.name + ' is not a picture this page can show: it is not sent.';
    };
    img.src = URL.createObjectURL(file);
  }

  async function pictureOff() {
    try {
      await api('POST', '/api/picture/off', {});
      $('picture-status').textContent = 'The picture is off the screen.';
    } catch (e) { $('picture-status').textContent = e.message; }
  }

  async function detach() {
    try { await api('POST', '/api/detach', {}); } catch (e) { notice(e.message); }
  }

  async function listWindows() {
    const list = $('windows');
    try {
      const r = await api('GET', '/api/windows');
      list.replaceChildren(...r.windows.map((w) => {
        const li = el('li', 'window');
        const img = el('img', 'thumb');
        img.alt = 'Thumbnail of ' + (w.title || 'a window without a title');
        // The thumbnail needs the token, which an <img src> cannot carry.
        fetch('/api/windows/' + w.handle + '/thumbnail', { headers: { Authorization: 'Bearer ' + token } })
          .then((res) => (res.ok ? res.blob() : null))
          .then((b) => { if (b) img.src = URL.createObjectURL(b); });
        li.append(img, el('span', 'title', w.title || '(no title)'));
        li.append(button('Attach', 'primary', async () => {
          try { await api('POST', '/api/attach', { handle: w.handle }); } catch (e) { notice(e.message); }
        }));
        return li;
      }));
    } catch (e) {
      list.replaceChildren(el('li', 'status', e.message));
    }
  }

  // ---- wiring ----

  document.addEventListener('DOMContentLoaded', () => {
    $('login-form').addEventListener('submit', (ev) => {
      ev.preventDefault();
      signIn($('login-token').value.trim());
    });
    $('compose-form').addEventListener('submit', async (ev) => {
      ev.preventDefault();
      try {
        await api('POST', '/api/send', { text: $('compose-text').value });
        $('compose-text').value = '';
        $('compose-text').dispatchEvent(new Event('input'));
      } catch (e) { notice(e.message); }
    });
    $('filter').addEventListener('change', drawQueue);
    $('bulk-approve').addEventListener('click', (ev) => { if (ev.detail <= 1) bulk('approve'); });
    $('bulk-reject').addEventListener('click', (ev) => { if (ev.detail <= 1) bulk('reject'); });
    $('stats-refresh').addEventListener('click', statistics);
    $('csv').addEventListener('click', downloadCsv);
    $('repeat-form').addEventListener('submit', async (ev) => {
      ev.preventDefault();
      try {
        await api('POST', '/api/repeats', { text: $('repeat-text').value, minutes: Number($('repeat-minutes').value) });
        $('repeat-text').value = '';
      } catch (e) { notice(e.message); }
    });
    $('clear-screen').addEventListener('click', async (ev) => {
      if (ev.detail > 1) return;
      try {
        const r = await api('POST', '/api/clear', {});
        const ids = r.cleared || [];
        offerUndo('Cleared the screen (' + ids.length + (ids.length === 1 ? ' text)' : ' texts)'), async () => {
          for (const id of ids) {
            const m = messages.find((x) => x.id === id);
            if (m && m.state === 'removed') await act(m, 'resend');
          }
        });
      } catch (e) { notice(e.message); }
    });
    $('toast-undo').addEventListener('click', async () => {
      const undo = undoAction;
      if (!undo) return;
      undoAction = null;
      $('toast').hidden = true;
      await undo();
    });

    const form = $('settings-form');
    for (const id of ['set-approval', 'set-rate-count', 'set-rate-seconds', 'set-words', 'set-nicknames',
                      'set-title', 'set-rules']) {
      $(id).addEventListener('input', () => {
        dirty.add(id);
        form.querySelector('.unsaved[data-for="' + id + '"]').hidden = false;
      });
    }
    form.addEventListener('submit', async (ev) => {
      ev.preventDefault();
      const words = $('set-words').value.split('\n').map((w) => w.trim()).filter((w) => w);
      try {
        await api('POST', '/api/settings', {
          approval: $('set-approval').checked,
          rateCount: Number($('set-rate-count').value),
          rateSeconds: Number($('set-rate-seconds').value),
          words,
          nicknames: $('set-nicknames').checked,
          title: $('set-title').value,
          rules: $('set-rules').value,
        });
        dirty.clear();
        for (const u of form.querySelectorAll('.unsaved')) u.hidden = true;
        $('settings-status').textContent = 'Saved';
      } catch (e) { $('settings-status').textContent = e.message; }
    });

    const drop = $('drop');
    drop.addEventListener('dragover', (ev) => { ev.preventDefault(); drop.classList.add('over'); });
    drop.addEventListener('dragleave', () => drop.classList.remove('over'));
    drop.addEventListener('drop', (ev) => {
      ev.preventDefault();
      drop.classList.remove('over');
      choosePicture(ev.dataTransfer.files[0]);
    });
    $('picture-choose').addEventListener('click', () => $('picture-file').click());
    $('picture-file').addEventListener('change', (ev) => choosePicture(ev.target.files[0]));
    $('picture-send').addEventListener('click', async () => {
      if (!picture) return;
      const q = '?width=' + Number($('picture-width').value) + '&height=' + Number($('picture-height').value) +
                '&name=' + encodeURIComponent(picture.name);
      $('picture-status').textContent = 'Sending…';
      try {
        await api('POST', '/api/picture' + q, picture, picture.type);
        $('picture-status').textContent = 'Sent: ' + picture.name;
      } catch (e) { $('picture-status').textContent = 'Not sent: ' + e.message; }
    });
    $('picture-off').addEventListener('click', pictureOff);
    $('qr-show').addEventListener('click', showQr);
    $('qr-off').addEventListener('click', pictureOff);
    $('windows-refresh').addEventListener('click', listWindows);
    $('detach').addEventListener('click', detach);
    $('queue').addEventListener('keydown', onQueueKey);
    counter($('compose-text'), $('compose-count'));

    // Pasting the operator link into an open tab signs it in.
    window.addEventListener('hashchange', tokenFromAddress);
    if (!tokenFromAddress()) {
      if (sessionStorage.getItem('belumiraToken')) signIn(sessionStorage.getItem('belumiraToken'));
      else signedOut('');
    }
  });
})();
