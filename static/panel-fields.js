// The settings fields the control panel draws from the schema, in the getting-started steps and
// the settings tabs alike: rendering, reading, saving with errors beside their field.
import {refreshReady} from './panel-start.js';

const {api, errorText, setMessage, make} = Panel;
const $ = (id) => document.getElementById(id);
const PASSWORD_MASK = '\u2022'.repeat(8);

// The schema ([{section (tab), fields: [...]}]), the effective settings ({module: {key: value}})
// and when they were loaded: the revision of the settings file and the page's own count of loads.
export const state = {schema: [], config: {}, loaded: {revision: null, seq: 0}};

// ---- Fields drawn from the schema ---------------------------------------------------------
export function fieldOf(qualified) {
  const [module, key] = qualified.split('.');
  for (const tab of state.schema) {
    for (const field of tab.fields) {
      if (field.config_module === module && field.key === key) return field;
    }
  }
  return null;
}
export function valueOf(module, key) {
  return state.config[module] ? state.config[module][key] : undefined;
}

// Shows a stored value in a field's input.
function putValue(input, type, value) {
  switch (type) {
    case 'bool':
      input.checked = value === true;
      break;
    case 'list':
      input.value = Array.isArray(value) ? value.join('\n') : (value || '');
      break;
    case 'textarea':
    case 'select':
      input.value = value ?? '';
      break;
    case 'password': {
      const stored = value === PASSWORD_MASK;
      input.value = '';
      input.placeholder = stored ? 'A password is stored. Type a new one to replace it.' : '';
      input.dataset.stored = stored ? '1' : '';
      break;
    }
    default:
      input.value = value === null || value === undefined ? '' : String(value);
  }
}

// What an input showed when the page last filled it, and from which load: a save sends only
// what the person changed since, with the revision it was shown at.
function remember(box) {
  box.base = JSON.stringify(readField(box));
  box.loaded = state.loaded;
}
function changed(box) { return box.base !== undefined && JSON.stringify(readField(box)) !== box.base; }

// A field's box. The getting-started steps and the settings tabs show some fields twice, so
// the tabs' element ids carry a prefix of their own.
export function renderField(field, prefix = '') {
  const qualified = field.config_module + '.' + field.key;
  const id = prefix + 'input-' + qualified;
  const helpId = prefix + 'help-' + qualified;
  const errorId = prefix + 'error-' + qualified;
  const value = valueOf(field.config_module, field.key);
  const box = make('div', {className: 'field', id: prefix + 'field-' + qualified, dataset: {qualified, type: field.type}});
  let input;
  if (field.type === 'bool') {
    box.classList.add('check');
    input = make('input', {type: 'checkbox', id});
    box.append(input, make('label', {for: id}, field.label));
    if (field.help) box.append(make('span', {className: 'help', id: helpId}, field.help));
  } else {
    box.append(make('label', {for: id}, field.label));
    if (field.type === 'textarea' || field.type === 'list') {
      // No maxlength here: it would cut a pasted letter short without a word; the save says
      // how much is too much instead.
      input = make('textarea', {id});
    } else if (field.type === 'select') {
      input = make('select', {id});
      for (const option of field.options || []) {
        input.append(make('option', {value: option}, option === '' ? '(no preference)' : option));
      }
    } else if (field.type === 'password') {
      input = make('input', {type: 'password', id, autocomplete: 'new-password'});
    } else {
      input = make('input', {type: 'text', id, autocomplete: 'off'});
      if (field.type === 'number') input.inputMode = 'decimal';
    }
    if (field.max_length && (field.type === 'text' || field.type === 'password')) input.maxLength = field.max_length;
    box.append(input);
    const help = field.type === 'list' ? (field.help ? field.help + ' One per line.' : 'One per line.') : field.help;
    if (help) box.append(make('span', {className: 'help', id: helpId}, help));
  }
  box.append(make('span', {className: 'error', id: errorId, role: 'alert'}));
  input.setAttribute('aria-describedby', (field.help || field.type === 'list' ? helpId + ' ' : '') + errorId);
  putValue(input, field.type, value);
  remember(box);
  return box;
}

// After a load: every box the person has not changed, and every box just saved, shows the
// loaded value. A change not yet saved stays as typed, with the revision it was made against.
function refreshFields(saved) {
  for (const box of document.querySelectorAll('.field[data-qualified]')) {
    if (changed(box) && !saved.has(box)) continue;
    const [module, key] = box.dataset.qualified.split('.');
    putValue(box.querySelector('input, textarea, select'), box.dataset.type, valueOf(module, key));
    remember(box);
  }
  const location = $('input-search.search_location');
  if (saved.has(location) || location.value === location.base) showLocation();
}

// The place of step 3 is a plain input of the page, not a box drawn from the schema.
function showLocation() {
  const input = $('input-search.search_location');
  const field = fieldOf('search.search_location');
  if (field && field.max_length) input.maxLength = field.max_length;
  input.value = valueOf('search', 'search_location') || '';
  input.base = input.value;
  input.loaded = state.loaded;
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

function showFieldError(form, qualified, text, focus = true) {
  const box = form.querySelector('.field[data-qualified="' + qualified + '"]');
  if (!box) return false;
  box.classList.add('invalid');
  box.querySelector('.error').textContent = text;
  const input = box.querySelector('input, textarea, select');
  input.setAttribute('aria-invalid', 'true');
  if (focus) input.focus();
  return true;
}

// Another tab or window saved some of the same fields after this page loaded them.
function showChangedElsewhere(form, message, reply) {
  for (const qualified of reply.data.conflicts) {
    showFieldError(form, qualified, 'This was changed in another tab or window.', false);
  }
  setMessage(message, reply.data.error, 'bad');
  const reload = make('button', {type: 'button', className: 'secondary'}, 'Reload the page');
  reload.addEventListener('click', () => location.reload());
  message.append(' ', reload);
  reload.focus();
}

// Saves what the person changed in `form` (plus `extra` {module: {key: value}}, loaded at
// `extraLoaded`); errors go beside their field. Only changed fields are sent, with the revision
// they were loaded at, so a page left open never puts its old values over a newer save.
export async function saveFields(form, extra = {}, extraLoaded = state.loaded) {
  const message = form.querySelector(':scope > .message');
  clearErrors(form);
  const body = {};
  const saved = new Set();
  let oldest = null;
  const loadedAt = (loaded) => { if (!oldest || loaded.seq < oldest.seq) oldest = loaded; };
  for (const box of form.querySelectorAll('.field[data-qualified]')) {
    if (!changed(box)) continue;
    const [module, key] = box.dataset.qualified.split('.');
    (body[module] = body[module] || {})[key] = readField(box);
    saved.add(box);
    loadedAt(box.loaded);
  }
  for (const [module, values] of Object.entries(extra)) {
    Object.assign(body[module] = body[module] || {}, values);
    loadedAt(extraLoaded);
  }
  if (extra.search && 'search_location' in extra.search) saved.add($('input-search.search_location'));
  if (oldest && oldest.revision) body._revision = oldest.revision;
  setMessage(message, 'Saving…', 'info');
  const reply = await api('/api/config', {method: 'POST', body});
  if (reply.status === 409 && Array.isArray(reply.data.conflicts)) {
    showChangedElsewhere(form, message, reply);
    return false;
  }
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
  // Both views show some of the same fields: bring every untouched one up to date.
  refreshFields(saved);
  setMessage(message, 'Saved.', 'ok');
  refreshReady();
  return true;
}

export function fillNamedFields() {
  for (const holder of document.querySelectorAll('[data-fields]')) {
    holder.replaceChildren();
    for (const qualified of holder.dataset.fields.split(' ')) {
      const field = fieldOf(qualified);
      if (field) holder.append(renderField(field));
    }
  }
  if (document.activeElement !== $('input-search.search_location')) showLocation();
}

let loads = 0;
export async function loadConfig() {
  const reply = await api('/api/config');
  if (!reply.ok) return;
  const {_revision: revision, ...config} = reply.data;
  state.config = config;
  state.loaded = {revision: revision || null, seq: ++loads};
}
