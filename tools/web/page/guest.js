'use strict';
// The guest page: one text, one button. The server judges the text; this
// only counts bytes the way the screen does (UTF-8).
(function () {
  const form = document.getElementById('guest-form');
  const text = document.getElementById('guest-text');
  const count = document.getElementById('guest-count');
  const status = document.getElementById('guest-status');
  const button = document.getElementById('guest-send');
  const encoder = new TextEncoder();

  function bytes(s) { return encoder.encode(s.trim()).length; }
  function update() {
    const n = bytes(text.value);
    count.textContent = n + ' / 510';
    count.classList.toggle('over', n > 510);
  }
  text.addEventListener('input', update);

  form.addEventListener('submit', async (ev) => {
    ev.preventDefault();
    button.disabled = true;
    status.textContent = 'Sending…';
    try {
      const res = await fetch('/api/guest/messages', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ text: text.value }),
      });
      const body = await res.json().catch(() => ({}));
      if (res.ok) {
        status.textContent = body.state === 'shown' ? 'Sent to the screen. Thank you!'
                                                     : 'Thank you! Your message waits for the operator.';
        text.value = '';
        update();
      } else {
        status.textContent = 'Not sent: ' + (body.error || ('error ' + res.status));
      }
    } catch (e) {
      status.textContent = 'Not sent: the server cannot be reached.';
    }
    button.disabled = false;
  });
  update();
})();
