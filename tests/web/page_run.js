// Plays a game in the page in headless chromium and collects what it left: the frames the
// runner wrote in the page's file system, a screenshot of the page, and what the game printed.
//   node --experimental-websocket tests/web/page_run.js PAGE_DIR GAME OUT_DIR [RUNNER ARGS...]
// GAME is a path under PAGE_DIR (e.g. games/hello.game); the runner writes its frames to
// /frames (pass --frames /frames among the args). OUT_DIR gets frame_NNNNNN.png, page.png,
// stdout.txt and result.json ({status, exit, stdout, stderr}). The exit status is 0 when the run ended.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const [pageDir, game, outDir, ...runnerArgs] = process.argv.slice(2);
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const timeoutMs = 120000;

function firstLineMatching(stream, re) {
  return new Promise((resolve, reject) => {
    let text = '';
    const onData = (d) => {
      text += d;
      const m = text.match(re);
      if (m) {
        stream.off('data', onData);
        resolve(m[1]);
      }
    };
    stream.on('data', onData);
    stream.on('end', () => reject(new Error(`no ${re} in: ${text}`)));
  });
}

class Cdp {
  constructor(url) {
    this.ws = new WebSocket(url);
    this.next = 1;
    this.pending = new Map();
    this.ws.onmessage = (e) => {
      const msg = JSON.parse(e.data);
      const p = msg.id && this.pending.get(msg.id);
      if (!p) return;
      this.pending.delete(msg.id);
      if (msg.error) p.reject(new Error(JSON.stringify(msg.error)));
      else p.resolve(msg.result);
    };
    this.open = new Promise((resolve, reject) => {
      this.ws.onopen = resolve;
      this.ws.onerror = reject;
    });
  }
  send(method, params = {}, sessionId) {
    const id = this.next++;
    this.ws.send(JSON.stringify({ id, method, params, sessionId }));
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject }));
  }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function main() {
  fs.mkdirSync(outDir, { recursive: true });
  const server = spawn(process.execPath, [path.join(__dirname, '../../scripts/web_serve.js'),
                                          pageDir, '0']);
  const base = await firstLineMatching(server.stdout, /(http:\/\/\S+)/);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tamberlo-chromium-'));
  const browser = spawn(chromium, [
    '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--no-first-run', '--remote-debugging-port=0',
    `--user-data-dir=${profile}`, '--window-size=800,600', 'about:blank',
  ]);
  let code = 1;
  try {
    const wsUrl = await firstLineMatching(browser.stderr, /DevTools listening on (ws:\S+)/);
    const cdp = new Cdp(wsUrl);
    await cdp.open;
    const args = encodeURIComponent(runnerArgs.join(' '));
    const url = `${base}?game=${encodeURIComponent(game)}&args=${args}`;
    const { targetId } = await cdp.send('Target.createTarget', { url });
    const { sessionId } = await cdp.send('Target.attachToTarget', { targetId, flatten: true });
    const evaluate = async (expression) => {
      const r = await cdp.send('Runtime.evaluate',
                               { expression, returnByValue: true, awaitPromise: true }, sessionId);
      return r.result.value;
    };
    let state = null;
    for (const start = Date.now(); Date.now() - start < timeoutMs; await sleep(200)) {
      state = await evaluate('window.tamberlo && JSON.stringify(window.tamberlo)');
      state = state && JSON.parse(state);
      if (state && (state.status === 'ended' || state.status === 'failed')) break;
    }
    fs.writeFileSync(path.join(outDir, 'result.json'), JSON.stringify(state, null, 1));
    if (state) fs.writeFileSync(path.join(outDir, 'stdout.txt'),
                                state.stdout.map((l) => l + '\n').join(''));
    const shot = await cdp.send('Page.captureScreenshot', { format: 'png' }, sessionId);
    fs.writeFileSync(path.join(outDir, 'page.png'), Buffer.from(shot.data, 'base64'));
    const frames = await evaluate(`(() => {
      if (!window.FS || !FS.analyzePath('/frames').exists) return {};
      const out = {};
      for (const f of FS.readdir('/frames')) {
        if (!f.endsWith('.png')) continue;
        const bytes = FS.readFile('/frames/' + f);
        let s = '';
        for (let i = 0; i < bytes.length; i += 8192)
          s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
        out[f] = btoa(s);
      }
      return out;
    })()`);
    for (const [name, data] of Object.entries(frames || {}))
      fs.writeFileSync(path.join(outDir, name), Buffer.from(data, 'base64'));
    code = state && state.status === 'ended' ? 0 : 1;
    if (code) console.error(`the page did not end the run: ${JSON.stringify(state)}`);
  } finally {
    server.kill();
    // The profile is removed once chromium has let go of it.
    await new Promise((resolve) => {
      browser.on('exit', resolve);
      browser.kill();
    });
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5 });
  }
  process.exit(code);
}

main().catch((e) => {
  console.error(e.stack || String(e));
  process.exit(1);
});
