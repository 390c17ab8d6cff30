// Vimbo Zorli Couch: finds the page's film and reports it to the extension; obeys the app's
// play, pause, seek and volume commands. Nothing leaves the browser but through the extension.
"use strict";

(() => {
  const REPORT_MS = 1000;
  // Events a command causes arrive within this time and are not the user's own.
  const COMMAND_ECHO_MS = 1500;

  let port = null;
  let video = null;
  let lastSent = "";
  let expected = []; // { type, until }
  let duckLevel = 1;
  let ownVolume = null; // the user's volume while ducked
  let settingVolume = false;

  function connectPort() {
    try {
      port = chrome.runtime.connect({ name: "zq-film" });
    } catch (e) {
      port = null;
      return;
    }
    port.onMessage.addListener(onCommand);
    port.onDisconnect.addListener(() => {
      port = null;
    });
  }

  function send(message) {
    if (!port) connectPort();
    if (!port) return;
    message.url = location.href;
    try {
      port.postMessage(message);
    } catch (e) {
      port = null;
    }
  }

  // The main film: the largest video on the page that has something loaded.
  function findVideo() {
    let best = null;
    let bestArea = 0;
    for (const candidate of document.querySelectorAll("video")) {
      const box = candidate.getBoundingClientRect();
      const area = Math.max(0, box.width) * Math.max(0, box.height);
      const usable = candidate.readyState > 0 || candidate.currentSrc;
      if (usable && (best === null || area > bestArea)) {
        best = candidate;
        bestArea = area;
      }
    }
    return best;
  }

  function status() {
    const duration = video && Number.isFinite(video.duration) ? video.duration : 0;
    return {
      t: "status",
      title: document.title || "",
      ready: !!video && video.readyState >= 1 && duration > 0,
      playing: !!video && !video.paused && !video.ended,
      pos: video ? Math.round(video.currentTime * 1000) : 0,
      dur: Math.round(duration * 1000),
    };
  }

  function report(force) {
    if (!video) return;
    const message = status();
    const key = JSON.stringify([message.title, message.ready, message.playing, Math.round(message.pos / 1000), message.dur]);
    if (force || key !== lastSent) {
      lastSent = key;
      send(message);
    }
  }

  function expect(type) {
    expected.push({ type, until: Date.now() + COMMAND_ECHO_MS });
  }

  // Whether this event is the echo of a command; each expected event is used once.
  function isEcho(type) {
    const now = Date.now();
    expected = expected.filter((e) => e.until > now);
    const at = expected.findIndex((e) => e.type === type);
    if (at < 0) return false;
    expected.splice(at, 1);
    return true;
  }

  function onUser(type) {
    if (isEcho(type)) return;
    send({ t: "user", action: type, pos: Math.round(video.currentTime * 1000) });
  }

  function attach(found) {
    if (video === found) return;
    if (video) for (const [name, handler] of handlers) video.removeEventListener(name, handler);
    video = found;
    if (video) for (const [name, handler] of handlers) video.addEventListener(name, handler);
    applyDuck();
    report(true);
  }

  const handlers = [
    ["play", () => { onUser("play"); report(true); }],
    ["pause", () => { if (!video.ended) onUser("pause"); report(true); }],
    ["seeked", () => { onUser("seek"); report(true); }],
    ["loadedmetadata", () => report(true)],
    ["durationchange", () => report(true)],
    ["playing", () => report(true)],
    ["waiting", () => report(true)],
    ["ended", () => report(true)],
    ["volumechange", () => {
      if (settingVolume) return;
      // The user moved the volume while ducked: that is their volume from now on.
      if (duckLevel < 1) ownVolume = video.volume / duckLevel;
    }],
  ];

  function setVolume(value) {
    settingVolume = true;
    video.volume = Math.min(1, Math.max(0, value));
    settingVolume = false;
  }

  function applyDuck() {
    if (!video) return;
    if (duckLevel < 1) {
      if (ownVolume === null) ownVolume = video.volume;
      setVolume(ownVolume * duckLevel);
    } else if (ownVolume !== null) {
      setVolume(ownVolume);
      ownVolume = null;
    }
  }

  function onCommand(message) {
    if (!message || typeof message !== "object") return;
    if (message.t === "report") {
      report(true);
      return;
    }
    if (message.t !== "cmd" || !message.command || !video) return;
    const command = message.command;
    if (command.action === "duck") {
      const level = Number(command.level);
      if (Number.isFinite(level)) {
        duckLevel = Math.min(1, Math.max(0, level));
        applyDuck();
      }
      return;
    }
    if (command.action !== "play" && command.action !== "pause") return;
    const pos = Number(command.pos);
    if (command.pos !== undefined && Number.isFinite(pos) && pos >= 0) {
      expect("seek");
      video.currentTime = pos / 1000;
    }
    if (command.action === "play" && video.paused) {
      expect("play");
      const started = video.play();
      if (started && typeof started.catch === "function") {
        started.catch((error) => {
          if (error && error.name === "NotAllowedError") send({ t: "blocked" });
        });
      }
    } else if (command.action === "pause" && !video.paused) {
      expect("pause");
      video.pause();
    }
    report(true);
  }

  connectPort();
  setInterval(() => {
    attach(findVideo());
    report(true);
  }, REPORT_MS);
  attach(findVideo());
})();
