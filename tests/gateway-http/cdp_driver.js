"use strict";
// A small driver of headless Chromium over the DevTools protocol on a pipe
// (--remote-debugging-pipe: no port, no download). Commands come as JSON
// lines on stdin, answers go as JSON lines to stdout:
//   {"do":"open","url":U,"width":W,"height":H,"mobile":B}   -> {"ok":true}
//   {"do":"size","width":W,"height":H,"mobile":B}           -> {"ok":true}
//   {"do":"eval","expr":E}                                   -> {"ok":true,"value":V}
//   {"do":"shot","file":F}                                   -> {"ok":true}
//   {"do":"quit"}
// Usage: node cdp_driver.js CHROMIUM PROFILE_DIR

const { spawn } = require("child_process");
const fs = require("fs");
const readline = require("readline");

const [chromium, profile] = process.argv.slice(2);
const args = ["--headless=new", "--remote-debugging-pipe", "--no-first-run", "--no-default-browser-check",
  "--disable-gpu", "--disable-extensions", "--disable-background-networking", "--disable-sync",
  "--disable-component-update", "--metrics-recording-only", "--no-proxy-server",
  "--user-data-dir=" + profile, "--hide-scrollbars", "--font-render-hinting=none", "about:blank"];
if (process.geteuid && process.geteuid() === 0) args.unshift("--no-sandbox");
const browser = spawn(chromium, args, { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
browser.stderr.on("data", () => {});
const toBrowser = browser.stdio[3], fromBrowser = browser.stdio[4];

let nextId = 1;
const waiting = new Map();
let pending = "";
fromBrowser.on("data", (chunk) => {
  pending += chunk.toString("utf8");
  let end;
  while ((end = pending.indexOf("\0")) >= 0) {
    const message = JSON.parse(pending.slice(0, end));
    pending = pending.slice(end + 1);
    if (message.id && waiting.has(message.id)) {
      const { resolve, reject } = waiting.get(message.id);
      waiting.delete(message.id);
      if (message.error) reject(new Error(message.error.message)); else resolve(message.result);
    }
  }
});
browser.on("exit", () => { for (const w of waiting.values()) w.reject(new Error("chromium ended")); process.exit(3); });

function send(method, params = {}, sessionId) {
  const id = nextId++;
  const message = { id, method, params };
  if (sessionId) message.sessionId = sessionId;
  toBrowser.write(JSON.stringify(message) + "\0");
  return new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
}

let session = null;
async function size(c) {
  await send("Emulation.setDeviceMetricsOverride",
    { width: c.width, height: c.height, deviceScaleFactor: 1, mobile: !!c.mobile }, session);
}
const handlers = {
  async open(c) {
    const { targetId } = await send("Target.createTarget", { url: "about:blank" });
    ({ sessionId: session } = await send("Target.attachToTarget", { targetId, flatten: true }));
    await send("Page.enable", {}, session);
    await send("Runtime.enable", {}, session);
    await size(c);
    await send("Page.navigate", { url: c.url }, session);
    return {};
  },
  async size(c) { await size(c); return {}; },
  async eval(c) {
    const r = await send("Runtime.evaluate", { expression: c.expr, returnByValue: true, awaitPromise: true }, session);
    if (r.exceptionDetails) throw new Error(r.exceptionDetails.text || "exception");
    return { value: r.result.value === undefined ? null : r.result.value };
  },
  async shot(c) {
    const r = await send("Page.captureScreenshot", { format: "png" }, session);
    fs.writeFileSync(c.file, Buffer.from(r.data, "base64"));
    return {};
  },
  async quit() { browser.kill("SIGTERM"); process.exit(0); },
};

const lines = readline.createInterface({ input: process.stdin });
let chain = Promise.resolve();
lines.on("line", (line) => {
  chain = chain.then(async () => {
    let answer;
    try {
      const c = JSON.parse(line);
      answer = Object.assign({ ok: true }, await handlers[c.do](c));
    } catch (e) {
      answer = { ok: false, error: String(e.message || e) };
    }
    process.stdout.write(JSON.stringify(answer) + "\n");
  });
});
lines.on("close", () => { browser.kill("SIGTERM"); process.exit(0); });
