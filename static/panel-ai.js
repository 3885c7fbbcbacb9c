// The Your AI model view: the user's own model for answers and rewrites.
import {loadBoost} from './panel-dashboard.js';

const {api, errorText, setMessage} = Panel;
const $ = (id) => document.getElementById(id);

// The latest GET /api/ai-model.
export const aiModel = {current: {}};

export function modelAvailable() { return aiModel.current.service || aiModel.current.ready; }

// ---- Your AI model ------------------------------------------------------------------------
export async function loadAi() {
  const reply = await api('/api/ai-model');
  if (!reply.ok) return;
  aiModel.current = reply.data;
  $('ai-use').checked = aiModel.current.use_AI;
  $('ai-provider').value = aiModel.current.provider;
  $('ai-address').value = aiModel.current.address;
  $('ai-model').value = aiModel.current.model;
  $('ai-key').value = '';
  $('ai-key').placeholder = aiModel.current.key_stored ? 'A key is stored. Type a new one to replace it.' : '';
  $('ai-forget').hidden = !aiModel.current.key_stored;
  $('ai-service-note').hidden = !aiModel.current.service;
  $('ai-address-field').hidden = aiModel.current.provider === 'gemini';
  showAutofillHint();
}
// Where no résumé text can be read (Windows), no model fills the profile in: say so instead.
function showAutofillHint() {
  const hint = $('autofill-hint');
  if (aiModel.current.reads_pdf_text === false) {
    hint.textContent = 'On Windows, Corvane cannot read the text of a PDF yet, so fill in step 2 ' +
                       'by hand. Your résumé is still attached to every application.';
    hint.hidden = false;
    return;
  }
  hint.hidden = modelAvailable();
}
function aiCard() {
  const card = {use_AI: $('ai-use').checked, provider: $('ai-provider').value,
                address: $('ai-address').value, model: $('ai-model').value};
  if ($('ai-key').value.trim()) card.key = $('ai-key').value.trim();
  return card;
}
export function wireAi() {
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
    setMessage(message, 'Saved.' + (aiModel.current.use_AI && !aiModel.current.ready ? ' Add a key (or the address of a model on this computer) to use it.' : ''), 'ok');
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
