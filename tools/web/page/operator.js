'use strict';
// The operator page. Every text from outside is put in with textContent,
// never as HTML, so a guest's "<script>" is only shown.
(function () {
  const $ = (id) => document.getElementById(id);
  const encoder = new TextEncoder();
  let token = '';
  let lastQueue = '';
  let editing = null;    // id of the message being edited
  let picture = null;    // the chosen File
  let guestUrl = '';
  let messages = [];    // the last list from the server

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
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
    if (!res.ok) throw new Error(json.error || ('error ' + res.status));
    return json;
  }

  function signedOut(why) {
    token = '';
    sessionStorage.removeItem('belumiraToken');
    $('desk').hidden = true;
    $('login').hidden = false;
    $('login-error').textContent = why || '';
    $('state-line').textContent = 'Not signed in';
  }

  function signIn(t) {
    token = t;
    sessionStorage.setItem('belumiraToken', t);
    $('login').hidden = true;
    $('desk').hidden = false;
    refresh();
  }

  function stamp(seconds) {
    const d = new Date(seconds * 1000);
    return d.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit', second: '2-digit' });
  }

  function button(label, cls, action) {
    const b = el('button', cls, label);
    b.type = 'button';
    b.addEventListener('click', action);
    return b;
  }

  async function act(id, action, body) {
    try {
      await api('POST', '/api/messages/' + id + '/' + action, body);
    } catch (e) {
      alert(e.message);
    }
    refresh();
  }

  function renderMessage(m) {
    const li = el('li', 'msg state-' + m.state);
    li.dataset.id = m.id;
    const head = el('div', 'msg-head');
    head.append(el('span', 'msg-time', stamp(m.time)), el('span', 'msg-from', m.from),
                el('span', 'badge', m.state));
    if (m.word) head.append(el('span', 'badge flag', 'word: ' + m.word));
    li.append(head);
    if (editing === m.id) {
      const box = el('textarea', 'msg-edit');
      box.value = m.text;
      li.append(box);
      const row = el('div', 'row');
      row.append(button('Save', '', async () => { editing = null; await act(m.id, 'edit', { text: box.value }); }),
                 button('Save and approve', 'primary', async () => {
                   editing = null;
                   try { await api('POST', '/api/messages/' + m.id + '/edit', { text: box.value }); }
                   catch (e) { alert(e.message); refresh(); return; }
                   await act(m.id, 'approve');
                 }),
                 button('Cancel', '', () => { editing = null; drawQueue(); }));
      li.append(row);
      setTimeout(() => box.focus(), 0);
      return li;
    }
    li.append(el('div', 'msg-text', m.text));
    const row = el('div', 'row');
    if (m.state === 'waiting' || m.state === 'held') {
      row.append(button('Approve', 'primary', () => act(m.id, 'approve')),
                 button('Edit', '', () => startEdit(m.id)),
                 button('Reject', 'danger', () => act(m.id, 'reject')));
    } else if (m.state === 'shown') {
      row.append(button('Delete from the screen', 'danger', () => act(m.id, 'remove')));
    } else if (m.state === 'removed') {
      row.append(button('Send again', '', () => act(m.id, 'resend')),
                 button('Edit', '', () => startEdit(m.id)));
    }
    if (m.state === 'shown') row.append(button('Send again', '', () => act(m.id, 'resend')));
    li.append(row);
    return li;
  }

  function drawQueue() {
    lastQueue = JSON.stringify(messages);
    $('queue').replaceChildren(...messages.map(renderMessage));
    $('queue-empty').hidden = messages.length > 0;
  }

  function startEdit(id) {
    editing = id;
    drawQueue();
  }

  function renderState(s) {
    const parts = [];
    parts.push(s.connected ? 'Connected to the plug-in' : 'Not connected to the plug-in');
    parts.push(s.waiting + ' waiting for approval');
    if (s.outbox > 0) parts.push(s.outbox + ' on the way to the screen');
    if (s.lastError) parts.push('last error: ' + s.lastError);
    const line = $('state-line');
    line.textContent = parts.join(' · ');
    line.classList.toggle('bad', !s.connected || !!s.lastError);

    messages = s.messages;
    // An open editor is not redrawn under the operator's hands; the list
    // catches up when it closes.
    if (JSON.stringify(messages) !== lastQueue && editing === null) drawQueue();
    $('attached').textContent = s.attached ? 'Showing: ' + (s.attachedTitle || s.attached) : 'No window attached';
    if (document.activeElement && document.activeElement.closest('#settings-form')) return;
    $('set-approval').checked = s.approval;
    $('set-rate-count').value = s.rateCount;
    $('set-rate-seconds').value = s.rateSeconds;
    $('set-words').value = s.words.join('\n');
    if (s.guestUrl !== guestUrl) {
      guestUrl = s.guestUrl;
      $('guest-link').href = guestUrl;
      $('guest-link').textContent = guestUrl;
      if (window.qrcode) {
        const qr = window.qrcode(0, 'M');
        qr.addData(guestUrl);
        qr.make();
        $('guest-qr').src = qr.createDataURL(6, 8);
      }
    }
  }

  let inFlight = false;
  async function refresh() {
    if (!token || inFlight) return;
    inFlight = true;
    try {
      renderState(await api('GET', '/api/state'));
    } catch (e) {
      if (token) $('state-line').textContent = 'The web sender cannot be reached: ' + e.message;
    }
    inFlight = false;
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

  function choosePicture(file) {
    if (!file) return;
    picture = file;
    const img = $('picture-preview');
    if (img.src) URL.revokeObjectURL(img.src);
    img.src = URL.createObjectURL(file);
    img.hidden = false;
    $('picture-send').disabled = false;
    $('picture-status').textContent = file.name + ' (' + Math.round(file.size / 1024) + ' KiB)';
  }

  async function listWindows() {
    const list = $('windows');
    try {
      const r = await api('GET', '/api/windows');
      list.replaceChildren(...r.windows.map((w) => {
        const li = el('li', 'window');
        const img = el('img', 'thumb');
        img.alt = '';
        // The thumbnail needs the token, which an <img src> cannot carry.
        fetch('/api/windows/' + w.handle + '/thumbnail', { headers: { Authorization: 'Bearer ' + token } })
          .then((res) => (res.ok ? res.blob() : null))
          .then((b) => { if (b) img.src = URL.createObjectURL(b); });
        li.append(img, el('span', 'title', w.title || '(no title)'));
        li.append(button('Attach', 'primary', async () => {
          try { await api('POST', '/api/attach', { handle: w.handle }); } catch (e) { alert(e.message); }
          refresh();
        }));
        return li;
      }));
    } catch (e) {
      list.replaceChildren(el('li', 'status', e.message));
    }
  }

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
      } catch (e) { alert(e.message); }
      refresh();
    });
    $('clear-screen').addEventListener('click', async () => {
      try { await api('POST', '/api/clear'); } catch (e) { alert(e.message); }
      refresh();
    });
    $('settings-form').addEventListener('submit', async (ev) => {
      ev.preventDefault();
      const words = $('set-words').value.split('\n').map((w) => w.trim()).filter((w) => w);
      try {
        await api('POST', '/api/settings', {
          approval: $('set-approval').checked,
          rateCount: Number($('set-rate-count').value),
          rateSeconds: Number($('set-rate-seconds').value),
          words,
        });
        $('settings-status').textContent = 'Saved';
      } catch (e) { $('settings-status').textContent = e.message; }
      document.activeElement.blur();
      refresh();
    });
    const drop = $('drop');
    drop.addEventListener('dragover', (ev) => { ev.preventDefault(); drop.classList.add('over'); });
    drop.addEventListener('dragleave', () => drop.classList.remove('over'));
    drop.addEventListener('drop', (ev) => {
      ev.preventDefault();
      drop.classList.remove('over');
      choosePicture(ev.dataTransfer.files[0]);
    });
    $('picture-file').addEventListener('change', (ev) => choosePicture(ev.target.files[0]));
    $('picture-send').addEventListener('click', async () => {
      if (!picture) return;
      const q = '?width=' + Number($('picture-width').value) + '&height=' + Number($('picture-height').value) +
                '&name=' + encodeURIComponent(picture.name);
      $('picture-status').textContent = 'Sending…';
      try {
        await api('POST', '/api/picture' + q, picture, picture.type);
        $('picture-status').textContent = 'Sent: ' + picture.name;
      } catch (e) { $('picture-status').textContent = e.message; }
      refresh();
    });
    $('windows-refresh').addEventListener('click', listWindows);
    $('detach').addEventListener('click', async () => {
      try { await api('POST', '/api/detach'); } catch (e) { alert(e.message); }
      refresh();
    });
    counter($('compose-text'), $('compose-count'));

    // The token comes in the address's fragment, which the browser never
    // sends to a server; it is moved out of the address bar at once.
    const m = /token=([^&]+)/.exec(location.hash);
    if (m) {
      history.replaceState(null, '', location.pathname);
      signIn(decodeURIComponent(m[1]));
    } else if (sessionStorage.getItem('belumiraToken')) {
      signIn(sessionStorage.getItem('belumiraToken'));
    } else {
      signedOut('');
    }
    setInterval(refresh, 1500);
  });
})();
