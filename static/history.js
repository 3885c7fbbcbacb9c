// The history page: every application in a table that sorts and searches, a chart of
// applications per day split by Easy Apply and external, and why jobs were skipped.
'use strict';

(() => {
  const {api, errorText, setMessage, make} = Panel;
  const $ = (id) => document.getElementById(id);
  let jobs = [];
  let skippedByDay = new Map();
  let sortKey = 'Date_Applied';
  let descending = true;

  const isEasy = (job) => job.External_Job_link === 'Easy Applied';
  const dayOf = (job) => (job.Date_Applied || '').slice(0, 10);
  const safeLink = (url) => /^https?:\/\//i.test(url || '') ? url : null;

  function visibleJobs() {
    const words = $('filter').value.trim().toLowerCase();
    const shown = jobs.filter((job) => !words ||
      ((job.Title || '') + ' ' + (job.Company || '')).toLowerCase().includes(words));
    shown.sort((a, b) => {
      const x = String(a[sortKey] ?? '');
      const y = String(b[sortKey] ?? '');
      return (descending ? -1 : 1) * x.localeCompare(y, undefined, {numeric: true, sensitivity: 'base'});
    });
    return shown;
  }

  function row(job) {
    const link = safeLink(job.Job_Link);
    const external = safeLink(job.External_Job_link);
    const date = job.Date_Applied && job.Date_Applied !== 'Pending' ? job.Date_Applied.slice(0, 16) : 'Not yet';
    const stamp = make('button', {type: 'button', className: 'secondary',
                                  'aria-label': 'Mark "' + (job.Title || 'this job') + '" as applied today'},
                       'Applied today');
    stamp.addEventListener('click', () => stampJob(job, stamp));
    return make('tr', {},
      make('td', {}, date),
      make('td', {}, link ? make('a', {href: link, target: '_blank', rel: 'noopener'}, job.Title || 'Job') : (job.Title || '')),
      make('td', {}, job.Company || ''),
      make('td', {}, isEasy(job) ? 'Easy Apply'
        : external ? make('a', {href: external, target: '_blank', rel: 'noopener'}, 'Company site') : (job.External_Job_link || '')),
      make('td', {}, stamp));
  }

  function renderTable() {
    const shown = visibleJobs();
    $('jobs').querySelector('tbody').replaceChildren(...shown.map(row));
    for (const th of document.querySelectorAll('#jobs th[aria-sort]')) {
      const key = th.querySelector('button').dataset.sort;
      th.setAttribute('aria-sort', key === sortKey ? (descending ? 'descending' : 'ascending') : 'none');
    }
    $('empty').hidden = jobs.length !== 0;
    $('jobs').hidden = jobs.length === 0;
  }

  async function stampJob(job, button) {
    button.disabled = true;
    const reply = await api('/applied-jobs/' + encodeURIComponent(job.Job_ID), {method: 'PUT'});
    if (reply.ok) {
      setMessage($('table-message'), 'Saved: "' + (job.Title || job.Job_ID) + '" is marked as applied today.', 'ok');
      await load();
    } else {
      setMessage($('table-message'), errorText(reply), 'bad');
      button.disabled = false;
    }
  }

  let chart = null;
  function renderChart() {
    const days = new Map();
    for (const job of jobs) {
      const day = dayOf(job);
      if (!/^\d{4}-\d{2}-\d{2}$/.test(day)) continue;
      const counts = days.get(day) || {easy: 0, external: 0};
      counts[isEasy(job) ? 'easy' : 'external'] += 1;
      days.set(day, counts);
    }
    for (const day of skippedByDay.keys()) if (!days.has(day)) days.set(day, {easy: 0, external: 0});
    const labels = [...days.keys()].sort();
    const easy = labels.map((d) => days.get(d).easy);
    const external = labels.map((d) => days.get(d).external);
    const skipped = labels.map((d) => skippedByDay.get(d) || 0);
    $('chart-text').textContent = labels.map((d, i) => d + ': ' + easy[i] + ' Easy Apply, ' +
      external[i] + ' external, ' + skipped[i] + ' skipped').join('; ');
    if (typeof Chart === 'undefined') {
      $('chart-text').classList.remove('visually-hidden');
      return;
    }
    if (chart) chart.destroy();
    chart = new Chart($('per-day'), {
      type: 'bar',
      data: {labels, datasets: [
        {label: 'Easy Apply', data: easy, backgroundColor: '#0b57d0', stack: 'a'},
        {label: 'External', data: external, backgroundColor: '#e37400', stack: 'a'},
        {label: 'Skipped', data: skipped, type: 'line', borderColor: '#b3261e',
         backgroundColor: '#b3261e', pointRadius: 3},
      ]},
      options: {responsive: true, maintainAspectRatio: false, animation: false,
                scales: {x: {stacked: true}, y: {stacked: true, beginAtZero: true, ticks: {precision: 0}}}},
    });
  }

  async function loadSkipped() {
    const reply = await api('/api/history/skipped');
    if (!reply.ok) return;
    const {total, by_reason: reasons, by_day: days} = reply.data;
    skippedByDay = new Map(days.map((d) => [d.day, d.count]));
    $('skipped-line').textContent = total === 0
      ? 'No job was skipped yet.'
      : total + ' jobs skipped' + (days.length ? ' over ' + days.length + ' days' : '') +
        '. The most common reasons:';
    $('skipped-table').hidden = total === 0;
    $('skipped-table').querySelector('tbody').replaceChildren(
      ...reasons.slice(0, 8).map((r) => make('tr', {}, make('td', {}, r.reason), make('td', {}, r.count))));
  }

  async function load() {
    const reply = await api('/applied-jobs');
    if (reply.status === 404) {
      jobs = [];
    } else if (!reply.ok) {
      setMessage($('table-message'), 'Your history could not be read: ' + errorText(reply), 'bad');
      return;
    } else {
      jobs = Array.isArray(reply.data) ? reply.data : [];
    }
    const easy = jobs.filter(isEasy).length;
    $('summary-line').textContent = jobs.length === 0
      ? 'Nothing applied to yet.'
      : jobs.length + ' applications so far: ' + easy + ' through Easy Apply, ' + (jobs.length - easy) + ' on company sites.';
    renderTable();
    renderChart();
  }

  document.addEventListener('DOMContentLoaded', () => {
    $('filter').addEventListener('input', renderTable);
    for (const button of document.querySelectorAll('#jobs th button')) {
      button.addEventListener('click', () => {
        if (sortKey === button.dataset.sort) descending = !descending;
        else { sortKey = button.dataset.sort; descending = sortKey === 'Date_Applied'; }
        renderTable();
      });
    }
    loadSkipped().finally(load);
  });
})();
