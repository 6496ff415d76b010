"use strict";
// The browser view of kvor-gateway. Everything from a data file is text:
// the DOM is built with createElement and textContent only.

const SPANS = [
  { label: "15 min", seconds: 900 },
  { label: "1 h", seconds: 3600 },
  { label: "8 h", seconds: 8 * 3600 },
  { label: "24 h", seconds: 24 * 3600 },
  { label: "celé měření", seconds: 0 },
];
// The program's curve colours.
const COLOURS = ["#55ff55", "#ff5555", "#55ffff", "#ffff55", "#ff55ff", "#5555ff", "#ffffff", "#aa5500",
  "#00aa00", "#aa0000", "#00aaaa", "#aa00aa"];
const MARK_TEXT = { low: "pod rozsahem", high: "nad rozsahem", invalid: "neplatná" };

const state = {
  id: null, info: null, live: false, span: 3600, chosen: new Set(),
  samples: [], reduced: false, notes: [], calibrations: [], newest: null, count: 0,
  stream: null, refetchAt: 0, loading: null,
};
const el = (id) => document.getElementById(id);

function node(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}

async function getJson(url) {
  const r = await fetch(url, { headers: { Accept: "application/json" }, cache: "no-store" });
  if (!r.ok) throw new Error(r.status + " " + (await r.text()));
  return r.json();
}

function q(params) {
  return Object.entries(params).filter(([, v]) => v !== undefined && v !== null && v !== "")
    .map(([k, v]) => encodeURIComponent(k) + "=" + encodeURIComponent(v)).join("&");
}

function numberText(v, decimals) {
  const d = Math.max(0, Math.min(7, decimals | 0));
  return v.toFixed(d);
}

function clockText(iso) {
  // "2027-01-02T13:45:07" as the program writes dates: 02.01.2027 13:45:07
  if (!iso) return "";
  return iso.slice(8, 10) + "." + iso.slice(5, 7) + "." + iso.slice(0, 4) + " " + iso.slice(11, 19);
}

function hms(iso) { return iso ? iso.slice(11, 19) : ""; }

function colourOf(channel) {
  const i = state.info ? state.info.channels.findIndex((c) => c.channel === channel) : 0;
  return COLOURS[(i < 0 ? 0 : i) % COLOURS.length];
}

// Tiles: one per channel in use; a click shows or hides its curve.
function buildTiles() {
  const box = el("tiles");
  box.replaceChildren();
  for (const c of state.info.channels) {
    const t = node("button", "tile empty");
    t.type = "button";
    t.dataset.channel = String(c.channel);
    t.setAttribute("aria-pressed", state.chosen.has(c.channel) ? "true" : "false");
    t.style.color = "";
    t.append(node("span", "name", c.name || "Kanál " + c.channel));
    const legend = node("span", "legend");
    legend.style.color = colourOf(c.channel);
    t.append(legend, node("span", "value", "--------"), node("span", "unit", c.unit), node("span", "time", ""));
    t.addEventListener("click", () => {
      if (state.chosen.has(c.channel)) state.chosen.delete(c.channel); else state.chosen.add(c.channel);
      t.setAttribute("aria-pressed", state.chosen.has(c.channel) ? "true" : "false");
      loadSamples();
    });
    box.append(t);
  }
}

function showNewest(sample) {
  state.newest = sample;
  el("newest").textContent = sample ? clockText(sample.time) : "";
  el("count").textContent = String(state.count);
  if (!state.info) return;
  state.info.channels.forEach((c, i) => {
    const t = document.querySelector('.tile[data-channel="' + c.channel + '"]');
    if (!t) return;
    const value = t.querySelector(".value");
    t.classList.toggle("empty", !sample);
    if (!sample) { value.textContent = "--------"; return; }
    const v = sample.values[i], mark = sample.marks[i];
    t.classList.toggle("marked", mark !== null);
    value.textContent = mark !== null ? MARK_TEXT[mark] || mark : numberText(v, c.decimals);
    t.querySelector(".time").textContent = clockText(sample.time);
  });
  if (sample && window.kvorFirstTile === undefined) window.kvorFirstTile = performance.now();
}

function fillLists() {
  const notes = el("notes").tBodies[0];
  notes.replaceChildren();
  for (const n of state.notes) {
    const tr = node("tr");
    tr.append(node("td", null, hms(n.time)), node("td", null, n.text));
    notes.append(tr);
  }
  const cals = el("calibrations").tBodies[0];
  cals.replaceChildren();
  const num = (v) => (v === null ? "" : String(v));
  for (const k of state.calibrations) {
    const tr = node("tr");
    const point = (p) => (k.byHand ? "" : num(p.measured) + " → " + num(p.reference));
    tr.append(node("td", null, hms(k.time)), node("td", null, String(k.channel).padStart(2)),
      node("td", null, num(k.alpha)), node("td", null, num(k.beta)),
      node("td", null, point(k.points[0])), node("td", null, point(k.points[1])));
    cals.append(tr);
  }
}

function chartWidth() {
  return Math.max(100, Math.round(el("chart").clientWidth || 600));
}

function spanRange() {
  const last = state.newest ? state.newest.t : null;
  if (!state.span || last === null) return {};
  return { from: last - state.span, to: last };
}

async function loadSamples() {
  if (!state.id || !state.info) return;
  const channels = [...state.chosen].sort((a, b) => a - b);
  if (channels.length === 0) { state.samples = []; state.reduced = false; draw(); return; }
  const id = state.id;
  const range = spanRange();
  const token = {};
  state.loading = token;
  const data = await getJson("/api/samples?" + q({ measurement: id, channels: channels.join(","),
    points: chartWidth(), from: range.from, to: range.to }));
  if (state.loading !== token || state.id !== id) return;
  state.loading = null;
  state.samples = data.samples;
  state.sampleChannels = data.channels.map((c) => c.channel);
  state.reduced = data.reduced;
  state.refetchAt = state.samples.length + Math.max(50, chartWidth());
  draw();
}

// Curves, note and calibration marks, on the canvas.
function draw() {
  const canvas = el("chart");
  const ratio = window.devicePixelRatio || 1;
  const w = chartWidth(), h = Math.max(150, Math.round(canvas.clientHeight || 300));
  canvas.width = Math.round(w * ratio);
  canvas.height = Math.round(h * ratio);
  const g = canvas.getContext("2d");
  g.setTransform(ratio, 0, 0, ratio, 0, 0);
  g.fillStyle = "#000";
  g.fillRect(0, 0, w, h);
  const left = 64, right = 8, top = 8, bottom = 22;
  const pw = w - left - right, ph = h - top - bottom;
  const rows = state.samples;
  const chosen = state.sampleChannels || [];
  let segments = 0;
  if (rows.length === 0 || chosen.length === 0) { canvas.dataset.drawn = "0"; return; }
  const range = spanRange();
  const t0 = range.from !== undefined ? range.from : rows[0].t;
  const t1 = Math.max(range.to !== undefined ? range.to : rows[rows.length - 1].t, t0 + 1);
  let lo = Infinity, hi = -Infinity;
  for (const r of rows) {
    const a = state.reduced ? r.min : r.values, b = state.reduced ? r.max : r.values;
    for (let i = 0; i < chosen.length; i++) {
      if (a[i] !== null && a[i] < lo) lo = a[i];
      if (b[i] !== null && b[i] > hi) hi = b[i];
    }
  }
  if (!isFinite(lo)) { lo = 0; hi = 1; }
  if (hi - lo < 1e-9) { lo -= 1; hi += 1; }
  const pad = (hi - lo) * 0.05;
  lo -= pad; hi += pad;
  const x = (t) => left + ((t - t0) / (t1 - t0)) * pw;
  const y = (v) => top + (1 - (v - lo) / (hi - lo)) * ph;
  // Grid and labels.
  g.strokeStyle = "#555"; g.fillStyle = "#aaa"; g.lineWidth = 1;
  g.font = "11px DejaVu Sans, sans-serif";
  g.textAlign = "right"; g.textBaseline = "middle";
  for (let k = 0; k <= 4; k++) {
    const v = lo + ((hi - lo) * k) / 4, yy = Math.round(y(v)) + 0.5;
    g.beginPath(); g.moveTo(left, yy); g.lineTo(left + pw, yy); g.stroke();
    g.fillText(Math.abs(hi - lo) >= 10 ? v.toFixed(0) : v.toPrecision(4), left - 4, yy);
  }
  g.textAlign = "center"; g.textBaseline = "top";
  const long = t1 - t0 > 2 * 86400;
  for (let k = 0; k <= 4; k++) {
    const t = t0 + ((t1 - t0) * k) / 4, xx = Math.round(x(t)) + 0.5;
    g.beginPath(); g.moveTo(xx, top); g.lineTo(xx, top + ph); g.stroke();
    const d = new Date(t * 1000).toISOString();
    g.textAlign = k === 0 ? "left" : k === 4 ? "right" : "center";
    g.fillText(long ? d.slice(8, 10) + "." + d.slice(5, 7) + " " + d.slice(11, 16) : d.slice(11, 16), xx, top + ph + 4);
  }
  g.save();
  g.beginPath(); g.rect(left, top, pw, ph); g.clip();
  // Notes (yellow) and calibrations (cyan) as dashed lines.
  g.setLineDash([4, 4]);
  for (const [list, colour] of [[state.notes, "#ffff55"], [state.calibrations, "#55ffff"]]) {
    g.strokeStyle = colour;
    for (const m of list) {
      if (m.t < t0 || m.t > t1) continue;
      const xx = Math.round(x(m.t)) + 0.5;
      g.beginPath(); g.moveTo(xx, top); g.lineTo(xx, top + ph); g.stroke();
    }
  }
  g.setLineDash([]);
  chosen.forEach((channel, i) => {
    g.strokeStyle = colourOf(channel);
    g.lineWidth = 1.5;
    g.beginPath();
    let open = false;
    for (const r of rows) {
      const a = state.reduced ? r.min[i] : r.values[i], b = state.reduced ? r.max[i] : r.values[i];
      if (a === null || b === null) { open = false; continue; }
      const xx = x(r.t);
      if (state.reduced && a !== b) {
        g.moveTo(xx, y(a)); g.lineTo(xx, y(b)); g.moveTo(xx, y((a + b) / 2));
        segments++;
      }
      const yy = y((a + b) / 2);
      if (open) { g.lineTo(xx, yy); segments++; } else g.moveTo(xx, yy);
      open = true;
    }
    g.stroke();
  });
  g.restore();
  canvas.dataset.drawn = String(segments);
}

function onSample(s) {
  state.count = s.sample;
  showNewest(s);
  if (!state.sampleChannels || state.sampleChannels.length === 0) return;
  const indexes = state.sampleChannels.map((ch) => state.info.channels.findIndex((c) => c.channel === ch));
  const values = indexes.map((i) => (s.marks[i] === null ? s.values[i] : null));
  const last = state.samples.length ? state.samples[state.samples.length - 1] : null;
  if (last && last.t > s.t) return;
  state.samples.push(state.reduced ? { t: s.t, min: values, max: values, count: 1 } : { t: s.t, values });
  if (state.span) {
    const from = s.t - state.span;
    let drop = 0;
    while (drop < state.samples.length && state.samples[drop].t < from) drop++;
    if (drop) state.samples.splice(0, drop);
  }
  if (state.samples.length > state.refetchAt) loadSamples(); else draw();
}

// The stream goes on after what the page has read, so nothing falls between.
function openStream(after) {
  if (state.stream) state.stream.close();
  const id = state.id;
  const es = new EventSource("/api/stream?" + q({ measurement: id, after }));
  state.stream = es;
  es.addEventListener("measurement", (e) => {
    const d = JSON.parse(e.data);
    if (d.generation !== state.generation) load(id);
  });
  es.addEventListener("sample", (e) => onSample(JSON.parse(e.data)));
  es.addEventListener("note", (e) => { state.notes.push(JSON.parse(e.data)); fillLists(); draw(); });
  es.addEventListener("calibration", (e) => { state.calibrations.push(JSON.parse(e.data)); fillLists(); draw(); });
}

async function load(id) {
  state.id = id;
  const [current, notes, cals] = await Promise.all([
    getJson("/api/current?" + q({ measurement: id })),
    getJson("/api/notes?" + q({ measurement: id })),
    getJson("/api/calibrations?" + q({ measurement: id })),
  ]);
  if (state.id !== id) return;
  state.info = current;
  state.live = current.live;
  state.count = current.samples;
  state.generation = current.generation;
  state.notes = notes.notes;
  state.calibrations = cals.calibrations;
  state.chosen = new Set(current.channels.slice(0, 3).map((c) => c.channel));
  document.title = "KVOR – " + current.name;
  el("name").textContent = current.name || "KVOR";
  el("mode").textContent = current.live ? "MĚŘENÍ" : "PROHLÍŽENÍ";
  el("file").textContent = current.measurement;
  buildTiles();
  showNewest(current.newest);
  fillLists();
  openStream([current.generation, current.samples, notes.notes.length, cals.calibrations.length].join("/"));
  await loadSamples();
}

async function listMeasurements() {
  const data = await getJson("/api/measurements");
  const select = el("measurement");
  select.replaceChildren();
  for (const m of data.measurements.slice().reverse()) {
    const o = node("option", null, (m.name || m.measurement) + " (" + m.measurement + ")");
    o.value = m.measurement;
    select.append(o);
  }
  select.value = state.id || data.current || "";
  state.listedCurrent = data.current;
  return data.current;
}

// A new measurement file: a page that showed the followed one goes over to it.
async function watchCurrent() {
  const was = state.listedCurrent;
  try {
    const current = await listMeasurements();
    if (current && current !== was && (state.id === was || !state.id)) await load(current);
  } catch (e) {
    el("link").textContent = String(e.message || e);
  }
}

function buildSpans() {
  const box = el("spans");
  for (const s of SPANS) {
    const b = node("button", null, s.label);
    b.type = "button";
    b.setAttribute("aria-pressed", s.seconds === state.span ? "true" : "false");
    b.addEventListener("click", () => {
      state.span = s.seconds;
      for (const o of box.children) o.setAttribute("aria-pressed", o === b ? "true" : "false");
      loadSamples();
    });
    box.append(b);
  }
}

async function start() {
  buildSpans();
  el("measurement").addEventListener("change", (e) => load(e.target.value));
  // The chosen one stays chosen: only a page on the followed measurement moves on.
  let resizeTimer = 0;
  window.addEventListener("resize", () => { clearTimeout(resizeTimer); resizeTimer = setTimeout(loadSamples, 200); });
  try {
    const current = await listMeasurements();
    if (current) await load(current);
    else el("name").textContent = "KVOR – žádné měření";
  } catch (e) {
    el("link").textContent = String(e.message || e);
  }
  setInterval(watchCurrent, 5000);
}

start();
