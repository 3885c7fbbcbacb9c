// The control panel page: the first run in steps, the dashboard, the settings drawn from the
// schema, and the user's own AI model.
'use strict';

(() => {
  const {api, errorText, setMessage, make, copy} = Panel;
  const $ = (id) => document.getElementById(id);
  const PASSWORD_MASK = '\u2022'.repeat(8);

  let schema = [];        // [{section (tab), fields: [...]}]
  let config = {};        // {module: {key: value}}
  let aiModel = {};       // GET /api/ai-model
  let lastReady = null;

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

  // ---- Fields drawn from the schema ---------------------------------------------------------
  function fieldOf(qualified) {
    const [module, key] = qualified.split('.');
    for (const tab of schema) {
      for (const field of tab.fields) {
        if (field.config_module === module && field.key === key) return field;
      }
    }
    return null;
  }
  function valueOf(module, key) {
    return config[module] ? config[module][key] : undefined;
  }

  // A field's box. The getting-started steps and the settings tabs show some fields twice, so
  // the tabs' element ids carry a prefix of their own.
  function renderField(field, prefix = '') {
    const qualified = field.config_module + '.' + field.key;
    const id = prefix + 'input-' + qualified;
    const helpId = prefix + 'help-' + qualified;
    const errorId = prefix + 'error-' + qualified;
    const value = valueOf(field.config_module, field.key);
    const box = make('div', {className: 'field', id: prefix + 'field-' + qualified, dataset: {qualified, type: field.type}});
    let input;
    if (field.type === 'bool') {
      box.classList.add('check');
      input = make('input', {type: 'checkbox', id, checked: value === true});
      box.append(input, make('label', {for: id}, field.label));
      if (field.help) box.append(make('span', {className: 'help', id: helpId}, field.help));
    } else {
      box.append(make('label', {for: id}, field.label));
      if (field.type === 'textarea' || field.type === 'list') {
        input = make('textarea', {id});
        input.value = field.type === 'list' ? (Array.isArray(value) ? value.join('\n') : (value || '')) : (value ?? '');
      } else if (field.type === 'select') {
        input = make('select', {id});
        for (const option of field.options || []) {
          input.append(make('option', {value: option}, option === '' ? '(no preference)' : option));
        }
        input.value = value ?? '';
      } else if (field.type === 'password') {
        input = make('input', {type: 'password', id, autocomplete: 'new-password'});
        const stored = value === PASSWORD_MASK;
        input.placeholder = stored ? 'A password is stored. Type a new one to replace it.' : '';
        input.dataset.stored = stored ? '1' : '';
      } else {
        input = make('input', {type: 'text', id, autocomplete: 'off'});
        if (field.type === 'number') input.inputMode = 'decimal';
        input.value = value === null || value === undefined ? '' : String(value);
      }
      box.append(input);
      const help = field.type === 'list' ? (field.help ? field.help + ' One per line.' : 'One per line.') : field.help;
      if (help) box.append(make('span', {className: 'help', id: helpId}, help));
    }
    box.append(make('span', {className: 'error', id: errorId, role: 'alert'}));
    input.setAttribute('aria-describedby', (field.help || field.type === 'list' ? helpId + ' ' : '') + errorId);
    return box;
  }

  function readField(box) {
    const input = box.querySelector('input, textarea, select');
    switch (box.dataset.type) {
      case 'bool': return input.checked;
      case 'list': return input.value.split('\n').map((s) => s.trim()).filter((s) => s);
      case 'password':
        if (input.value === '' && input.dataset.stored) return PASSWORD_MASK;
        return input.value;
      default: return input.value;
    }
  }

  function clearErrors(form) {
    for (const box of form.querySelectorAll('.field')) {
      box.classList.remove('invalid');
      const error = box.querySelector('.error');
      if (error) error.textContent = '';
      const input = box.querySelector('input, textarea, select');
      if (input) input.removeAttribute('aria-invalid');
    }
  }

  function showFieldError(form, qualified, text) {
    const box = form.querySelector('.field[data-qualified="' + qualified + '"]');
    if (!box) return false;
    box.classList.add('invalid');
    box.querySelector('.error').textContent = text;
    const input = box.querySelector('input, textarea, select');
    input.setAttribute('aria-invalid', 'true');
    input.focus();
    return true;
  }

  // Saves the fields of `form` (plus `extra` {module: {key: value}}); errors go beside their field.
  async function saveFields(form, extra = {}) {
    const message = form.querySelector(':scope > .message');
    clearErrors(form);
    const body = {};
    for (const box of form.querySelectorAll('.field[data-qualified]')) {
      const [module, key] = box.dataset.qualified.split('.');
      (body[module] = body[module] || {})[key] = readField(box);
    }
    for (const [module, values] of Object.entries(extra)) Object.assign(body[module] = body[module] || {}, values);
    setMessage(message, 'Saving…', 'info');
    const reply = await api('/api/config', {method: 'POST', body});
    if (!reply.ok) {
      const text = errorText(reply, 'Could not save.');
      const field = reply.data.field;
      // A rule's own message is written for the settings file; the hint says it for this form.
      const plain = reply.data.hint || 'This value is not right: ' + text.replace(/^Invalid value for '[^']*': /, '') + '.';
      if (field && showFieldError(form, field, plain)) {
        setMessage(message, 'Not saved: correct the field marked in red.', 'bad');
      } else {
        setMessage(message, 'Not saved: ' + text, 'bad');
      }
      return false;
    }
    await loadConfig();
    // The other view shows some of the same fields: bring them up to date.
    if (form.closest('#view-settings')) fillNamedFields(); else renderSettings();
    setMessage(message, 'Saved.', 'ok');
    refreshReady();
    return true;
  }

  function fillNamedFields() {
    for (const holder of document.querySelectorAll('[data-fields]')) {
      holder.replaceChildren();
      for (const qualified of holder.dataset.fields.split(' ')) {
        const field = fieldOf(qualified);
        if (field) holder.append(renderField(field));
      }
    }
    const location = valueOf('search', 'search_location');
    const input = $('input-search.search_location');
    if (document.activeElement !== input) input.value = location || '';
  }

  async function loadConfig() {
    const reply = await api('/api/config');
    if (reply.ok) config = reply.data;
  }

  // ---- Settings tabs ------------------------------------------------------------------------
  function renderSettings() {
    const tabs = $('settings-tabs');
    const panels = $('settings-panels');
    tabs.replaceChildren();
    panels.replaceChildren();
    schema.forEach((tab, index) => {
      const tabId = 'tab-' + index;
      const panelId = 'panel-' + index;
      const button = make('button', {type: 'button', id: tabId, role: 'tab', 'aria-controls': panelId,
                                     'aria-selected': index === 0 ? 'true' : 'false', tabIndex: index === 0 ? 0 : -1},
                          tab.section);
      tabs.append(button);
      const form = make('form', {className: 'card', id: panelId, role: 'tabpanel', 'aria-labelledby': tabId, noValidate: true});
      form.hidden = index !== 0;
      const advanced = make('details', {className: 'advanced'}, make('summary', {}, 'More options'));
      for (const field of tab.fields) (field.advanced ? advanced : form).append(renderField(field, 'set-'));
      if (advanced.children.length > 1) form.append(advanced);
      form.append(make('div', {className: 'row'}, make('button', {type: 'submit'}, 'Save ' + tab.section)),
                  make('p', {className: 'message', role: 'status', 'aria-live': 'polite'}));
      form.addEventListener('submit', (event) => { event.preventDefault(); saveFields(form); });
      panels.append(form);
    });
  }
  function wireTabs() {
    const tabs = $('settings-tabs');
    tabs.addEventListener('click', (event) => {
      const button = event.target.closest('[role="tab"]');
      if (button) selectTab(button);
    });
    tabs.addEventListener('keydown', (event) => {
      const all = [...tabs.querySelectorAll('[role="tab"]')];
      const at = all.indexOf(document.activeElement);
      if (at < 0) return;
      const step = event.key === 'ArrowRight' ? 1 : event.key === 'ArrowLeft' ? -1 : 0;
      if (!step) return;
      event.preventDefault();
      const next = all[(at + step + all.length) % all.length];
      selectTab(next);
      next.focus();
    });
  }
  function selectTab(button) {
    for (const tab of document.querySelectorAll('#settings-tabs [role="tab"]')) {
      const selected = tab === button;
      tab.setAttribute('aria-selected', selected ? 'true' : 'false');
      tab.tabIndex = selected ? 0 : -1;
      $(tab.getAttribute('aria-controls')).hidden = !selected;
    }
  }

  // ---- Step 1: the résumé -------------------------------------------------------------------
  async function uploadResume(file) {
    const message = $('resume-message');
    if (!file) return;
    setMessage(message, 'Uploading and reading "' + file.name + '"… this can take up to a minute.', 'info');
    const form = new FormData();
    form.append('resume', file, file.name);
    let reply;
    try {
      reply = await api('/api/resume', {method: 'POST', form});
    } catch (error) {
      setMessage(message, error.message, 'bad');
      return;
    }
    if (!reply.ok) {
      setMessage(message, errorText(reply, 'The résumé could not be saved.'), 'bad');
      return;
    }
    setMessage(message, reply.data.message, reply.data.autofilled ? 'ok' : 'warn');
    $('step-resume').classList.add('done');
    await loadConfig();
    fillNamedFields();
    renderSettings();
    refreshReady();
  }
  function wireUpload() {
    const drop = $('resume-drop');
    const input = $('resume-file');
    input.addEventListener('change', () => uploadResume(input.files[0]).finally(() => { input.value = ''; }));
    for (const name of ['dragenter', 'dragover']) {
      drop.addEventListener(name, (event) => { event.preventDefault(); drop.classList.add('over'); });
    }
    for (const name of ['dragleave', 'drop']) {
      drop.addEventListener(name, () => drop.classList.remove('over'));
    }
    drop.addEventListener('drop', (event) => {
      event.preventDefault();
      uploadResume(event.dataTransfer.files[0]);
    });
  }

  // ---- Step 3: the place --------------------------------------------------------------------
  let checkedPlace = null;  // {typed, save, country}
  async function checkPlace() {
    const input = $('input-search.search_location');
    const result = $('location-result');
    const typed = input.value.trim();
    if (!typed) {
      setMessage(result, 'Type a city or a country first.', 'bad');
      return null;
    }
    setMessage(result, 'Asking LinkedIn what it will search for…', 'info');
    const reply = await api('/api/location/check?q=' + encodeURIComponent(typed));
    if (!reply.ok) {
      setMessage(result, errorText(reply), 'bad');
      return null;
    }
    const found = reply.data;
    checkedPlace = {typed, save: found.save, country: found.country};
    if (!found.linkedin) {
      setMessage(result, 'LinkedIn did not say how it reads "' + found.search + '". It will be saved as you typed it; check the spelling.', 'warn');
    } else if (found.ok) {
      setMessage(result, 'LinkedIn will search in: ' + found.linkedin + '.', 'ok');
    } else {
      setMessage(result, 'LinkedIn reads this as "' + found.linkedin + '", which does not look like the place you typed. Add the country, e.g. "' + found.search + ', United States".', 'warn');
    }
    return checkedPlace;
  }
  function wireSearch() {
    $('location-check').addEventListener('click', checkPlace);
    $('input-search.search_location').addEventListener('input', () => { checkedPlace = null; });
    $('search-form').addEventListener('submit', async (event) => {
      event.preventDefault();
      const form = event.target;
      const typed = $('input-search.search_location').value.trim();
      let save = typed;
      if (typed && (!checkedPlace || checkedPlace.typed !== typed)) {
        const checked = await checkPlace();
        if (checked) save = checked.save;
      } else if (checkedPlace) {
        save = checkedPlace.save;
      }
      const box = $('field-search.search_location');
      box.classList.remove('invalid');
      box.querySelector('.error').textContent = '';
      const extra = {search: {search_location: save}};
      // Work-authorization answers depend on the country the user lives in: the place they
      // search in is the best guess while they have not said.
      const country = checkedPlace && checkedPlace.typed === typed ? checkedPlace.country : null;
      if (country && !valueOf('personals', 'country')) extra.personals = {country};
      await saveFields(form, extra);
      const countryInput = $('input-personals.country');
      if (extra.personals && countryInput && !countryInput.value) countryInput.value = valueOf('personals', 'country') || '';
      $('input-search.search_location').value = valueOf('search', 'search_location') || save;
    });
  }

  // ---- Step 5 and the dashboard: ready, start, stop -----------------------------------------
  // Where each missing item can be put right: the résumé step, or the field it names.
  const kResumeField = 'questions.default_resume_path';
  function targetOf(item) {
    if (!item.field) return null;
    return item.field === kResumeField ? 'start' : 'start/' + item.field;
  }
  function fillChecklist(list, missing) {
    list.replaceChildren();
    list.classList.toggle('ok', missing.length === 0);
    for (const item of missing) {
      const target = targetOf(item);
      list.append(make('li', {}, target ? make('a', {href: '#' + target}, item.message) : item.message));
    }
  }
  async function refreshReady() {
    const reply = await api('/api/ready');
    if (!reply.ok) return;
    lastReady = reply.data;
    const missing = reply.data.missing || [];
    $('ready-intro').textContent = missing.length
      ? 'Before the bot can start, add what is missing below (each line takes you there):'
      : 'Everything is set. Press Start and watch the bot work on the Dashboard.';
    fillChecklist($('ready-list'), missing);
    $('step-resume').classList.toggle('done', !missing.some((item) => item.field === kResumeField));
  }
  async function startBot(messageElement, listElement) {
    setMessage(messageElement, 'Starting…', 'info');
    const reply = await api('/api/run', {method: 'POST'});
    if (reply.data.running) {
      setMessage(messageElement, '', 'info');
      if (listElement) listElement.replaceChildren();
      resetLog();
      location.hash = '#dashboard';
      pollStatus();
      return true;
    }
    setMessage(messageElement, errorText(reply, 'The bot could not start.'), 'bad');
    if (listElement && reply.data.missing) fillChecklist(listElement, reply.data.missing);
    return false;
  }

  // ---- Status, question, pause --------------------------------------------------------------
  let currentAsk = null;
  let wasRunning = null;
  async function pollStatus() {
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

    const ask = status.ask;
    $('ask-card').hidden = !ask;
    if (ask && (!currentAsk || currentAsk.id !== ask.id)) {
      currentAsk = ask;
      $('ask-job').textContent = (ask.title || 'A job') + (ask.company ? ' at ' + ask.company : '');
      $('ask-link').href = ask.link || '#';
      $('ask-link').hidden = !ask.link;
      setMessage($('ask-message'), '', 'info');
      $('ask-submit').disabled = $('ask-skip').disabled = false;
    }
    if (!ask) currentAsk = null;

    const pause = status.paused;
    $('pause-card').hidden = !pause;
    if (pause) $('pause-text').textContent = pauseText(pause);
    // Restarting into the same changed page only stops again; the page check says more.
    const changed = Boolean(pause) && pause.reason === 'page_changed';
    $('pause-restart').hidden = changed;
    $('pause-title').textContent = changed ? 'The bot stopped: LinkedIn\'s page changed' : 'The bot paused itself';
  }
  function pauseText(pause) {
    const when = pause.at ? new Date(pause.at * 1000).toLocaleString() : '';
    const count = pause.applied ?? 0;
    if (pause.reason === 'page_changed') {
      const missing = (pause.detail || '').replace(/^LinkedIn's page changed: /, '') || 'what it needs';
      return 'The bot stopped' + (when ? ' at ' + when : '') + ': on 3 jobs in a row it ' + missing +
        ' on LinkedIn\'s page. LinkedIn has probably released a new version of its site. Those jobs are in ' +
        'the history as failed, not as rejected. Use "Check LinkedIn\'s pages" below to see everything the ' +
        'bot can no longer find; a restart now would most likely stop the same way.';
    }
    if (pause.reason === 'linkedin_limit') {
      return 'LinkedIn says you have reached today\'s limit of Easy Apply applications (' + count +
        ' sent in this run' + (when ? ', at ' + when : '') + '). LinkedIn lifts the limit after about a day: ' +
        'restart tomorrow. Restarting sooner only meets the limit again.';
    }
    return 'The bot stopped after ' + count + ' applications' + (when ? ' (at ' + when + ')' : '') +
      ', as set in Run settings, so that LinkedIn sees a human pace. Restart it whenever you like.';
  }
  // ---- The page check -----------------------------------------------------------------------
  let checking = false;
  async function loadPageCheck() {
    let reply;
    try { reply = await api('/api/page-check'); } catch (ignored) { return; }
    if (!reply.ok) return;
    const {running, checked_at: checkedAt, items = [], error} = reply.data;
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
    if (error) {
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
  async function startPageCheck() {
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
  async function answerAsk(decision) {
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
  function resetLog() {
    logOffset = 0;
    $('log').textContent = '';
    $('log').dataset.started = '1';
    follow = true;
    $('log-latest').hidden = true;
  }
  async function pollLog() {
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
  function wireLog() {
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
    $('questions-card').hidden = waiting.length === 0 && saved.length === 0;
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
  async function loadQuestions() {
    const reply = await api('/api/questions');
    if (reply.ok) renderQuestions(reply.data);
  }

  // ---- Daily meter --------------------------------------------------------------------------
  function plural(count, one, many) { return count + ' ' + (count === 1 ? one : many); }
  function localTime(text) {
    const when = new Date(String(text).slice(0, 19).replace(' ', 'T'));
    return isNaN(when) ? text : when.toLocaleString([], {dateStyle: 'medium', timeStyle: 'short'});
  }
  async function loadMeter() {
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
  async function loadReview() {
    const reply = await api('/api/review');
    if (!reply.ok) return;
    $('review-card').hidden = !reply.data.ask;
    $('review-count').textContent = reply.data.applied;
  }
  function wireReview() {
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
  function modelAvailable() { return aiModel.service || aiModel.ready; }
  function showLimits(limits) {
    for (const kind of ['resume', 'linkedin']) {
      const left = limits[kind].left;
      $('left-' + kind).textContent = left > 0
        ? left + ' of ' + limits[kind].limit + ' rewrites left today.'
        : 'No rewrites left today. Come back tomorrow.';
      $('rewrite-' + kind).disabled = left <= 0 || !modelAvailable();
    }
  }
  async function loadBoost() {
    const reply = await api('/api/boost/status');
    if (reply.ok) showLimits(reply.data.limits);
    $('rewrite-needs-model').hidden = modelAvailable();
  }
  async function rewrite(kind) {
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

  // ---- Your AI model ------------------------------------------------------------------------
  async function loadAi() {
    const reply = await api('/api/ai-model');
    if (!reply.ok) return;
    aiModel = reply.data;
    $('ai-use').checked = aiModel.use_AI;
    $('ai-provider').value = aiModel.provider;
    $('ai-address').value = aiModel.address;
    $('ai-model').value = aiModel.model;
    $('ai-key').value = '';
    $('ai-key').placeholder = aiModel.key_stored ? 'A key is stored. Type a new one to replace it.' : '';
    $('ai-forget').hidden = !aiModel.key_stored;
    $('ai-service-note').hidden = !aiModel.service;
    $('ai-address-field').hidden = aiModel.provider === 'gemini';
    $('autofill-hint').hidden = modelAvailable();
  }
  function aiCard() {
    const card = {use_AI: $('ai-use').checked, provider: $('ai-provider').value,
                  address: $('ai-address').value, model: $('ai-model').value};
    if ($('ai-key').value.trim()) card.key = $('ai-key').value.trim();
    return card;
  }
  function wireAi() {
    const message = $('ai-message');
    $('ai-provider').addEventListener('change', () => {
      $('ai-address-field').hidden = $('ai-provider').value === 'gemini';
    });
    $('ai-form').addEventListener('submit', async (event) => {
      event.preventDefault();
      setMessage(message, 'Saving…', 'info');
      const reply = await api('/api/ai-model', {method: 'POST', body: aiCard()});
      if (!reply.ok) return setMessage(message, 'Not saved: ' + errorText(reply), 'bad');
      await loadAi();
      loadBoost();
      setMessage(message, 'Saved.' + (aiModel.use_AI && !aiModel.ready ? ' Add a key (or the address of a model on this computer) to use it.' : ''), 'ok');
    });
    $('ai-test').addEventListener('click', async () => {
      setMessage(message, 'Asking the model a short question…', 'info');
      const reply = await api('/api/ai-model/test', {method: 'POST', body: aiCard()});
      if (!reply.ok) return setMessage(message, errorText(reply), 'bad');
      setMessage(message, reply.data.message, reply.data.ok ? 'ok' : 'bad');
    });
    $('ai-forget').addEventListener('click', async () => {
      const reply = await api('/api/ai-model', {method: 'POST', body: {forget_key: true}});
      if (!reply.ok) return setMessage(message, errorText(reply), 'bad');
      await loadAi();
      setMessage(message, 'The stored key is forgotten.', 'ok');
    });
  }

  // ---- Update check -------------------------------------------------------------------------
  async function checkUpdate() {
    try {
      const reply = await api('/api/update-check');
      if (!reply.ok || !reply.data.update_available) return;
      $('update-text').textContent = 'Version ' + reply.data.latest + ' is available (you have ' + reply.data.current + ').';
      $('update-link').href = reply.data.download_url || '#';
      $('update-link').hidden = !reply.data.download_url;
      $('update-banner').hidden = false;
    } catch (ignored) { /* no banner */ }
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

    const [schemaReply] = await Promise.all([api('/api/schema'), loadConfig(), loadAi()]);
    schema = schemaReply.ok ? schemaReply.data : [];
    fillNamedFields();
    renderSettings();
    await refreshReady();
    const [view, target] = location.hash.slice(1).split('/');
    showView(view || (lastReady && lastReady.ready ? 'dashboard' : 'start'));
    if (target) focusField(target);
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
})();
