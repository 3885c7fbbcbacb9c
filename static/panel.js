// The control panel page: the first run in steps, the dashboard, the settings drawn from the
// schema, and the user's own AI model. One module per view; this one switches between them and
// starts the page.
import {fillNamedFields, loadConfig, saveFields, state} from './panel-fields.js';
import {renderSettings, wireTabs} from './panel-settings.js';
import {ready, refreshReady, startBot, wireSearch, wireUpload} from './panel-start.js';
import {answerAsk, checkUpdate, loadMeter, loadPageCheck, loadQuestions, loadReview, loadBoost,
        pollLog, pollStatus, rewrite, startPageCheck, wireLog, wireReview} from './panel-dashboard.js';
import {loadAi, wireAi} from './panel-ai.js';

const {api, errorText, setMessage, copy} = Panel;
const $ = (id) => document.getElementById(id);

// ---- Views -------------------------------------------------------------------------------
const VIEWS = ['start', 'dashboard', 'settings', 'ai'];
function showView(name) {
  if (!VIEWS.includes(name)) name = 'dashboard';
  for (const view of VIEWS) $('view-' + view).hidden = view !== name;
  for (const link of document.querySelectorAll('nav a[data-view]')) {
    if (link.dataset.view === name) link.setAttribute('aria-current', 'page');
    else link.removeAttribute('aria-current');
  }
}
window.addEventListener('hashchange', () => {
  const [view, target] = location.hash.slice(1).split('/');
  showView(view);
  if (target) focusField(target);
});

function focusField(qualified) {
  const input = document.getElementById('input-' + qualified);
  if (!input) return;
  input.scrollIntoView({block: 'center'});
  input.focus();
}

// A settings file that cannot be read shows as empty fields: say at the top that nothing is
// lost and what to do, before the person types everything in again.
function showDamaged(readiness) {
  const damaged = (readiness && readiness.damaged) || [];
  $('damaged-banner').hidden = damaged.length === 0;
  $('damaged-text').replaceChildren(...damaged.map((sentence) => {
    const line = document.createElement('p');
    line.textContent = sentence;
    return line;
  }));
}

// ---- Start-up -----------------------------------------------------------------------------
async function init() {
  wireUpload();
  wireSearch();
  wireLog();
  wireReview();
  wireAi();
  wireTabs();
  for (const id of ['profile-form', 'account-form']) {
    $(id).addEventListener('submit', (event) => { event.preventDefault(); saveFields(event.target); });
  }
  $('start-first').addEventListener('click', () => startBot($('start-message'), $('ready-list')));
  $('run-start').addEventListener('click', () => startBot($('run-message'), $('run-missing')));
  $('pause-restart').addEventListener('click', () => startBot($('run-message'), $('run-missing')));
  $('run-stop').addEventListener('click', async () => {
    $('run-stop').disabled = true;
    setMessage($('run-message'), 'Stopping…', 'info');
    const reply = await api('/api/stop', {method: 'POST'});
    setMessage($('run-message'), reply.ok ? 'Stopped.' : errorText(reply), reply.ok ? 'ok' : 'bad');
    pollStatus();
  });
  $('check-start').addEventListener('click', startPageCheck);
  $('ask-submit').addEventListener('click', () => answerAsk('submit'));
  $('ask-skip').addEventListener('click', () => answerAsk('skip'));
  $('rewrite-resume').addEventListener('click', () => rewrite('resume'));
  $('rewrite-linkedin').addEventListener('click', () => rewrite('linkedin'));
  for (const button of document.querySelectorAll('[data-copy]')) {
    button.addEventListener('click', () => copy($(button.dataset.copy).value, button));
  }

  // Asked for together; the check list is drawn once the settings are.
  const readyReply = api('/api/ready');
  const [schemaReply] = await Promise.all([api('/api/schema'), loadConfig(), loadAi()]);
  state.schema = schemaReply.ok ? schemaReply.data : [];
  fillNamedFields();
  renderSettings();
  await refreshReady(readyReply);
  showDamaged(ready.last);
  const [view, target] = location.hash.slice(1).split('/');
  showView(view || (ready.last && ready.last.ready ? 'dashboard' : 'start'));
  if (target) focusField(target);
  performance.mark('panel-first-view');
  pollStatus();
  pollLog();
  loadReview();
  loadQuestions();
  loadMeter();
  loadBoost();
  checkUpdate();
  loadPageCheck();
  setInterval(pollStatus, 2000);
  setInterval(pollLog, 1500);
  setInterval(loadReview, 60000);
  setInterval(loadQuestions, 30000);
  setInterval(loadMeter, 15000);
}
document.addEventListener('DOMContentLoaded', init);
