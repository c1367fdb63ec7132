'use strict';
// The guest page: a text (and a name, when the operator offers it). The
// server judges the text; this only counts bytes the way the screen does
// (UTF-8) and keeps asking how the guest's own messages fare. Its wording
// follows the browser's language where a translation exists.
(function () {
  // Each phrase with its translations side by side, so none can drift out
  // of step; a phrase without one falls back to English.
  const kTexts = {
    heading: ['Send a message to the screen', 'Schick eine Nachricht auf den Bildschirm'],
    name: ['Your name (shown with the message)', 'Dein Name (wird mit der Nachricht gezeigt)'],
    message: ['Your message', 'Deine Nachricht'],
    send: ['Send', 'Senden'],
    sending: ['Sending…', 'Wird gesendet…'],
    waits: ['Thank you! Your message waits for the operator.', 'Danke! Deine Nachricht wartet auf die Freigabe.'],
    onItsWay: ['Thank you! It is on its way to the screen.', 'Danke! Sie ist unterwegs zum Bildschirm.'],
    notSent: ['Not sent: ', 'Nicht gesendet: '],
    unreachable: ['Not sent: the server cannot be reached.', 'Nicht gesendet: Der Server ist nicht erreichbar.'],
    waiting: ['waits for the operator', 'wartet auf die Freigabe'],
    sendingState: ['on its way to the screen', 'unterwegs zum Bildschirm'],
    shown: ['shown on the screen', 'auf dem Bildschirm gezeigt'],
    declined: ['not shown (declined by the operator)', 'nicht gezeigt (abgelehnt)'],
    yours: ['Your messages', 'Deine Nachrichten'],
  };
  const kLanguages = ['en', 'de'];  // the order of the translations above
  const lang = (navigator.languages || [navigator.language || 'en'])
    .map((l) => String(l).toLowerCase().split('-')[0]).find((l) => kLanguages.includes(l)) || 'en';
  const T = {};
  for (const [key, texts] of Object.entries(kTexts)) T[key] = texts[kLanguages.indexOf(lang)] || texts[0];
  document.documentElement.lang = lang;
  for (const e of document.querySelectorAll('[data-t]')) e.textContent = T[e.dataset.t];
  document.getElementById('guest-sent').setAttribute('aria-label', T.yours);

  const form = document.getElementById('guest-form');
  const text = document.getElementById('guest-text');
  const name = document.getElementById('guest-name');
  const count = document.getElementById('guest-count');
  const status = document.getElementById('guest-status');
  const button = document.getElementById('guest-send');
  const sentList = document.getElementById('guest-sent');
  const encoder = new TextEncoder();
  let nicknames = false;

  // This phone's id, kept across visits: it lets the page ask about its own
  // messages (and the operator block one phone).
  let guestId = localStorage.getItem('belumiraGuest');
  if (!guestId) {
    const b = new Uint8Array(16);
    crypto.getRandomValues(b);
    guestId = [...b].map((x) => x.toString(16).padStart(2, '0')).join('');
    localStorage.setItem('belumiraGuest', guestId);
  }

  function bytes(s) {
    const n = nicknames && name.value.trim() && s.trim() ? encoder.encode(name.value.trim() + ': ').length : 0;
    return n + encoder.encode(s.trim()).length;
  }
  function update() {
    const n = bytes(text.value);
    count.textContent = n + ' / 510';
    count.classList.toggle('over', n > 510);
  }
  text.addEventListener('input', update);
  name.addEventListener('input', update);

  fetch('/api/guest/info').then((r) => (r.ok ? r.json() : null)).then((info) => {
    if (!info) return;
    if (info.title) {
      document.getElementById('guest-title').textContent = info.title;
      document.title = info.title;
    }
    const rules = document.getElementById('guest-rules');
    rules.textContent = info.rules || '';
    rules.hidden = !info.rules;
    nicknames = !!info.nicknames;
    document.getElementById('name-row').hidden = !nicknames;
    update();
  }).catch(() => {});

  // The guest's own messages and how they fare, asked every few seconds
  // until each is shown or declined.
  const mine = [];
  const kStates = { waiting: 'waiting', sending: 'sendingState', shown: 'shown', declined: 'declined' };
  function drawMine() {
    sentList.replaceChildren(...mine.map((m) => {
      const li = document.createElement('li');
      li.className = 'guest-msg state-' + m.state;
      const t = document.createElement('span');
      t.className = 'text';
      t.textContent = m.text;
      const s = document.createElement('span');
      s.className = 'badge';
      s.textContent = T[kStates[m.state]] || m.state;
      li.append(t, s);
      return li;
    }));
  }
  async function follow() {
    for (const m of mine) {
      if (m.state === 'shown' || m.state === 'declined') continue;
      try {
        const r = await fetch('/api/guest/messages/' + m.id + '?guest=' + guestId);
        if (r.ok) m.state = (await r.json()).state;
      } catch (e) { /* asked again next time */ }
    }
    drawMine();
  }
  setInterval(follow, 3000);

  form.addEventListener('submit', async (ev) => {
    ev.preventDefault();
    button.disabled = true;
    status.textContent = T.sending;
    try {
      const body = { text: text.value, guest: guestId };
      if (nicknames) body.name = name.value;
      const res = await fetch('/api/guest/messages', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(body),
      });
      const reply = await res.json().catch(() => ({}));
      if (res.ok) {
        status.textContent = reply.state === 'sending' ? T.onItsWay : T.waits;
        mine.unshift({ id: reply.id, text: text.value.trim(), state: reply.state });
        if (mine.length > 10) mine.pop();
        drawMine();
        text.value = '';
        update();
      } else {
        status.textContent = T.notSent + (reply.error || ('error ' + res.status));
      }
    } catch (e) {
      status.textContent = T.unreachable;
    }
    button.disabled = false;
  });
  update();
})();
