// The browser's side of the web host (platform/web/web_page.h), linked into
// sonivex.js. The page (sonivex-page.js) keeps its state in window.sonivex:
// the canvas, the queue of key and pointer events, the audio graph and the
// clock that counts the frames played.
mergeInto(LibraryManager.library, {
  web_screen_put: function (pixels, x, y, w, h) {
    var s = window.sonivex;
    var data = new Uint8ClampedArray(HEAPU8.buffer, pixels, 640 * 350 * 4);
    s.screen2d.putImageData(new ImageData(data, 640, 350), 0, 0, x, y, w, h);
  },

  web_screen_shown: function () {
    window.sonivex.framesPainted++;
  },

  web_screen_title: function (title) {
    document.title = UTF8ToString(title);
  },

  web_screen_ready: function () {
    window.sonivex.started();
  },

  web_next_event: function (fields, text, size) {
    var e = window.sonivex.events.shift();
    if (!e)
      return 0;
    for (var i = 0; i < e.fields.length; i++)
      HEAP32[(fields >> 2) + i] = e.fields[i] | 0;
    var written = stringToUTF8(e.text, text, size);
    if (e.key !== undefined)
      stringToUTF8(e.key, text + written + 1, size - written - 1);
    return e.type;
  },

  web_now_ms: function () {
    return performance.now();
  },

  web_offer_download__deps: ['$FS'],
  web_offer_download: function (path) {
    var p = UTF8ToString(path);
    window.sonivex.offerDownload(p.substring(p.lastIndexOf('/') + 1), FS.readFile(p));
  },

  web_audio_open: function () {
    return window.sonivex.openAudio() ? 1 : 0;
  },

  web_audio_post: function (frames, n, first) {
    var samples = new Float32Array(n);
    var from = frames >> 1;
    for (var i = 0; i < n; i++)
      samples[i] = HEAP16[from + i] / 32768;
    window.sonivex.postFrames(first, samples);
  },

  web_audio_played: function () {
    return window.sonivex.framesPlayed();
  },

  web_capture_open: function () {
    return window.sonivex.openCapture();
  },

  web_capture_take: function (out, max) {
    var s = window.sonivex, n = 0, to = out >> 1;
    while (n < max && s.captured.length) {
      var chunk = s.captured[0];
      var k = Math.min(max - n, chunk.length - s.capturedUsed);
      for (var i = 0; i < k; i++) {
        var v = Math.round(chunk[s.capturedUsed + i] * 32768);
        HEAP16[to + n + i] = v > 32767 ? 32767 : v < -32768 ? -32768 : v;
      }
      n += k;
      s.capturedUsed += k;
      if (s.capturedUsed === chunk.length) {
        s.captured.shift();
        s.capturedUsed = 0;
      }
    }
    return n;
  },
});
