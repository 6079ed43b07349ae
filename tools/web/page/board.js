// The board page: draws the state that orvo-web sends on its event stream
// and turns clicks into its commands. The server keeps the game and checks
// every move; the page only offers what the state's legal moves allow.
"use strict";

const SVG = "http://www.w3.org/2000/svg";
const $ = (id) => document.getElementById(id);

let token = "";
let state = null;
let stateAt = 0;          // when the state arrived, for the running clock
let flipped = false;
let selected = 0;         // square of the piece picked up, 0 for none
let candidates = [];      // captures between which the person still has to choose
let setup = null;         // the squares being set up, or null
let events = null;

// ---- squares and geometry ----

function squareXY(n) {
  const row = Math.floor((n - 1) / 5);
  const col = 2 * ((n - 1) % 5) + (row % 2 === 0 ? 1 : 0);
  return flipped ? [9 - col, 9 - row] : [col, row];
}

function el(name, attrs, parent) {
  const e = document.createElementNS(SVG, name);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  if (parent) parent.appendChild(e);
  return e;
}

function drawPiece(g, code, x, y) {
  const colour = code.toLowerCase();
  const p = el("g", { class: "piece " + colour, "data-piece": code }, g);
  el("circle", { class: "shadow", cx: x + 0.53, cy: y + 0.56, r: 0.37 }, p);
  el("circle", { class: "body", cx: x + 0.5, cy: y + 0.5, r: 0.37 }, p);
  el("circle", { class: "ring", cx: x + 0.5, cy: y + 0.5, r: 0.27 }, p);
  el("circle", { class: "ring", cx: x + 0.5, cy: y + 0.5, r: 0.16 }, p);
  if (code === "W" || code === "B") {
    const c = [x + 0.5, y + 0.5];
    const pts = [[-0.22, 0.12], [-0.24, -0.12], [-0.11, 0.0], [0, -0.17], [0.11, 0.0], [0.24, -0.12], [0.22, 0.12]]
      .map(([dx, dy]) => `${(c[0] + dx).toFixed(3)},${(c[1] + dy).toFixed(3)}`).join(" ");
    el("polygon", { class: "crown", points: pts }, p);
  }
}

function drawBoard() {
  const svg = $("board");
  svg.replaceChildren();
  el("rect", { class: "frame", x: -0.35, y: -0.35, width: 10.7, height: 10.7, rx: 0.15 }, svg);
  for (let r = 0; r < 10; ++r)
    for (let c = 0; c < 10; ++c)
      if ((r + c) % 2 === 0) el("rect", { class: "light", x: c, y: r, width: 1, height: 1 }, svg);
  const squares = setup || (state ? state.squares : []);
  const targets = new Set();
  const choosable = new Set();
  const last = lastMoveSquares();
  if (state && selected && !setup) {
    for (const m of movesFrom(selected)) targets.add(m.to);
  }
  for (const m of candidates) for (const s of distinguishing(m)) choosable.add(s);

  for (let n = 1; n <= 50; ++n) {
    const [x, y] = squareXY(n);
    const g = el("g", { class: "square", "data-square": n }, svg);
    el("rect", { class: "dark", x, y, width: 1, height: 1 }, g);
    if (last.has(n)) el("rect", { class: "last", x, y, width: 1, height: 1 }, g);
    if (n === selected) el("rect", { class: "selected", x, y, width: 1, height: 1 }, g);
    el("text", { class: "number", x: x + 0.05, y: y + 0.19 }, g).textContent = n;
    if (squares[n - 1]) drawPiece(g, squares[n - 1], x, y);
    if (targets.has(n)) {
      if (squares[n - 1]) el("rect", { class: "target", x: x + 0.05, y: y + 0.05, width: 0.9, height: 0.9 }, g);
      else el("circle", { class: "target-dot", cx: x + 0.5, cy: y + 0.5, r: 0.16 }, g);
    }
    if (choosable.has(n)) el("circle", { class: "choosable", cx: x + 0.5, cy: y + 0.5, r: 0.45 }, g);
  }
}

function lastMoveSquares() {
  const s = new Set();
  if (!state || state.ply === 0) return s;
  const text = state.moves[state.ply - 1];
  const m = text.match(/^(\d+)[-x](\d+)/);
  if (m) { s.add(+m[1]); s.add(+m[2]); }
  return s;
}

// ---- moves by clicking ----

const movesFrom = (sq) => state.legal.filter((m) => m.from === sq);

// The captured squares that tell a candidate apart from the others.
function distinguishing(m) {
  return m.captured.filter((s) => !candidates.every((o) => o.captured.includes(s)));
}

function personToMove() {
  if (!state || state.over) return false;
  return state.analyse || state.paused || state.players[state.turn] === "person";
}

function clickSquare(n) {
  say("");
  if (setup) return placePiece(n);
  if (!state) return;
  if (candidates.length) return chooseCapture(n);
  const piece = state.squares[n - 1];
  const own = piece && (piece.toLowerCase() === "w") === (state.turn === "white");
  if (own) {
    if (!personToMove()) return say(state.over ? "The game is over." : "It is the engine's turn.");
    if (movesFrom(n).length === 0) {
      selected = 0;
      drawBoard();
      const capture = state.legal.some((m) => m.captured.length);
      return say(capture ? "A capture is compulsory: take with the piece that can take the most."
                         : "That piece has no move.");
    }
    selected = selected === n ? 0 : n;
    return drawBoard();
  }
  if (!selected) return;
  const fits = movesFrom(selected).filter((m) => m.to === n);
  if (fits.length === 0) {
    say(`${selected}-${n} is not a legal move.`);
    selected = 0;
    return drawBoard();
  }
  if (fits.length === 1) return play(fits[0].text);
  candidates = fits;
  showChoice();
}

function chooseCapture(n) {
  const left = candidates.filter((m) => m.captured.includes(n));
  if (left.length === 1) return play(left[0].text);
  if (left.length > 1 && left.length < candidates.length) {
    candidates = left;
    return showChoice();
  }
  say("Click a piece marked in red, or pick a route from the list.");
}

function showChoice() {
  const box = $("choice");
  box.replaceChildren();
  const label = document.createElement("span");
  label.textContent = "Which capture?";
  box.appendChild(label);
  for (const m of candidates) {
    const b = document.createElement("button");
    b.textContent = m.text;
    b.className = "route";
    b.addEventListener("click", () => play(m.text));
    box.appendChild(b);
  }
  const cancel = document.createElement("button");
  cancel.textContent = "Cancel";
  cancel.addEventListener("click", clearSelection);
  box.appendChild(cancel);
  box.hidden = false;
  drawBoard();
}

function clearSelection() {
  selected = 0;
  candidates = [];
  $("choice").hidden = true;
  drawBoard();
}

function play(text) {
  selected = 0;
  candidates = [];
  $("choice").hidden = true;
  command("move", { move: text });
}

// A press on a piece picks it up; letting go over another square moves it
// there, so both clicking and dragging work.
function squareAt(event) {
  const g = event.target.closest && event.target.closest("[data-square]");
  return g ? +g.getAttribute("data-square") : 0;
}

let pressed = 0;
function onPointerDown(event) {
  const n = squareAt(event);
  if (!n) return;
  pressed = n;
  clickSquare(n);
}
function onPointerUp(event) {
  const el = document.elementFromPoint(event.clientX, event.clientY);
  const g = el && el.closest && el.closest("[data-square]");
  const n = g ? +g.getAttribute("data-square") : 0;
  if (n && pressed && n !== pressed && selected === pressed && !setup) clickSquare(n);
  pressed = 0;
}

// ---- talking to the server ----

function say(text) { $("message").textContent = text; }

async function command(name, body) {
  const r = await fetch("/api/" + name, {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Orvo-Token": token },
    body: JSON.stringify(body || {}),
  });
  await take(r);
}

async function take(r) {
  if (!r.ok) {
    say((await r.text()).trim());
    drawBoard();
    return false;
  }
  update(await r.json());
  return true;
}

function update(s) {
  // A command's answer may arrive after a newer state from the event stream.
  if (state && s.version < state.version) return;
  state = s;
  stateAt = performance.now();
  if (selected && movesFrom(selected).length === 0) selected = 0;
  render();
}

async function connect() {
  if (events) events.close();
  events = null;
  const r = await fetch("/api/claim", { method: "POST", body: "" }).catch(() => null);
  if (!r || !r.ok) {
    $("status").textContent = r ? (await r.text()).trim() : "The server does not answer.";
    setTimeout(connect, 2000);
    return;
  }
  token = (await r.json()).token;
  events = new EventSource("/api/events?token=" + encodeURIComponent(token));
  events.onmessage = (e) => update(JSON.parse(e.data));
  events.onerror = () => {
    $("status").textContent = "Connection lost; reconnecting…";
    setTimeout(connect, 1000);
    events.close();
  };
}

// ---- showing the state ----

function formatScore(s) {
  if (s > 1900) return `White wins in ${2000 - s} plies`;
  if (s < -1900) return `Black wins in ${2000 + s} plies`;
  if (s > 1800) return "White wins (bitbase)";
  if (s < -1800) return "Black wins (bitbase)";
  return (s >= 0 ? "+" : "") + (s / 100).toFixed(2);
}

function formatClock(seconds) {
  const t = Math.max(0, seconds);
  const m = Math.floor(t / 60);
  const s = Math.floor(t % 60);
  return `${m}:${String(s).padStart(2, "0")}` + (t < 10 ? `.${Math.floor((t * 10) % 10)}` : "");
}

function renderClocks() {
  const top = $("clock-top"), bottom = $("clock-bottom");
  if (!state || !state.clocks) {
    top.hidden = bottom.hidden = true;
    return;
  }
  const c = state.clocks;
  const elapsed = (performance.now() - stateAt) / 1000;
  const left = (side) => c[side] - (c.running === side ? elapsed : 0);
  const [upper, lower] = flipped ? ["white", "black"] : ["black", "white"];
  for (const [box, side] of [[top, upper], [bottom, lower]]) {
    box.hidden = false;
    box.textContent = (side === "white" ? "White " : "Black ") + formatClock(left(side));
    box.classList.toggle("running", c.running === side);
  }
  if (c.running && left(c.running) <= 0 && !state.over)
    fetch("/api/state").then((r) => r.json()).then(update);
}

function statusText() {
  const bitbase = state.bitbase ? ` The endgame bitbase says: ${state.bitbase}.` : "";
  return turnText() + bitbase;
}

function turnText() {
  const side = state.turn === "white" ? "White" : "Black";
  const engine = state.engine;
  if (engine.state === "starting") return "The engine is starting…";
  if (engine.state === "stopped") return "The engine has stopped.";
  if (state.over) return "Game over: " + state.reason + ".";
  if (engine.state === "analysing") return `${side} to move: ${engine.name} is analysing.`;
  if (engine.state === "thinking") return `${side} to move: ${engine.name} is thinking…`;
  if (state.paused) return `${side} to move. The engine waits: play a move or press Engine move.`;
  return `${side} to move.`;
}

function renderMoves() {
  const list = $("moves");
  list.replaceChildren();
  const blackFirst = state.first_turn === "black";
  let li = null;
  state.moves.forEach((text, i) => {
    const ply = i + (blackFirst ? 1 : 0);
    if (ply % 2 === 0 || !li) {
      li = document.createElement("li");
      li.value = Math.floor(ply / 2) + 1;
      if (ply % 2 === 1) {
        const gap = document.createElement("span");
        gap.textContent = "…";
        li.appendChild(gap);
      }
      list.appendChild(li);
    }
    const span = document.createElement("span");
    span.textContent = text;
    span.dataset.ply = i + 1;
    if (i + 1 === state.ply) span.className = "current";
    else if (i + 1 > state.ply) span.className = "later";
    span.addEventListener("click", () => command("goto", { ply: i + 1 }));
    li.appendChild(span);
  });
  const current = list.querySelector(".current");
  if (current) current.scrollIntoView({ block: "nearest" });
}

function renderInfo() {
  const box = $("info");
  const i = state.info;
  if (!i) {
    box.innerHTML = "";
    const span = document.createElement("span");
    span.className = "muted";
    span.textContent = state.engine.error || "No search yet";
    box.appendChild(span);
    return;
  }
  box.replaceChildren();
  const line = document.createElement("div");
  line.className = "line";
  const nps = i.nps >= 1e6 ? (i.nps / 1e6).toFixed(2) + " Mn/s" : Math.round(i.nps / 1000) + " kn/s";
  line.textContent = `depth ${i.depth}  score ${formatScore(i.score)}  ${nps}  ${i.seconds.toFixed(1)} s`;
  const pv = document.createElement("div");
  pv.className = "pv";
  pv.textContent = "pv " + i.pv;
  box.append(line, pv);
}

function render() {
  if (!state) return;
  drawBoard();
  const status = $("status");
  status.textContent = setup ? "Setting up: click squares to place the chosen piece." : statusText();
  status.classList.toggle("over", state.over && !setup);
  renderMoves();
  renderInfo();
  renderClocks();
  const busy = state.engine.state === "thinking" || state.engine.state === "analysing";
  $("stop").disabled = !busy;
  $("stop").textContent = state.engine.state === "analysing" ? "Stop analysis" : "Play now";
  $("back").disabled = state.ply === 0;
  $("forward").disabled = state.ply >= state.moves.length;
  $("engine-move").disabled = state.over || state.engine.state !== "idle";
  $("analyse").checked = state.analyse;
  $("white-player").value = state.players.white;
  $("black-player").value = state.players.black;
  if (document.activeElement !== $("fen")) $("fen").value = state.fen;
  const t = state.time;
  if (!document.activeElement || !document.activeElement.closest("fieldset input")) {
    $("mode-move").checked = t.mode === "move";
    $("mode-clock").checked = t.mode === "clock";
    $("move-seconds").value = t.seconds;
    $("clock-minutes").value = t.minutes;
    $("clock-increment").value = t.increment;
  }
}

// ---- setting up a position ----

function placePiece(n) {
  const piece = document.querySelector("input[name=piece]:checked").value;
  setup[n - 1] = setup[n - 1] === piece ? "" : piece;
  drawBoard();
}

function fenOf(squares, turn) {
  const list = (colour) => squares
    .map((p, i) => (p.toLowerCase() === colour ? (p === p.toUpperCase() ? "K" : "") + (i + 1) : null))
    .filter((x) => x !== null).join(",");
  return `${turn}:W${list("w")}:B${list("b")}`;
}

function startSetup() {
  setup = state.squares.slice();
  $("setup-turn").value = state.turn === "white" ? "W" : "B";
  $("setup-tools").hidden = false;
  clearSelection();
  render();
}

function endSetup() {
  setup = null;
  $("setup-tools").hidden = true;
  render();
}

// ---- wiring ----

function wire() {
  const svg = $("board");
  svg.addEventListener("pointerdown", onPointerDown);
  window.addEventListener("pointerup", onPointerUp);
  $("new-game").addEventListener("click", () => command("new", {}));
  $("back").addEventListener("click", () => command("back"));
  $("forward").addEventListener("click", () => command("forward"));
  $("flip").addEventListener("click", () => { flipped = !flipped; render(); });
  const players = () => command("players", { white: $("white-player").value, black: $("black-player").value });
  $("white-player").addEventListener("change", players);
  $("black-player").addEventListener("change", players);
  $("set-time").addEventListener("click", () => {
    if ($("mode-move").checked) command("time", { mode: "move", seconds: +$("move-seconds").value });
    else command("time", { mode: "clock", minutes: +$("clock-minutes").value, increment: +$("clock-increment").value });
  });
  $("engine-move").addEventListener("click", () => command("go"));
  $("stop").addEventListener("click", () => command("stop"));
  $("analyse").addEventListener("change", () => command("analyse", { on: $("analyse").checked }));
  $("set-fen").addEventListener("click", () => command("new", { fen: $("fen").value.trim() }));
  $("fen").addEventListener("keydown", (e) => { if (e.key === "Enter") $("set-fen").click(); });
  $("load-pdn").addEventListener("change", async (e) => {
    const file = e.target.files[0];
    if (!file) return;
    const text = await file.text();
    e.target.value = "";
    const r = await fetch("/api/pdn", { method: "POST", headers: { "X-Orvo-Token": token }, body: text });
    if (await take(r)) say(`Loaded ${state.moves.length} moves: use Forward to replay them.`);
  });
  $("setup").addEventListener("click", startSetup);
  $("setup-clear").addEventListener("click", () => { setup.fill(""); drawBoard(); });
  $("setup-start").addEventListener("click", () => {
    setup = Array.from({ length: 50 }, (_, i) => (i < 20 ? "b" : i >= 30 ? "w" : ""));
    drawBoard();
  });
  $("setup-cancel").addEventListener("click", endSetup);
  $("setup-done").addEventListener("click", async () => {
    const fen = fenOf(setup, $("setup-turn").value);
    const r = await fetch("/api/new", {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Orvo-Token": token },
      body: JSON.stringify({ fen }),
    });
    if (r.ok) endSetup();
    await take(r);
  });
  document.addEventListener("keydown", (e) => { if (e.key === "Escape") clearSelection(); });
  window.addEventListener("pagehide", () => { if (token) navigator.sendBeacon("/api/release", token); });
  setInterval(renderClocks, 200);
}

wire();
connect();
