// Vimbo Zorli Couch: the link between the film in a tab and the app on this computer.
// It talks only to the app on the loopback address and keeps nothing.
"use strict";

const PORTS = [47811, 47812, 47813, 47814, 47815];
const PATH = "/zq-watch";
const RETRY_MS = 2000;

let socket = null;
let portIndex = 0;
let retryTimer = null;
// Content-script connections by tab id, and the tab whose film the app follows.
const tabs = new Map();
let watchedTab = null;

function connect() {
  retryTimer = null;
  const port = PORTS[portIndex];
  let opened = false;
  let ws;
  try {
    ws = new WebSocket(`ws://127.0.0.1:${port}${PATH}`);
  } catch (e) {
    scheduleNext(false);
    return;
  }
  socket = ws;
  ws.onopen = () => {
    opened = true;
    // The app may have restarted: tell it what is playing now.
    const watched = tabs.get(watchedTab);
    if (watched) watched.postMessage({ t: "report" });
  };
  ws.onmessage = (event) => {
    if (typeof event.data === "string") fromApp(event.data);
  };
  ws.onclose = () => {
    if (socket === ws) socket = null;
    scheduleNext(opened);
  };
}

// In order through the ports; after a connection ends, or all ports failed, start over.
function scheduleNext(wasOpen) {
  if (retryTimer !== null) return;
  if (wasOpen) {
    portIndex = 0;
    retryTimer = setTimeout(connect, 200);
    return;
  }
  portIndex += 1;
  if (portIndex >= PORTS.length) {
    portIndex = 0;
    retryTimer = setTimeout(connect, RETRY_MS);
  } else {
    retryTimer = setTimeout(connect, 0);
  }
}

function toApp(message) {
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
}

function fromApp(text) {
  let message;
  try {
    message = JSON.parse(text);
  } catch (e) {
    return;
  }
  if (!message || typeof message !== "object") return;
  if (message.t === "open" && typeof message.url === "string") {
    openLink(message.url);
  } else if (message.t === "cmd" && message.command && typeof message.command === "object") {
    const watched = tabs.get(watchedTab);
    if (watched) watched.postMessage({ t: "cmd", command: message.command });
  }
}

function isHttps(url) {
  try {
    return new URL(url).protocol === "https:";
  } catch (e) {
    return false;
  }
}

// Reuses the tab that already shows this page, else opens a new one.
function openLink(url) {
  if (!isHttps(url)) return;
  const target = new URL(url);
  for (const [tabId, port] of tabs) {
    if (port.pageUrl) {
      const page = new URL(port.pageUrl);
      if (page.origin === target.origin && page.pathname === target.pathname) {
        chrome.tabs.update(tabId, { active: true, url: page.href === target.href ? undefined : url });
        return;
      }
    }
  }
  chrome.tabs.create({ url, active: true });
}

chrome.runtime.onConnect.addListener((port) => {
  if (port.name !== "zq-film" || !port.sender || !port.sender.tab) return;
  const tabId = port.sender.tab.id;
  tabs.set(tabId, port);
  port.onMessage.addListener((message) => {
    if (!message || typeof message !== "object") return;
    if (typeof message.url === "string") port.pageUrl = message.url;
    if (message.t === "status") {
      // The tab that last reported a film is the one the app follows.
      if (message.ready) watchedTab = tabId;
      if (watchedTab === tabId) toApp(message);
    } else if ((message.t === "user" || message.t === "blocked") && watchedTab === tabId) {
      toApp(message);
    }
  });
  port.onDisconnect.addListener(() => {
    if (tabs.get(tabId) === port) tabs.delete(tabId);
    if (watchedTab === tabId) {
      watchedTab = null;
      toApp({ t: "tab" });
    }
  });
});

connect();
