// The Dashboard: the bot's state and log, a test-mode application to decide, a pause explained,
// the jobs a run applies to next, the page check, questions the bot could not answer, the daily
// meter, reviews, rewrites and the update banner.
import {modelAvailable} from './panel-ai.js';

const {api, errorText, setMessage, make, fitBadge} = Panel;
const $ = (id) => document.getElementById(id);
// Links that come from outside (a service, a page the bot read) are shown only as web addresses.
const webLink = (link) => (typeof link === 'string' && /^https?:\/\/[^\s]+$/i.test(link) ? link : '');

// ---- Status, question, pause --------------------------------------------------------------
let currentAsk = null;
let wasRunning = null;
export async function pollStatus() {
  let reply;
  try { reply = await api('/api/status'); } catch (ignored) { return; }
  if (!reply.ok) return;
  const status = reply.data;
  const pill = $('bot-state');
  pill.className = 'pill' + (status.running ? ' running' : status.paused ? ' paused' : '');
  pill.textContent = status.running ? 'Running' : status.paused ? 'Paused' : 'Not running';
  $('run-text').textContent = status.running
    ? 'The bot is applying for you. You can keep using your computer; leave its Chrome window alone.'
    : 'The bot is not running.';
  $('run-start').disabled = status.running;
  // The check and a run can't share Chrome: while the bot runs, the check waits.
  if (!checking) $('check-start').disabled = status.running;
  $('run-stop').disabled = !status.running;
  if (wasRunning !== null && wasRunning !== status.running) {
    loadQuestions();
    loadMeter();
  }
  wasRunning = status.running;
  showQueue(status.running);

  const ask = status.ask;
  $('ask-card').hidden = !ask;
  if (ask && (!currentAsk || currentAsk.id !== ask.id)) {
    currentAsk = ask;
    $('ask-job').textContent = (ask.title || 'A job') + (ask.company ? ' at ' + ask.company : '');
    $('ask-link').href = webLink(ask.link) || '#';
    $('ask-link').hidden = !webLink(ask.link);
    setMessage($('ask-message'), '', 'info');
    $('ask-submit').disabled = $('ask-skip').disabled = false;
  }
  if (!ask) currentAsk = null;

  const waiting = status.waiting;
  $('wait-card').hidden = !waiting;
  if (waiting) {
    $('wait-title').textContent = waiting.title;
    $('wait-text').textContent = waiting.text + ' ' + waitedFor(waiting.since);
  }
  // A tab in the background still tells the person that something waits for them.
  document.title = (ask || waiting ? '(1) ' + appName + ' \u2013 waiting for you' : pageTitle);

  const pause = status.paused;
  $('pause-card').hidden = !pause;
  if (pause) {
    $('pause-title').textContent = pause.title;
    $('pause-text').textContent = pause.text + pausedAt(pause.at);
    // Restarting into the same changed page only stops again; the page check says more.
    $('pause-restart').hidden = !pause.restart;
  }
}
const pageTitle = document.title;
const appName = pageTitle.split(':')[0];
function waitedFor(since) {
  const minutes = Math.floor(Math.max(0, Date.now() / 1000 - (since || 0)) / 60);
  return minutes < 1 ? 'It started waiting just now.'
    : 'It has waited ' + minutes + (minutes === 1 ? ' minute.' : ' minutes.');
}
function pausedAt(at) {
  return at ? ' (That was on ' + new Date(at * 1000).toLocaleString([], {dateStyle: 'medium', timeStyle: 'short'}) + '.)' : '';
}
// ---- The jobs the run applies to next -------------------------------------------------------
// Asked for only while a run goes on, with the status poll; drawn again only when it changed, so
// a link the person is about to press stays where it is.
let shownQueue = '';
async function showQueue(running) {
  let queue = null;
  if (running) {
    try {
      const reply = await api('/api/queue');
      if (reply.ok) queue = reply.data;
    } catch (ignored) { /* the offline banner says it */ }
  }
  const collecting = !!queue && queue.running && queue.stage === 'collecting';
  const applying = !!queue && queue.running && queue.stage === 'applying' && queue.next.length > 0;
  const drawn = collecting || applying ? JSON.stringify([queue.stage, queue.read, queue.waiting, queue.next]) : '';
  if (drawn === shownQueue) return;
  shownQueue = drawn;
  $('queue-card').hidden = !collecting && !applying;
  $('queue-collecting').hidden = !collecting;
  $('queue-applying').hidden = !applying;
  if (collecting) {
    $('queue-read').textContent = 'Reading job postings to rank them: ' +
      (queue.read > 0 ? plural(queue.read, 'posting', 'postings') + ' read so far.' : 'none read yet.');
  }
  if (applying) {
    $('queue-list').replaceChildren(...queue.next.map(queuedJob));
    const more = queue.waiting - queue.next.length;
    $('queue-more').hidden = more <= 0;
    $('queue-more').textContent = more > 0 ? '\u2026and ' + plural(more, 'more job', 'more jobs') + ' waiting.' : '';
  }
}
function queuedJob(job) {
  const link = webLink(job.job_link);
  const title = job.title || 'A job';
  return make('li', {},
    make('div', {className: 'queue-head'},
      fitBadge(job.score),
      make('span', {className: 'queue-job'},
        link ? make('a', {href: link, target: '_blank', rel: 'noopener'}, title) : title,
        job.company ? ' at ' + job.company : '')),
    job.reason ? make('p', {className: 'fit-reason'}, job.reason) : null);
}

// ---- The page check -----------------------------------------------------------------------
let checking = false;
export async function loadPageCheck() {
  let reply;
  try { reply = await api('/api/page-check'); } catch (ignored) { return; }
  if (!reply.ok) return;
  const {running, checked_at: checkedAt, items = [], error, language} = reply.data;
  const message = $('check-message');
  checking = running;
  $('check-start').disabled = running;
  $('check-items').replaceChildren();
  if (running) {
    setMessage(message, 'Checking LinkedIn\'s pages now. It takes a minute or two; "What the bot is doing" ' +
      'below shows each step.', 'info');
    setTimeout(loadPageCheck, 2000);
    return;
  }
  if (!checkedAt) return;
  const parsed = new Date(checkedAt.replace(' ', 'T'));
  const checked = isNaN(parsed) ? checkedAt : parsed.toLocaleString();
  const missing = items.filter(item => item.found === 'missing');
  const old = items.filter(item => item.found === 'fallback');
  if (language) {
    setMessage(message, 'Checked ' + checked + ': ' + language, 'bad');
  } else if (error) {
    setMessage(message, 'The check of ' + checked + ' could not finish. ' + error +
      ' Check that you can sign in to LinkedIn, then try again.', 'bad');
  } else if (missing.length) {
    setMessage(message, 'Checked ' + checked + ': the bot can no longer find ' + missing.length +
      (missing.length === 1 ? ' thing' : ' things') + ' it needs on LinkedIn\'s pages. A run would record ' +
      'those jobs as failed and stop after 3 in a row. Wait for an update of this app before you start a run.',
      'bad');
  } else if (old.length) {
    setMessage(message, 'Checked ' + checked + ': the bot finds everything it needs, ' + old.length +
      ' of them only by LinkedIn\'s old names. Runs work today; an update of this app will follow ' +
      'LinkedIn\'s changes.', 'ok');
  } else {
    setMessage(message, 'All good (checked ' + checked + '): the bot finds everything it needs on ' +
      'LinkedIn\'s pages.', 'ok');
  }
  for (const item of [...missing, ...old]) {
    $('check-items').append(make('li', {className: item.found === 'missing' ? 'bad' : ''}, item.sentence));
  }
}
export async function startPageCheck() {
  $('check-start').disabled = true;
  const reply = await api('/api/page-check', {method: 'POST'});
  if (!reply.ok) {
    setMessage($('check-message'), errorText(reply), 'bad');
    $('check-start').disabled = false;
    return;
  }
  resetLog();
  loadPageCheck();
}
export async function answerAsk(decision) {
  if (!currentAsk) return;
  $('ask-submit').disabled = $('ask-skip').disabled = true;
  const reply = await api('/api/ask', {method: 'POST', body: {id: currentAsk.id, decision}});
  if (reply.ok) {
    setMessage($('ask-message'), decision === 'submit' ? 'Sending it now.' : 'Skipped. The bot goes on to the next job.', 'ok');
  } else {
    setMessage($('ask-message'), errorText(reply), 'bad');
  }
  setTimeout(pollStatus, 500);
}

// ---- The run log --------------------------------------------------------------------------
let logOffset = 0;
let follow = true;
const MAX_LOG_CHARACTERS = 200000;
export function resetLog() {
  logOffset = 0;
  $('log').textContent = '';
  $('log').dataset.started = '1';
  follow = true;
  $('log-latest').hidden = true;
}
export async function pollLog() {
  let reply;
  try { reply = await api('/api/logs?offset=' + logOffset); } catch (ignored) { return; }
  if (!reply.ok) return;
  const {content, next_offset: next} = reply.data;
  const log = $('log');
  // A restarted bot starts a new, shorter log: the panel then answers from its beginning.
  if (next < logOffset) log.textContent = '';
  if (content && log.dataset.started !== '1') log.textContent = '';  // the placeholder
  if (content) {
    log.dataset.started = '1';
    log.append(content);
    if (log.textContent.length > MAX_LOG_CHARACTERS) log.textContent = log.textContent.slice(-MAX_LOG_CHARACTERS / 2);
    if (follow) log.scrollTop = log.scrollHeight;
  }
  logOffset = next;
}
export function wireLog() {
  const log = $('log');
  log.addEventListener('scroll', () => {
    follow = log.scrollTop + log.clientHeight >= log.scrollHeight - 24;
    $('log-latest').hidden = follow;
  });
  $('log-latest').addEventListener('click', () => {
    follow = true;
    log.scrollTop = log.scrollHeight;
    $('log-latest').hidden = true;
  });
}

// ---- Questions the bot could not answer -------------------------------------------------------
const CHOICE_KINDS = ['select', 'radio', 'checkbox group', 'checkbox'];
function questionForm(question, saved) {
  const box = make('form', {className: 'card', noValidate: true});
  const titleId = 'q-' + question.id + (saved ? '-saved' : '');
  const forget = make('button', {type: 'button', className: 'danger'}, saved ? 'Forget this answer' : 'Not now, dismiss');
  forget.addEventListener('click', async () => {
    const reply = await api('/api/questions/forget', {method: 'POST', body: {id: question.id}});
    if (reply.ok) renderQuestions(reply.data);
    else setMessage($('questions-message'), errorText(reply), 'bad');
  });
  const forgetRow = make('div', {className: 'row', style: 'margin-top: 8px'}, forget);
  // A hand-edited or damaged file can hold an entry without its wording: there is nothing to
  // answer, and an answer to it would never match a form, so the only step left is to clear it.
  if (!question.label) {
    box.append(make('h3', {id: titleId}, 'A question without its wording'),
      make('p', {className: 'muted'}, saved
        ? 'This saved answer was stored without its question, so the bot cannot use it. Forget it; the bot asks again the next time a form shows the question.'
        : 'This question was stored without its text, so there is nothing to answer. Dismiss it; the bot asks again the next time a form shows it.'),
      forgetRow);
    return box;
  }
  box.append(make('h3', {id: titleId}, question.label));
  if (!saved) {
    const job = question.job || {};
    const where = job.title ? ' Last seen on "' + job.title + '"' + (job.company ? ' at ' + job.company : '') + '.' : '';
    box.append(make('p', {className: 'muted'},
      'Held up ' + question.seen + (question.seen === 1 ? ' job.' : ' jobs.') + where));
  }
  const current = saved ? question.answer : null;
  const send = async (answer) => {
    const reply = await api('/api/questions/answer', {method: 'POST', body: {id: question.id, answer}});
    setMessage($('questions-message'), reply.ok ? 'Saved: the bot will use it from its next run.' : errorText(reply), reply.ok ? 'ok' : 'bad');
    if (reply.ok) renderQuestions(reply.data);
  };
  if (question.kind === 'checkbox group') {
    const group = make('fieldset', {'aria-labelledby': titleId});
    question.options.forEach((option, i) => {
      const id = titleId + '-o' + i;
      const input = make('input', {type: 'checkbox', id, value: option,
                                   checked: Array.isArray(current) && current.includes(option)});
      group.append(make('div', {className: 'check'}, input, make('label', {for: id}, option)));
    });
    box.append(group, make('button', {type: 'submit'}, 'Save answer'));
    box.addEventListener('submit', (event) => {
      event.preventDefault();
      send([...group.querySelectorAll('input:checked')].map((i) => i.value));
    });
  } else if (CHOICE_KINDS.includes(question.kind)) {
    const row = make('div', {className: 'row', role: 'group', 'aria-labelledby': titleId});
    for (const option of question.options) {
      const button = make('button', {type: 'button', className: option === current ? '' : 'secondary',
                                     'aria-pressed': option === current ? 'true' : 'false'}, option);
      button.addEventListener('click', () => send(option));
      row.append(button);
    }
    box.append(row);
  } else {
    const id = titleId + '-text';
    const input = make(question.kind === 'textarea' ? 'textarea' : 'input', {id, 'aria-labelledby': titleId});
    if (input.tagName === 'INPUT') input.type = 'text';
    input.value = typeof current === 'string' ? current : '';
    box.append(input, make('div', {className: 'row'}, make('button', {type: 'submit'}, 'Save answer')));
    box.addEventListener('submit', (event) => { event.preventDefault(); send(input.value); });
  }
  box.append(forgetRow);
  return box;
}
function renderQuestions(data) {
  const waiting = data.waiting || [];
  const saved = data.saved || [];
  const problems = data.problems || [];
  $('questions-card').hidden = waiting.length === 0 && saved.length === 0 && problems.length === 0;
  $('questions-problem').hidden = problems.length === 0;
  $('questions-problem').textContent = problems.join(' ');
  $('questions-count').textContent = waiting.length;
  $('questions-count').hidden = waiting.length === 0;
  $('questions-waiting').replaceChildren(...(waiting.length
    ? waiting.map((q) => questionForm(q, false))
    : [make('p', {className: 'muted'}, 'Nothing waiting. New questions show up here after a run.')]));
  $('questions-saved-box').hidden = saved.length === 0;
  $('saved-count').textContent = saved.length;
  $('questions-saved').replaceChildren(...saved.map((q) => questionForm(q, true)));
  waitingCount = waiting.length;
  renderSkippedNote();
}
let waitingCount = 0;
export async function loadQuestions() {
  const reply = await api('/api/questions');
  if (reply.ok) renderQuestions(reply.data);
}

// ---- Daily meter --------------------------------------------------------------------------
function plural(count, one, many) { return count + ' ' + (count === 1 ? one : many); }
function localTime(text) {
  const when = new Date(String(text).slice(0, 19).replace(' ', 'T'));
  return isNaN(when) ? text : when.toLocaleString([], {dateStyle: 'medium', timeStyle: 'short'});
}
export async function loadMeter() {
  const reply = await api('/api/meter');
  if (!reply.ok) return;
  const meter = reply.data;
  $('meter-today').textContent = 'Easy Apply applications sent today: ' + meter.today + '.';
  const limit = meter.daily_limit;
  $('meter-limit').hidden = !limit;
  if (limit) {
    $('meter-limit').textContent = 'The last run stopped at LinkedIn\'s daily limit on ' +
      localTime(limit.at) + ', after ' + plural(limit.sent, 'application', 'applications') +
      ' that day. LinkedIn lifts the limit after about a day.';
  }
  skippedForQuestions = meter.last_run ? meter.last_run.skipped_for_questions : 0;
  renderSkippedNote();
}
// After a run that skipped jobs for open questions: what that means and where to answer.
let skippedForQuestions = 0;
function renderSkippedNote() {
  const skipped = skippedForQuestions;
  const note = $('meter-skipped');
  note.hidden = !(skipped > 0);
  if (skipped > 0 && waitingCount > 0) {
    note.replaceChildren('The last run skipped ' + plural(skipped, 'job', 'jobs') +
      ' because of questions it could not answer. ',
      make('a', {href: '#questions-card'}, 'Answer them in “Questions waiting for you”'),
      '; the next run uses your answers.');
  } else if (skipped > 0) {
    note.textContent = 'The last run skipped ' + plural(skipped, 'job', 'jobs') +
      ' because of questions you have answered since. The next run applies to them.';
  }
}

// ---- Review -------------------------------------------------------------------------------
export async function loadReview() {
  const reply = await api('/api/review');
  if (!reply.ok) return;
  $('review-card').hidden = !reply.data.ask;
  $('review-count').textContent = reply.data.applied;
}
export function wireReview() {
  const form = $('review-form');
  const message = form.querySelector('.message');
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const body = {name: $('review-name').value, city: $('review-city').value,
                  rating: Number($('review-rating').value), body: $('review-body').value,
                  consent: $('review-consent').checked};
    const reply = await api('/api/review', {method: 'POST', body});
    if (reply.ok) {
      setMessage(message, 'Thank you! Your review was sent.', 'ok');
      setTimeout(() => { $('review-card').hidden = true; }, 2500);
    } else {
      setMessage(message, 'Not sent: ' + errorText(reply), 'bad');
    }
  });
  $('review-dismiss').addEventListener('click', async () => {
    await api('/api/review/dismiss', {method: 'POST'});
    $('review-card').hidden = true;
  });
}

// ---- Rewrites -----------------------------------------------------------------------------

function showLimits(limits) {
  for (const kind of ['resume', 'linkedin']) {
    const left = limits[kind].left;
    $('left-' + kind).textContent = left > 0
      ? left + ' of ' + limits[kind].limit + ' rewrites left today.'
      : 'No rewrites left today. Come back tomorrow.';
    $('rewrite-' + kind).disabled = left <= 0 || !modelAvailable();
  }
}
export async function loadBoost() {
  const reply = await api('/api/boost/status');
  if (reply.ok) showLimits(reply.data.limits);
  $('rewrite-needs-model').hidden = modelAvailable();
}
export async function rewrite(kind) {
  const button = $('rewrite-' + kind);
  const message = $('rewrite-' + kind + '-message');
  button.disabled = true;
  setMessage(message, 'Rewriting… this takes up to a minute.', 'info');
  let reply;
  try {
    if (kind === 'resume') {
      reply = await api('/api/boost/resume', {method: 'POST'});
    } else if ($('profile-pdf').files[0]) {
      const form = new FormData();
      form.append('profile_pdf', $('profile-pdf').files[0]);
      reply = await api('/api/boost/linkedin', {method: 'POST', form});
    } else {
      reply = await api('/api/boost/linkedin', {method: 'POST', body: {profile: $('profile-text').value}});
    }
  } catch (error) {
    setMessage(message, error.message, 'bad');
    button.disabled = false;
    return;
  }
  if (!reply.ok) {
    setMessage(message, errorText(reply), 'bad');
    loadBoost();
    return;
  }
  setMessage(message, 'Done. Read it through before you use it.', 'ok');
  const data = reply.data;
  if (kind === 'resume') {
    $('resume-score').textContent = data.score;
    $('resume-summary').textContent = data.summary;
    $('resume-fixes').replaceChildren(...data.fixes.map((fix) => make('li', {}, fix)));
    $('resume-text').value = data.resume;
    $('resume-result').hidden = false;
  } else {
    $('li-headline').value = data.headline;
    $('li-about').value = data.about;
    $('li-skills').textContent = data.skills.join(', ');
    $('li-tips').replaceChildren(...data.tips.map((tip) => make('li', {}, tip)));
    $('linkedin-result').hidden = false;
  }
  showLimits(data.limits);
}

// ---- Update check -------------------------------------------------------------------------
export async function checkUpdate() {
  try {
    const reply = await api('/api/update-check');
    if (!reply.ok || !reply.data.update_available) return;
    $('update-text').textContent = 'Version ' + reply.data.latest + ' is available (you have ' + reply.data.current + ').';
    $('update-link').href = webLink(reply.data.download_url) || '#';
    $('update-link').hidden = !webLink(reply.data.download_url);
    $('update-banner').hidden = false;
  } catch (ignored) { /* no banner */ }
}
