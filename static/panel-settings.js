// The Settings view: one tab per section of the schema.
import {renderField, saveFields, state} from './panel-fields.js';

const {make} = Panel;
const $ = (id) => document.getElementById(id);

// ---- Settings tabs ------------------------------------------------------------------------
export function renderSettings() {
  const tabs = $('settings-tabs');
  const panels = $('settings-panels');
  tabs.replaceChildren();
  panels.replaceChildren();
  state.schema.forEach((tab, index) => {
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
export function wireTabs() {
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
