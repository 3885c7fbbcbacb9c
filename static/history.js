// The history page: every application in a table that sorts and searches, a chart of each day's
// applications and skipped jobs, and why jobs were skipped. The panel sorts and searches; the
// page asks for a hundred rows at a time, so a long history shows at once. The chart library
// loads after the table is on screen.
'use strict';

(() => {
  const {api, errorText, setMessage, make, fitBadge} = Panel;
  const $ = (id) => document.getElementById(id);
  const PAGE = 100;
  const MOST_AT_ONCE = 1000;  // what the panel hands out in one request
  const table = {sort: 'Date_Applied', descending: true, words: '', shown: 0, matching: 0,
                 total: 0, request: 0, loading: false};
  let chart = null;
  let chartLibrary = null;
  let span = null;  // the days of the chart, as the panel gave them

  const number = (n) => n.toLocaleString('en-US');
  const plural = (n, one, many) => number(n) + ' ' + (n === 1 ? one : many);
  const isEasy = (job) => job.External_Job_link === 'Easy Applied';
  const hasDate = (job) => /^\d{4}-\d{2}-\d{2}/.test(job.Date_Applied || '');
  const safeLink = (url) => /^https?:\/\//i.test(url || '') ? url : null;

  function row(job) {
    const link = safeLink(job.Job_Link);
    const external = safeLink(job.External_Job_link);
    let action = '';
    if (!hasDate(job)) {
      // Only a row without a date yet: the button records that the person applied today.
      action = make('button', {type: 'button', className: 'secondary',
                               'aria-label': 'Mark "' + (job.Title || 'this job') + '" as applied today'},
                    'Mark as applied today');
      action.addEventListener('click', () => stampJob(job, action));
    }
    const cell = (className, label, ...content) =>
      make('td', {role: 'cell', className, dataset: label ? {label} : {}}, ...content);
    return make('tr', {role: 'row'},
      cell('date-cell', 'Applied', hasDate(job) ? job.Date_Applied.slice(0, 16) : 'Not yet'),
      cell('job-cell', '', link ? make('a', {href: link, target: '_blank', rel: 'noopener'}, job.Title || 'Job') : (job.Title || '')),
      cell('company-cell', '', job.Company || ''),
      cell('fit-cell', 'Fit', ...fitOf(job)),
      cell('how-cell', 'How', isEasy(job) ? 'Easy Apply'
        : external ? make('a', {href: external, target: '_blank', rel: 'noopener'}, 'Company site') : (job.External_Job_link || '')),
      cell('action-cell', '', action));
  }

  // The score with its band, and the bot's reason as a line of its own: phones have no hover.
  function fitOf(job) {
    if (typeof job.Fit_Score !== 'number') return [make('span', {role: 'img', 'aria-label': 'not scored'}, '\u2014')];
    return [fitBadge(job.Fit_Score), job.Fit_Reason ? make('p', {className: 'fit-reason'}, job.Fit_Reason) : null];
  }

  function rowsPath(from, count) {
    const query = new URLSearchParams({from, count, sort: table.sort,
                                       order: table.descending ? 'desc' : 'asc'});
    if (table.words) query.set('q', table.words);
    return '/api/history/rows?' + query;
  }

  function showCounts(easy) {
    $('summary-line').textContent = table.total === 0
      ? 'Nothing applied to yet.'
      : plural(table.total, 'application', 'applications') + ' so far: ' + number(easy) +
        ' through Easy Apply, ' + number(table.total - easy) + ' on company sites.';
    $('empty').hidden = table.total !== 0;
    $('jobs').hidden = table.total === 0 || (table.words !== '' && table.matching === 0);
    // The key to the scores only where rows shown have one: an older history has none.
    $('fit-help').hidden = $('jobs').hidden || !$('jobs').querySelector('tbody .fit');
    const left = table.matching - table.shown;
    const more = $('more-rows');
    more.hidden = left <= 0;
    more.textContent = 'Show ' + number(Math.min(left, PAGE)) + ' more';
    let text = '';
    if (table.total === 0) {
      text = '';
    } else if (table.words && table.matching === 0) {
      text = 'No application has "' + table.words + '" in its job title or company. Check the spelling, or clear the search box to see them all.';
    } else if (left > 0) {
      text = 'Showing ' + number(table.shown) + ' of ' + number(table.matching) +
             (table.words ? ' matching "' + table.words + '"' : '') + '. More come as you scroll down.';
    } else {
      text = table.words ? plural(table.matching, 'application matches', 'applications match') + ' "' + table.words + '".'
                         : 'Showing all ' + plural(table.matching, 'application', 'applications') + '.';
    }
    $('table-count').textContent = text;
  }

  function showSortOrder() {
    for (const th of document.querySelectorAll('#jobs th[aria-sort]')) {
      const key = th.querySelector('button').dataset.sort;
      th.setAttribute('aria-sort', key === table.sort ? (table.descending ? 'descending' : 'ascending') : 'none');
    }
  }

  // Rows from `from` on, added under the ones shown, or in their place with `replace`. A later
  // request (a new search, another sort) makes the answer of an earlier one moot.
  async function loadRows(from, count, replace) {
    const request = ++table.request;
    table.loading = true;
    $('jobs').setAttribute('aria-busy', 'true');
    try {
      const reply = await api(rowsPath(from, count));
      if (request !== table.request) return false;
      if (!reply.ok) {
        setMessage($('table-message'), 'Your history could not be read: ' + errorText(reply) +
                   ' Reload the page to try again.', 'bad');
        return false;
      }
      const data = reply.data;
      // The panel names the lines of the file it had to leave out, and says what to do.
      setMessage($('table-problems'), (data.problems || []).join(' '), 'warn');
      table.total = data.total;
      table.matching = data.matching;
      const body = $('jobs').querySelector('tbody');
      const rows = data.rows.map(row);
      if (replace) body.replaceChildren(...rows);
      else body.append(...rows);
      table.shown = (replace ? 0 : table.shown) + rows.length;
      showSortOrder();
      showCounts(data.easy);
      return true;
    } finally {
      if (request === table.request) {
        table.loading = false;
        $('jobs').setAttribute('aria-busy', 'false');
      }
    }
  }

  function loadMore() {
    if (table.loading || table.shown >= table.matching) return;
    loadRows(table.shown, PAGE, false);
  }

  function reloadFromTop() {
    return loadRows(0, PAGE, true);
  }

  async function stampJob(job, button) {
    button.disabled = true;
    const reply = await api('/applied-jobs/' + encodeURIComponent(job.Job_ID), {method: 'PUT'});
    if (!reply.ok) {
      setMessage($('table-message'), errorText(reply), 'bad');
      button.disabled = false;
      return;
    }
    setMessage($('table-message'), 'Saved: "' + (job.Title || job.Job_ID) + '" is marked as applied today.', 'ok');
    // The rows shown stay shown, with the new date; today's bar grows.
    await loadRows(0, Math.min(Math.max(table.shown, PAGE), MOST_AT_ONCE), true);
    await loadDays();
    drawChart();
  }

  // The chart library is large: it is fetched once the table is on screen.
  function loadChartLibrary() {
    if (!chartLibrary) {
      chartLibrary = new Promise((resolve) => {
        const script = make('script', {src: '/static/chart.min.js'});
        script.addEventListener('load', () => resolve(true));
        script.addEventListener('error', () => resolve(false));
        document.body.append(script);
      });
    }
    return chartLibrary;
  }

  async function loadDays() {
    const reply = await api('/api/history/days?last=' + encodeURIComponent($('chart-span').value));
    span = reply.ok ? reply.data : null;
  }

  function dayLabel(day, withYear) {
    const [year, month, date] = day.split('-').map(Number);
    return new Date(year, month - 1, date).toLocaleDateString('en-US',
      withYear ? {year: 'numeric', month: 'short', day: 'numeric'} : {month: 'short', day: 'numeric'});
  }

  function drawChart() {
    if (!span) return;
    const days = span.days;
    const withYear = span.from.slice(0, 4) !== span.to.slice(0, 4);
    const labels = days.map((d) => dayLabel(d.day, withYear));
    const easy = days.map((d) => d.easy);
    const external = days.map((d) => d.external);
    const skipped = days.map((d) => d.skipped);
    const active = days.filter((d) => d.easy + d.external + d.skipped > 0);
    const chosen = $('chart-span');
    $('chart-quiet').hidden = active.length !== 0;
    $('chart-quiet').textContent = chosen.value === 'all'
      ? 'Nothing was applied to or skipped yet.'
      : 'Nothing was applied to or skipped in the ' +
        chosen.selectedOptions[0].textContent.toLowerCase() + '. Choose "Everything" above the chart to see older days.';
    $('chart-text').textContent = 'From ' + dayLabel(span.from, true) + ' to ' + dayLabel(span.to, true) + ': ' +
      (active.length === 0 ? 'no activity.' : active.map((d) => dayLabel(d.day, withYear) + ': ' + d.easy +
        ' Easy Apply, ' + d.external + ' external, ' + d.skipped + ' skipped').join('; ') +
        '. No activity on the other days.');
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
         backgroundColor: '#b3261e', pointRadius: days.length > 31 ? 0 : 2},
      ]},
      options: {responsive: true, maintainAspectRatio: false, animation: false,
                scales: {x: {stacked: true, ticks: {autoSkip: true, maxRotation: 0}},
                         y: {stacked: true, beginAtZero: true, ticks: {precision: 0}}}},
    });
  }

  async function loadSkipped() {
    const reply = await api('/api/history/skipped');
    if (!reply.ok) return;
    const {total, by_reason: reasons, by_day: days} = reply.data;
    $('skipped-line').textContent = total === 0
      ? 'No job was skipped yet.'
      : plural(total, 'job', 'jobs') + ' skipped' +
        (days.length === 1 ? ' on 1 day' : days.length > 1 ? ' over ' + number(days.length) + ' days' : '') +
        '. The most common reasons:';
    setMessage($('skipped-problems'), (reply.data.problems || []).join(' '), 'warn');
    $('skipped-table').hidden = total === 0;
    $('skipped-table').querySelector('tbody').replaceChildren(
      ...reasons.slice(0, 8).map((r) => make('tr', {}, make('td', {}, r.reason), make('td', {}, r.count))));
  }

  function watchTheEnd() {
    // Near the bottom of the table, the next rows come by themselves; the button does the same
    // for a keyboard.
    if (!('IntersectionObserver' in window)) return;
    new IntersectionObserver((entries) => {
      if (entries.some((entry) => entry.isIntersecting)) loadMore();
    }, {rootMargin: '600px 0px'}).observe($('more-rows'));
  }

  document.addEventListener('DOMContentLoaded', async () => {
    let searchTimer = null;
    $('filter').addEventListener('input', () => {
      clearTimeout(searchTimer);
      searchTimer = setTimeout(() => {
        table.words = $('filter').value.trim();
        reloadFromTop();
      }, 150);
    });
    for (const button of document.querySelectorAll('#jobs th button')) {
      button.addEventListener('click', () => {
        if (table.sort === button.dataset.sort) table.descending = !table.descending;
        // Dates and scores start with the newest and the best, text from A.
        else { table.sort = button.dataset.sort; table.descending = ['Date_Applied', 'Fit_Score'].includes(table.sort); }
        reloadFromTop();
      });
    }
    $('more-rows').addEventListener('click', loadMore);
    $('chart-span').addEventListener('change', async () => {
      await loadDays();
      drawChart();
    });
    await reloadFromTop();
    performance.mark('history-first-rows');
    watchTheEnd();
    await Promise.all([loadSkipped(), loadDays(), loadChartLibrary()]);
    drawChart();
    performance.mark('history-complete');
  });
})();
