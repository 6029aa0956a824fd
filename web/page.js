// Loads a game into the runner: ?game=URL (relative to the page), a file dropped on the page
// or chosen, or one of the example games. Extra runner options come from ?args= (space
// separated, e.g. "--steps 30 --frames /frames"). The runner's standard error is shown as the
// page's message; window.tamberlo reports the state for whoever drives the page.
'use strict';
const state = (window.tamberlo = { status: 'idle', exit: null, stdout: [], stderr: [] });
const canvas = document.getElementById('canvas');
const message = document.getElementById('message');
const progress = document.getElementById('progress');
const params = new URLSearchParams(location.search);

function show(text) {
  message.textContent += text + '\n';
}

function fetchBytes(url) {
  return new Promise((resolve, reject) => {
    const req = new XMLHttpRequest();
    req.open('GET', url);
    req.responseType = 'arraybuffer';
    progress.hidden = false;
    req.onprogress = (e) => {
      if (e.lengthComputable) progress.value = (100 * e.loaded) / e.total;
    };
    req.onload = () => {
      progress.hidden = true;
      if (req.status >= 200 && req.status < 300) resolve(new Uint8Array(req.response));
      else reject(new Error(`${url}: ${req.status} ${req.statusText}`));
    };
    req.onerror = () => reject(new Error(`${url}: cannot be fetched`));
    req.send();
  });
}

let started = false;
function run(name, bytes) {
  if (started) {
    // One run per page: the runner's state lives for the page's life.
    const next = new URL(location.href);
    next.searchParams.set('game', name);
    location.href = next.href;
    return;
  }
  started = true;
  state.status = 'loading';
  const extra = (params.get('args') || '').split(' ').filter((a) => a);
  window.Module = {
    canvas,
    noInitialRun: true,
    print: (t) => {
      state.stdout.push(t);
      console.log(t);
    },
    printErr: (t) => {
      state.stderr.push(t);
      show(t);
    },
    onExit: (code) => {
      state.exit = code;
      state.status = 'ended';
    },
    onAbort: (what) => {
      state.status = 'failed';
      show(`The runner stopped: ${what}`);
    },
    onRuntimeInitialized: () => {
      // The fonts where the runner looks for them, as on the desktop.
      let dir = '';
      for (const part of ['usr', 'share', 'fonts', 'truetype', 'liberation']) {
        dir += '/' + part;
        if (!FS.analyzePath(dir).exists) FS.mkdir(dir);
      }
      for (const [file, data] of fonts) FS.writeFile(dir + '/' + file, data);
      FS.mkdir('/games');
      const path = '/games/' + name.replace(/[^A-Za-z0-9._-]/g, '_');
      FS.writeFile(path, bytes);
      state.status = 'running';
      callMain([...extra, path]);
    },
  };
  const fonts = [];
  fetch('fonts.json')
    .then((r) => r.json())
    .then((files) =>
      Promise.all(files.map((f) => fetchBytes('fonts/' + f).then((b) => fonts.push([f, b])))),
    )
    .then(start, (e) => {
      show(`fonts: ${e.message}`);
      start();
    });
}

function start() {
  const script = document.createElement('script');
  script.src = 'tamberlo_page.js';
  document.body.appendChild(script);
}

function runUrl(url) {
  fetchBytes(url).then(
    (bytes) => run(url.split('/').pop() || 'game', bytes),
    (e) => {
      state.status = 'failed';
      show(e.message);
    },
  );
}

fetch('games.json')
  .then((r) => (r.ok ? r.json() : []))
  .then((names) => {
    const select = document.getElementById('games');
    for (const n of names) select.add(new Option(n, 'games/' + n));
    select.onchange = () => select.value && runUrl(select.value);
  })
  .catch(() => {});

document.getElementById('file').onchange = (e) => {
  const f = e.target.files[0];
  if (f) f.arrayBuffer().then((b) => run(f.name, new Uint8Array(b)));
};
document.body.ondragover = (e) => e.preventDefault();
document.body.ondrop = (e) => {
  e.preventDefault();
  const f = e.dataTransfer.files[0];
  if (f) f.arrayBuffer().then((b) => run(f.name, new Uint8Array(b)));
};
document.getElementById('full').onclick = () => canvas.requestFullscreen();

if (params.get('game')) runUrl(params.get('game'));
