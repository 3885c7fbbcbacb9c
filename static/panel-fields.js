// The settings fields the control panel draws from the schema, in the getting-started steps and
// the settings tabs alike: rendering, reading, saving with errors beside their field.
import {renderSettings} from './panel-settings.js';
import {refreshReady} from './panel-start.js';

const {api, errorText, setMessage, make} = Panel;
const $ = (id) => document.getElementById(id);
const PASSWORD_MASK = '\u2022'.repeat(8);

// The schema ([{section (tab), fields: [...]}]) and the effective settings ({module: {key: value}}).
export const state = {schema: [], config: {}};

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
export async function saveFields(form, extra = {}) {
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

export function fillNamedFields() {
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

export async function loadConfig() {
  const reply = await api('/api/config');
  if (reply.ok) state.config = reply.data;
}
