// The Get started view: the résumé, the profile, the place, the account, and what is still
// missing before the first start.
import {fillNamedFields, loadConfig, saveFields, state, valueOf} from './panel-fields.js';
import {renderSettings} from './panel-settings.js';
import {pollStatus, resetLog} from './panel-dashboard.js';

const {api, errorText, setMessage, make} = Panel;
const $ = (id) => document.getElementById(id);

// The latest GET /api/ready.
export const ready = {last: null};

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
export function wireUpload() {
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
export function wireSearch() {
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
    const input = $('input-search.search_location');
    // Like the fields drawn from the schema, the place goes only when the person changed it.
    const extra = input.value === input.base ? {} : {search: {search_location: save}};
    // Work-authorization answers depend on the country the user lives in: the place they
    // search in is the best guess while they have not said.
    const country = checkedPlace && checkedPlace.typed === typed ? checkedPlace.country : null;
    if (country && !valueOf('personals', 'country')) extra.personals = {country};
    await saveFields(form, extra, input.loaded || state.loaded);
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
// `pending`: the answer of a request already sent, when the page asked early.
export async function refreshReady(pending) {
  const reply = await (pending || api('/api/ready'));
  if (!reply.ok) return;
  ready.last = reply.data;
  const missing = reply.data.missing || [];
  $('ready-intro').textContent = missing.length
    ? 'Before the bot can start, add what is missing below (each line takes you there):'
    : 'Everything is set. Press Start and watch the bot work on the Dashboard.';
  fillChecklist($('ready-list'), missing);
  const warnings = reply.data.warnings || [];
  $('ready-warnings').replaceChildren(...warnings.map((warning) => make('li', {}, warning)));
  $('ready-warnings').hidden = warnings.length === 0;
  $('step-resume').classList.toggle('done', !missing.some((item) => item.field === kResumeField));
}
export async function startBot(messageElement, listElement) {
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
