// What both pages share: requests to the panel with its token, the banners that say when the
// page is out of date or the panel is gone, and the keep-alive that holds the panel open.
'use strict';

const Panel = (() => {
  const token = document.querySelector('meta[name="app-token"]').content;
  let panelPid = null;

  function banner(id, show) {
    const element = document.getElementById(id);
    if (element) element.hidden = !show;
  }

  function showReload() { banner('reload-banner', true); }

  // One request to the panel. Resolves to {status, ok, data} for every answer the panel gives;
  // rejects only when the panel cannot be reached, after showing why.
  async function api(path, {method = 'GET', body, form} = {}) {
    const options = {method, headers: {}, cache: 'no-store'};
    if (method !== 'GET') options.headers['X-App-Token'] = token;
    if (form) {
      options.body = form;
    } else if (body !== undefined) {
      options.headers['Content-Type'] = 'application/json';
      options.body = JSON.stringify(body);
    }
    let response;
    try {
      response = await fetch(path, options);
    } catch (error) {
      banner('offline-banner', true);
      throw new Error('The app is not answering. If you closed it, start it again, then reload this page.');
    }
    banner('offline-banner', false);
    let data = null;
    try { data = await response.json(); } catch (ignored) { data = null; }
    if (response.status === 403 && method !== 'GET') showReload();
    return {status: response.status, ok: response.ok, data: data || {}};
  }

  // The text to show for a failed answer.
  function errorText(reply, fallback) {
    if (reply.status === 403) return 'This page is out of date. Use the Reload button at the top.';
    return reply.data.message || reply.data.error || fallback || 'Something went wrong. Try again.';
  }

  // A panel that restarted has a new token: this page's requests would all be refused.
  async function checkSamePanel() {
    try {
      const reply = await api('/api/hello');
      if (!reply.ok) return;
      if (panelPid === null) panelPid = reply.data.pid;
      else if (reply.data.pid !== panelPid) showReload();
    } catch (ignored) { /* the offline banner says it */ }
  }

  function keepAlive() {
    checkSamePanel();
    setInterval(() => {
      api('/api/ping').catch(() => {});
      checkSamePanel();
    }, 10000);
  }

  function setMessage(element, text, kind) {
    element.textContent = text || '';
    element.className = 'message' + (text ? ' ' + kind : '');
  }

  // A DOM element: make('p', {className: 'x'}, 'text', child, ...).
  function make(tag, properties = {}, ...children) {
    const element = document.createElement(tag);
    for (const [name, value] of Object.entries(properties)) {
      if (name === 'dataset') Object.assign(element.dataset, value);
      else if (name.startsWith('aria-') || name === 'for' || name === 'role') element.setAttribute(name, value);
      else element[name] = value;
    }
    for (const child of children) {
      if (child === null || child === undefined) continue;
      element.append(child instanceof Node ? child : String(child));
    }
    return element;
  }

  // A fit score as the person reads it: the number with its band in words, so the colour is
  // never the only sign. The bands are the bot's own: 75 and up strong, 45 to 74 fair.
  function fitBand(score) { return score >= 75 ? 'strong' : score >= 45 ? 'fair' : 'weak'; }
  function fitBadge(score) {
    const band = fitBand(score);
    return make('span', {className: 'fit ' + band}, score + ' \u00b7 ' + band + ' fit');
  }

  async function copy(text, button) {
    try {
      await navigator.clipboard.writeText(text);
      const label = button.textContent;
      button.textContent = 'Copied';
      setTimeout(() => { button.textContent = label; }, 1500);
    } catch (ignored) {
      button.textContent = 'Select the text and copy it';
    }
  }

  document.addEventListener('DOMContentLoaded', () => {
    const reload = document.getElementById('reload-button');
    if (reload) reload.addEventListener('click', () => location.reload());
    const support = document.getElementById('support');
    if (support && !support.querySelector('a').textContent.trim()) support.hidden = true;
    keepAlive();
  });

  return {api, errorText, setMessage, make, copy, showReload, fitBadge};
})();
