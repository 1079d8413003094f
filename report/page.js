// The lot report's page: draws the charts from the figures the tool counted
// and lets the reader sort, filter and page the units. Everything it needs is
// in this file; it asks no server for anything.
(function () {
  "use strict";
  var data = JSON.parse(document.getElementById("report-data").textContent);
  var t = data.texts;
  var number = function (places) {
    return new Intl.NumberFormat(data.tag, { minimumFractionDigits: places, maximumFractionDigits: places });
  };
  var whole = number(0), three = new Intl.NumberFormat(data.tag, { maximumSignificantDigits: 4 });
  var pad = function (n) { return (n < 10 ? "0" : "") + n; };
  // The same form as the tool's own lines: UTC, day first in German.
  function when(ms, withDate) {
    var d = new Date(ms);
    var time = pad(d.getUTCHours()) + ":" + pad(d.getUTCMinutes()) + ":" + pad(d.getUTCSeconds());
    if (!withDate) return time;
    return data.english
      ? d.getUTCFullYear() + "-" + pad(d.getUTCMonth() + 1) + "-" + pad(d.getUTCDate()) + " " + time
      : pad(d.getUTCDate()) + "." + pad(d.getUTCMonth() + 1) + "." + d.getUTCFullYear() + " " + time;
  }
  var colours = { pass: "#2e7d32", fail: "#c62828", error: "#6a1b9a", aborted: "#ef6c00", line: "#1565c0", band: "rgba(239,108,0,0.18)" };
  Chart.defaults.font.family = getComputedStyle(document.body).fontFamily;
  Chart.defaults.animation = false;
  Chart.defaults.responsive = false;
  Chart.defaults.devicePixelRatio = Math.max(2, window.devicePixelRatio || 1); // sharp on paper
  Chart.defaults.locale = data.tag;

  function yieldChart() {
    var canvas = document.getElementById("chart-yield");
    if (!canvas) return;
    var b = data.buckets;
    var labels = b.map(function (x) {
      return data.hourly ? when(x[0], b.length > 24).slice(0, -3) : when(x[0], false);
    });
    var yields = b.map(function (x) { return x[3] + x[4] > 0 ? (1000 * x[3] / (x[3] + x[4])) / 10 : null; });
    var rates = b.map(function (x) {
      if (data.hourly) return x[2];
      var hours = (x[1] - x[0]) / 3600000;
      return hours > 0 ? x[2] / hours : null;
    });
    new Chart(canvas, {
      data: {
        labels: labels,
        datasets: [
          { type: "line", label: t.yieldAxis, data: yields, borderColor: colours.pass, backgroundColor: colours.pass, yAxisID: "y", spanGaps: true, tension: 0 },
          { type: "bar", label: t.rateAxis, data: rates, backgroundColor: "rgba(21,101,192,0.35)", yAxisID: "rate" }
        ]
      },
      options: {
        scales: {
          y: { min: 0, max: 100, title: { display: true, text: t.yieldAxis } },
          rate: { position: "right", beginAtZero: true, grid: { drawOnChartArea: false }, title: { display: true, text: t.rateAxis } },
          x: { title: { display: true, text: data.hourly ? t.hourAxis : t.runAxis } }
        }
      }
    });
  }

  function paretoChart() {
    var canvas = document.getElementById("chart-pareto");
    if (!canvas) return;
    var f = data.failures, total = f.reduce(function (s, x) { return s + x[1]; }, 0), sum = 0;
    var cumulative = f.map(function (x) { sum += x[1]; return (1000 * sum / total) / 10; });
    new Chart(canvas, {
      data: {
        labels: f.map(function (x) { return x[0]; }),
        datasets: [
          { type: "bar", label: t.countAxis, data: f.map(function (x) { return x[1]; }), backgroundColor: colours.fail, yAxisID: "y", order: 2 },
          { type: "line", label: t.cumulativeAxis, data: cumulative, borderColor: colours.line, backgroundColor: colours.line, yAxisID: "share", order: 1 }
        ]
      },
      options: {
        scales: {
          y: { beginAtZero: true, ticks: { precision: 0 }, title: { display: true, text: t.countAxis } },
          share: { position: "right", min: 0, max: 100, grid: { drawOnChartArea: false }, title: { display: true, text: t.cumulativeAxis } }
        }
      }
    });
  }

  // A histogram on a linear axis, so the limits and the marginal band can be
  // drawn where their values lie.
  function histogram(m, index) {
    var canvas = document.getElementById("chart-m-" + index);
    if (!canvas) return;
    var top = Math.ceil(Math.max.apply(null, m.bins.concat([1])) * 1.1);
    var bars = m.bins.map(function (n, i) { return { x: m.from + (i + 0.5) * m.width, y: n }; });
    var sets = [{ type: "bar", label: t.countAxis, data: bars, backgroundColor: "rgba(21,101,192,0.7)", barPercentage: 1.0, categoryPercentage: 1.0, order: 3 }];
    function vertical(x, label, colour, dash) {
      sets.push({ type: "line", label: label, data: [{ x: x, y: 0 }, { x: x, y: top }], borderColor: colour, borderWidth: 2, borderDash: dash, pointRadius: 0, order: 1 });
    }
    function band(a, b) {
      sets.push({ type: "line", label: t.marginalBand, data: [{ x: a, y: top }, { x: b, y: top }], borderWidth: 0, pointRadius: 0, fill: "origin", backgroundColor: colours.band, order: 2 });
    }
    if (m.low !== null && m.mlow !== null) band(m.low, m.mlow);
    if (m.high !== null && m.mhigh !== null) band(m.mhigh, m.high);
    if (m.low !== null) vertical(m.low, t.lowLimit, colours.fail, []);
    if (m.high !== null) vertical(m.high, t.highLimit, colours.fail, []);
    var shown = {};
    new Chart(canvas, {
      data: { datasets: sets },
      options: {
        plugins: {
          legend: { labels: { filter: function (item) { if (shown[item.text]) return false; shown[item.text] = true; return true; } } },
          tooltip: { callbacks: { title: function (items) { return three.format(items[0].parsed.x) + (m.unit ? " " + m.unit : ""); } } }
        },
        scales: {
          x: { type: "linear", min: m.from, max: m.from + m.width * m.bins.length, offset: false, title: { display: true, text: m.unit ? m.name + " (" + m.unit + ")" : m.name } },
          y: { beginAtZero: true, max: top, ticks: { precision: 0 }, title: { display: true, text: t.countAxis } }
        }
      }
    });
  }

  // The units: held as compact rows, drawn a page at a time.
  var u = data.units, rows = u.rows, shownRows = rows, page = 0, perPage = 100, sortColumn = 0, sortUp = true;
  var body = document.querySelector("#units tbody");
  var resultNames = ["pass", "fail", "error", "aborted"];
  function cell(row, column) {
    switch (column) {
      case 0: return row[0];
      case 1: return t.results[resultNames[row[1]]];
      case 2: return u.places[row[2]];
      case 3: return row[3];
      case 4: return u.steps[row[4]];
      case 5: return u.measurements[row[5]];
    }
    return "";
  }
  function text(row, column) { return column === 0 ? when(row[0], true) : cell(row, column); }
  function draw(all) {
    var pages = Math.max(1, Math.ceil(shownRows.length / perPage));
    page = Math.min(page, pages - 1);
    var from = all ? 0 : page * perPage, to = all ? shownRows.length : Math.min(shownRows.length, from + perPage);
    var html = [];
    for (var i = from; i < to; ++i) {
      var row = shownRows[i];
      html.push("<tr><td>" + [0, 1, 2, 3, 4, 5].map(function (c) {
        var v = text(row, c);
        return c === 1 ? '<span class="result-' + resultNames[row[1]] + '">' + v + "</span>" : escape(v);
      }).join("</td><td>") + "</td></tr>");
    }
    body.innerHTML = html.join("");
    document.getElementById("units-page").textContent = t.page.replace("%1", whole.format(page + 1)).replace("%2", whole.format(pages))
      + " · " + t.unitsShown.replace("%1", whole.format(shownRows.length)).replace("%2", whole.format(rows.length));
  }
  function escape(s) {
    return String(s).replace(/[&<>"']/g, function (c) { return { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" }[c]; });
  }
  function refilter() {
    var needle = document.getElementById("units-filter").value.toLowerCase();
    var result = document.getElementById("units-result").value;
    shownRows = rows.filter(function (row) {
      if (result !== "" && String(row[1]) !== result) return false;
      if (needle === "") return true;
      for (var c = 0; c < 6; ++c) if (String(text(row, c)).toLowerCase().indexOf(needle) >= 0) return true;
      return false;
    });
    resort();
  }
  function resort() {
    var c = sortColumn, sign = sortUp ? 1 : -1;
    shownRows = shownRows.slice().sort(function (a, b) {
      var x = cell(a, c), y = cell(b, c);
      if (x === y) return a[0] - b[0];
      if (typeof x === "number") return sign * (x - y);
      return sign * String(x).localeCompare(String(y), data.tag, { numeric: true });
    });
    page = 0;
    draw(false);
  }
  function unitTable() {
    document.querySelectorAll("#units th").forEach(function (th, c) {
      th.addEventListener("click", function () {
        if (sortColumn === c) sortUp = !sortUp; else { sortColumn = c; sortUp = true; }
        document.querySelectorAll("#units th").forEach(function (h) { h.removeAttribute("aria-sort"); });
        th.setAttribute("aria-sort", sortUp ? "ascending" : "descending");
        resort();
      });
    });
    document.getElementById("units-filter").addEventListener("input", refilter);
    document.getElementById("units-result").addEventListener("change", refilter);
    document.getElementById("units-back").addEventListener("click", function () { if (page > 0) { --page; draw(false); } });
    document.getElementById("units-next").addEventListener("click", function () { ++page; draw(false); });
    // A printed report lists every unit the filter shows, up to a book's worth.
    window.addEventListener("beforeprint", function () { if (shownRows.length <= 5000) draw(true); });
    window.addEventListener("afterprint", function () { draw(false); });
    draw(false);
  }

  yieldChart();
  paretoChart();
  data.measurements.forEach(histogram);
  unitTable();
  // The page's own font may be decoded only after the charts were first
  // drawn; they are drawn again in it.
  if (document.fonts && document.fonts.ready)
    document.fonts.ready.then(function () {
      Object.keys(Chart.instances).forEach(function (id) { Chart.instances[id].update(); });
    });
})();
