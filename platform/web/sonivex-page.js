// The page around the editor: its state and hooks for the web host
// (web_page.js) in window.sonivex, the page's events queued for the
// program, the sound card's audio graph and its clock, files in and out.
(function () {
  'use strict';
  var RATE = 48000;
  var HOME = '/home/web';
  var MAX_EVENTS = 256;
  var MAX_CAPTURED = 64;  // batches of 1024 samples kept for the program

  var canvas = document.getElementById('screen');
  var frame = document.getElementById('frame');
  var statusLine = document.getElementById('status');
  var fileInput = document.getElementById('file-input');

  function status(text) {
    statusLine.textContent = text;
  }

  var s = window.sonivex = {
    ready: false,
    framesPainted: 0,
    downloads: [],
    audio: {context: null, node: null, analyser: null},
    events: [],
    screen2d: canvas.getContext('2d'),
    captured: [],
    capturedUsed: 0,
  };

  // The card's position in frames: the audio context's clock while it runs,
  // the page's clock before (and whenever the browser holds the context),
  // each going on from where the other stopped.
  var clock = {running: false, base: 0, baseMs: performance.now(), offset: 0};
  var player = null;    // the script-processor fallback's player
  var waiting = [];     // batches posted before the audio node exists
  var workletReady = null;

  s.framesPlayed = function () {
    var ctx = s.audio.context;
    if (clock.running)
      return clock.offset + ctx.currentTime * RATE;
    return clock.base + (performance.now() - clock.baseMs) * RATE / 1000;
  };

  function tellOffset() {
    if (!clock.running)
      return;
    if (player)
      player.offset = clock.offset;
    else if (s.audio.node)
      s.audio.node.port.postMessage({offset: clock.offset});
  }

  function stateChanged() {
    var ctx = s.audio.context;
    var running = ctx.state === 'running';
    if (running === clock.running)
      return;
    var played = s.framesPlayed();
    clock.running = running;
    if (running)
      clock.offset = Math.round(played - ctx.currentTime * RATE);
    else {
      clock.base = played;
      clock.baseMs = performance.now();
    }
    tellOffset();
  }

  // Browsers start sound only after a key or a click on the page.
  function resumeAudio() {
    var ctx = s.audio.context;
    if (ctx && ctx.state !== 'running' && ctx.state !== 'closed')
      ctx.resume();
  }

  function attach(node) {
    node.connect(s.audio.analyser);
    s.audio.node = node;
    tellOffset();
    waiting.forEach(function (b) { s.postFrames(b.first, b.samples); });
    waiting = [];
  }

  function useScriptProcessor() {
    var ctx = s.audio.context;
    player = new SonivexPlayer();
    var node = ctx.createScriptProcessor(1024, 1, 1);
    var at = null;  // the context frame the next buffer stands for, on the clock's count
    node.onaudioprocess = function (e) {
      var out = e.outputBuffer.getChannelData(0);
      if (at === null)
        at = Math.round(ctx.currentTime * RATE);
      player.fill(out, at);
      at += out.length;
    };
    s.audio.player = player;
    attach(node);
  }

  s.openAudio = function () {
    if (s.audio.context)
      return true;
    var AC = window.AudioContext || window.webkitAudioContext;
    if (!AC)
      return false;
    var ctx;
    try {
      ctx = new AC({sampleRate: RATE, latencyHint: 'interactive'});
    } catch (e) {
      return false;
    }
    if (ctx.sampleRate !== RATE) {
      ctx.close();
      return false;
    }
    s.audio.context = ctx;
    s.audio.analyser = ctx.createAnalyser();
    s.audio.analyser.fftSize = 2048;
    s.audio.analyser.connect(ctx.destination);
    clock.base = 0;
    clock.baseMs = performance.now();
    ctx.onstatechange = stateChanged;
    if (ctx.audioWorklet) {
      workletReady = ctx.audioWorklet.addModule('sonivex-worklet.js').then(function () {
        attach(new AudioWorkletNode(ctx, 'sonivex-out', {numberOfInputs: 0, outputChannelCount: [1]}));
        return true;
      }, function () {
        useScriptProcessor();
        return false;
      });
    } else {
      useScriptProcessor();
      workletReady = Promise.resolve(false);
    }
    stateChanged();
    return true;
  };

  s.postFrames = function (first, samples) {
    if (player)
      player.add(first, samples);
    else if (s.audio.node)
      s.audio.node.port.postMessage({first: first, samples: samples}, [samples.buffer]);
    else
      waiting.push({first: first, samples: samples});
  };

  function keepCaptured(batch) {
    s.audio.capturedFrames = (s.audio.capturedFrames || 0) + batch.length;
    s.captured.push(batch);
    if (s.captured.length > MAX_CAPTURED) {
      s.captured.shift();
      s.capturedUsed = 0;
    }
  }

  // The microphone: the browser asks the user; until it is granted the
  // program records silence.
  s.openCapture = function () {
    var ctx = s.audio.context;
    if (!ctx || !navigator.mediaDevices || !navigator.mediaDevices.getUserMedia)
      return 0;
    var asked = {audio: {echoCancellation: false, noiseSuppression: false, autoGainControl: false}};
    status('Asking for the microphone');
    navigator.mediaDevices.getUserMedia(asked).then(function (stream) {
      return workletReady.then(function (worklet) {
        var source = ctx.createMediaStreamSource(stream);
        var sink = ctx.createGain();
        sink.gain.value = 0;
        sink.connect(ctx.destination);
        var node;
        if (worklet) {
          node = new AudioWorkletNode(ctx, 'sonivex-in');
          node.port.onmessage = function (e) { keepCaptured(e.data); };
        } else {
          node = ctx.createScriptProcessor(1024, 1, 1);
          node.onaudioprocess = function (e) {
            keepCaptured(new Float32Array(e.inputBuffer.getChannelData(0)));
          };
        }
        source.connect(node);
        node.connect(sink);
        s.audio.capture = {stream: stream, source: source, node: node};
        status('Recording from the microphone');
      });
    }).catch(function (e) {
      status('No microphone: ' + e.message);
    });
    return ctx.sampleRate;
  };

  s.offerDownload = function (name, data) {
    var url = URL.createObjectURL(new Blob([data], {type: 'application/octet-stream'}));
    var a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
    s.downloads.push({name: name, size: data.length});
  };

  s.started = function () {
    s.ready = true;
    status('');
  };

  function queue(e) {
    if (s.events.length < MAX_EVENTS)
      s.events.push(e);
  }

  // Keys are the program's, but for F11 (full screen here) and F12 (the
  // browser's tools).
  window.addEventListener('keydown', function (e) {
    resumeAudio();
    if (e.code === 'F12' || e.metaKey)
      return;
    e.preventDefault();
    if (e.code === 'F11') {
      if (!e.repeat)
        toggleFullScreen();
      return;
    }
    var numLock = e.getModifierState && e.getModifierState('NumLock');
    var mods = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) | (numLock ? 16 : 0);
    queue({type: 1, fields: [mods, e.repeat ? 1 : 0], text: e.code, key: e.key});
  }, true);

  function pointer(e) {
    var r = canvas.getBoundingClientRect();
    var fields = [Math.floor(e.clientX - r.left), Math.floor(e.clientY - r.top), Math.round(r.width),
                  Math.round(r.height), e.buttons];
    var last = s.events[s.events.length - 1];
    if (last && last.type === 2 && last.fields[4] === e.buttons)
      last.fields = fields;  // a move replaces the one not yet taken
    else
      queue({type: 2, fields: fields, text: ''});
  }

  canvas.addEventListener('pointerdown', function (e) {
    resumeAudio();
    canvas.setPointerCapture(e.pointerId);
    e.preventDefault();
    pointer(e);
  });
  canvas.addEventListener('pointermove', pointer);
  canvas.addEventListener('pointerup', pointer);
  canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  window.addEventListener('pointerdown', resumeAudio, true);

  function toggleFullScreen() {
    if (document.fullscreenElement)
      document.exitFullscreen();
    else if (frame.requestFullscreen)
      frame.requestFullscreen();
  }
  document.getElementById('fullscreen').addEventListener('click', toggleFullScreen);

  // A sound chosen or dropped is put in the program's folder and opened as
  // a file dropped on the window is.
  function openFile(file) {
    file.arrayBuffer().then(function (buffer) {
      var name = file.name.replace(/[\/\x00]/g, '_');
      if (name === '' || name === '.' || name === '..')
        name = 'sound';
      var path = HOME + '/' + name;
      FS.writeFile(path, new Uint8Array(buffer));
      queue({type: 3, fields: [], text: path});
    }).catch(function (e) {
      status('Cannot open ' + file.name + ': ' + e);
    });
  }
  fileInput.addEventListener('change', function () {
    resumeAudio();
    if (fileInput.files.length)
      openFile(fileInput.files[0]);
    fileInput.value = '';
    fileInput.blur();
  });
  document.addEventListener('dragover', function (e) { e.preventDefault(); });
  document.addEventListener('drop', function (e) {
    e.preventDefault();
    if (e.dataTransfer && e.dataTransfer.files.length)
      openFile(e.dataTransfer.files[0]);
  });

  // index.html?args=... : the editor's command line.
  var args = new URLSearchParams(location.search).get('args');
  window.Module = {
    arguments: args ? args.split(' ').filter(function (a) { return a.length; }) : [],
    preRun: [function () {
      FS.mkdirTree(HOME);
      FS.chdir(HOME);
      ENV.HOME = HOME;
    }],
    stdin: function () { return null; },  // no terminal: the page's keys only
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
    onExit: function () { status('The editor has ended; reload the page to start it again.'); },
    onAbort: function (what) { status('The editor stopped: ' + what); },
  };
  status('Loading');
})();
