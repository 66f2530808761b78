// Child processes in their own process groups, so that stopping one also stops
// whatever it forked (Chromium's helpers, openbox's children, Kamailio's
// workers). Every group that is still alive when this Node process exits is
// killed, so a failed or interrupted test run leaves nothing behind.
import fs from 'node:fs';
import net from 'node:net';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { setTimeout as delay } from 'node:timers/promises';

const liveGroups = new Set();

process.on('exit', () => {
  for (const pgid of liveGroups) {
    try { process.kill(-pgid, 'SIGKILL'); } catch { /* already gone */ }
  }
});

/** Spawns `cmd` as the leader of a new process group. */
export function spawnGroup(cmd, args, options = {}) {
  const child = spawn(cmd, args, { ...options, detached: true });
  if (child.pid) liveGroups.add(child.pid);
  return child;
}

/** Reads /proc/<pid>/stat: { state, ppid, pgrp }, or null once the process is gone. */
export function procStat(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const f = text.slice(text.lastIndexOf(')') + 2).split(' ');
    return { state: f[0], ppid: Number(f[1]), pgrp: Number(f[2]) };
  } catch {
    return null;
  }
}

/** Living processes (zombies do not count: they wait only for init to reap them). */
export function livingPids() {
  const out = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const st = procStat(name);
    if (st && st.state !== 'Z' && st.state !== 'X') out.push({ pid: Number(name), ...st });
  }
  return out;
}

export function groupAlive(pgid) {
  return livingPids().some((p) => p.pgrp === pgid);
}

/** SIGTERM to the group, SIGKILL to what is left of it after `graceMs`. */
async function endGroup(pgid, graceMs) {
  try { process.kill(-pgid, 'SIGTERM'); } catch { return; }
  const deadline = Date.now() + graceMs;
  while (groupAlive(pgid) && Date.now() < deadline) await delay(25);
  if (groupAlive(pgid)) {
    try { process.kill(-pgid, 'SIGKILL'); } catch { /* gone */ }
  }
}

/**
 * Ends the group led by `child`: SIGTERM, then SIGKILL after `graceMs`.
 * Resolves once the leader has exited and the group is empty (or after the kill).
 */
export async function stopGroup(child, graceMs = 3000) {
  const pgid = child?.pid;
  if (!pgid || !liveGroups.has(pgid)) return;
  const leaderExit = child.exitCode !== null || child.signalCode !== null
    ? Promise.resolve()
    : once(child, 'exit');
  await endGroup(pgid, graceMs);
  await Promise.race([leaderExit, delay(2000)]);
  // Members that ignored SIGKILL for a moment (zombies awaiting reaping) are harmless now.
  liveGroups.delete(pgid);
}

/**
 * Ends a group we did not spawn ourselves (a restarted host, a daemon that
 * leads its own); also stopped when this process exits.
 */
export async function stopForeignGroup(pgid, graceMs = 3000) {
  liveGroups.add(pgid);
  await endGroup(pgid, graceMs);
  liveGroups.delete(pgid);
}

/** Runs a short command to completion; resolves with its exit code and output. */
export function run(cmd, args, options = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(cmd, args, { ...options, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    const timer = setTimeout(() => child.kill('SIGKILL'), options.timeoutMs ?? 10000);
    child.on('error', (e) => { clearTimeout(timer); reject(e); });
    child.on('close', (code, signal) => { clearTimeout(timer); resolve({ code, signal, stdout, stderr }); });
  });
}

/**
 * Polls `fn` until it returns a truthy value and returns that; throws with
 * `what` (text, or a function giving the text at time-out, possibly async)
 * when the time is up.
 */
export async function waitFor(fn, { timeoutMs = 10000, intervalMs = 50, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const value = await fn();
      if (value) return value;
    } catch (e) {
      lastError = e;
    }
    if (Date.now() >= deadline) {
      const why = lastError ? ` (last error: ${lastError.message ?? lastError})` : '';
      const text = typeof what === 'function' ? await what() : what;
      throw new Error(`timed out after ${timeoutMs} ms waiting for ${text}${why}`);
    }
    await delay(intervalMs);
  }
}

/** A TCP port on 127.0.0.1 that was free a moment ago. */
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}
